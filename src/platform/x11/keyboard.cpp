#include "platform/x11/keyboard.h"

#include <cstdint>
#include <cstdlib>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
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
//
// What a grab cannot hold: a window manager's shortcut of a modifier alone (KWin's Super,
// which opens the desktop's launcher) sees the keys anyway. A window that becomes active
// instead during a run is answered by asking for the active state back at once, as a pager
// does; the launcher closes as it loses it. Nothing of the desktop's settings is touched.
class X11Keyboard : public Keyboard, public QAbstractNativeEventFilter {
public:
    X11Keyboard(Display* display, xcb_connection_t* c) : m_display(display), m_x(c) {
        m_retry.setInterval(50);
        QObject::connect(&m_retry, &QTimer::timeout, [this] { tryGrab(); });
        m_activeWindow = x11::atom(c, "_NET_ACTIVE_WINDOW");
    }

    ~X11Keyboard() override {
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
    }

    void grab(QWindow& window) override {
        m_window = &window;
        qGuiApp->installNativeEventFilter(this);
        if (!tryGrab())
            m_retry.start();
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!m_window || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->atom == m_activeWindow && m_activeWindow != XCB_ATOM_NONE)
            QTimer::singleShot(0, [this] { keepActive(); });
        return false;
    }

    void release() override {
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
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
    void keepActive() {
        if (!m_window || !m_window->isExposed())
            return;
        const auto w = static_cast<xcb_window_t>(m_window->winId());
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        const auto reply =
            x11::reply(xcb_get_property_reply, m_x,
                       xcb_get_property(m_x, 0, root, m_activeWindow, XCB_ATOM_WINDOW, 0, 1));
        if (!reply || reply->type != XCB_ATOM_WINDOW ||
            xcb_get_property_value_length(reply.get()) != 4)
            return;
        const xcb_window_t active =
            *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        if (active == w || active == XCB_WINDOW_NONE)
            return;
        // A sent event is always 32 bytes long.
        union {
            xcb_client_message_event_t message;
            char bytes[32];
        } ask{};
        constexpr std::uint32_t FromPager = 2;
        ask.message.response_type = XCB_CLIENT_MESSAGE;
        ask.message.format = 32;
        ask.message.window = w;
        ask.message.type = m_activeWindow;
        ask.message.data.data32[0] = FromPager;
        ask.message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_x, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       ask.bytes);
        xcb_flush(m_x);
    }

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
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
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
