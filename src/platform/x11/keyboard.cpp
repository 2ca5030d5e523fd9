#include "platform/x11/keyboard.h"

#include <cstdlib>

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <X11/XKBlib.h>
#include <xcb/xcb.h>

#include "platform/x11/connection.h"

namespace {

// The active keyboard grab of the X server: while it holds, the window manager's shortcuts
// (Alt+Tab among them) and every other window get no key. The window manager may hold the
// keyboard itself for a moment (a menu, its own switcher): then the grab is tried again
// until it holds or is no longer wanted.
class X11Keyboard : public Keyboard {
public:
    X11Keyboard(Display* display, xcb_connection_t* c) : m_display(display), m_x(c) {
        m_retry.setInterval(50);
        QObject::connect(&m_retry, &QTimer::timeout, [this] { tryGrab(); });
    }

    void grab(QWindow& window) override {
        m_window = &window;
        if (!tryGrab())
            m_retry.start();
    }

    void release() override {
        m_retry.stop();
        if (m_held) {
            xcb_ungrab_keyboard(m_x, XCB_CURRENT_TIME);
            xcb_flush(m_x);
        }
        m_held = false;
        m_window = nullptr;
    }

    // XKB's own repeat: the server leaves the modifiers unrepeated (per-key controls), and
    // repeats the other keys at its delay and interval.
    KeyRepeat repeat() override {
        KeyRepeat r;
        XkbDescPtr xkb = XkbAllocKeyboard();
        if (!xkb)
            return r;
        if (XkbGetControls(m_display,
                           XkbRepeatKeysMask | XkbPerKeyRepeatMask | XkbControlsEnabledMask,
                           xkb) == Success &&
            xkb->ctrls && (xkb->ctrls->enabled_ctrls & XkbRepeatKeysMask)) {
            r.delayMs = xkb->ctrls->repeat_delay;
            r.intervalMs = xkb->ctrls->repeat_interval;
            for (quint32 code = 8; code < 256; ++code) {
                if (!(xkb->ctrls->per_key_repeat[code / 8] & (1 << (code % 8))))
                    r.unrepeated.push_back(code);
            }
        }
        XkbFreeKeyboard(xkb, 0, True);
        return r;
    }

private:
    bool tryGrab() {
        if (!m_window) {
            m_retry.stop();
            return true;
        }
        if (!m_window->isExposed())
            return false;
        // Every key to this window, reported as its own.
        const auto reply = x11::reply(
            xcb_grab_keyboard_reply, m_x,
            xcb_grab_keyboard(m_x, 0, static_cast<xcb_window_t>(m_window->winId()),
                              XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        m_held = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        if (m_held)
            m_retry.stop();
        return m_held;
    }

    Display* m_display;
    xcb_connection_t* m_x;
    QPointer<QWindow> m_window;
    bool m_held = false;
    QTimer m_retry;
};

} // namespace

std::unique_ptr<Keyboard> openX11Keyboard() {
    Display* display = x11::display();
    xcb_connection_t* c = x11::connection();
    if (display && c)
        return std::make_unique<X11Keyboard>(display, c);
    return std::make_unique<NoKeyboard>();
}
