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

// The active keyboard and pointer grabs of the X server: while they hold, the window
// manager's shortcuts (Alt+Tab among them) and every other window get no key, and no click
// outside the window. The window manager may hold the keyboard or the pointer itself for a
// moment (a menu, its own switcher, a drag): then the grab is tried again until both hold or
// they are no longer wanted. The server ends both with the program, however it ends.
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
        if (m_held)
            xcb_ungrab_keyboard(m_x, XCB_CURRENT_TIME);
        if (m_pointerHeld)
            xcb_ungrab_pointer(m_x, XCB_CURRENT_TIME);
        if (m_held || m_pointerHeld)
            xcb_flush(m_x);
        m_held = m_pointerHeld = false;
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
        const auto w = static_cast<xcb_window_t>(m_window->winId());
        // Every key to this window, reported as its own.
        const auto keyboard = m_held ? xcb_grab_keyboard_cookie_t{}
                                     : xcb_grab_keyboard(m_x, 0, w, XCB_CURRENT_TIME,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // The pointer too, kept inside the window: no drag of the window manager, no menu of
        // the desktop or its bar, no click that moves the focus away. Over the window itself
        // the pointer's events go on as without the grab.
        const auto pointer =
            m_pointerHeld
                ? xcb_grab_pointer_cookie_t{}
                : xcb_grab_pointer(m_x, 1, w,
                                   XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, w, XCB_CURSOR_NONE,
                                   XCB_CURRENT_TIME);
        if (!m_held) {
            const auto reply = x11::reply(xcb_grab_keyboard_reply, m_x, keyboard);
            m_held = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        }
        if (!m_pointerHeld) {
            const auto reply = x11::reply(xcb_grab_pointer_reply, m_x, pointer);
            m_pointerHeld = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        }
        if (m_held && m_pointerHeld)
            m_retry.stop();
        return m_held && m_pointerHeld;
    }

    Display* m_display;
    xcb_connection_t* m_x;
    QPointer<QWindow> m_window;
    bool m_held = false;
    bool m_pointerHeld = false;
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
