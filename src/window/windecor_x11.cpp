#include "window/windecor.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* connection() {
    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The window a property names, or 0.
xcb_window_t windowProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, property, XCB_ATOM_WINDOW, 0, 1), &error);
    std::free(error);
    xcb_window_t named = 0;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
        xcb_get_property_value_length(reply) == 4)
        named = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return named;
}

xcb_window_t rootOf(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// A window manager that follows the desktop conventions names a window of its own on the
// root, which names itself again.
bool windowManagerRuns(xcb_connection_t* c) {
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t w = windowProperty(c, rootOf(c), check);
    return w != 0 && windowProperty(c, w, check) == w;
}

void sendToRoot(xcb_connection_t* c, xcb_window_t w, xcb_atom_t type,
                std::initializer_list<std::uint32_t> data) {
    union {
        xcb_client_message_event_t message;
        char bytes[32];
    } event{};
    event.message.response_type = XCB_CLIENT_MESSAGE;
    event.message.format = 32;
    event.message.window = w;
    event.message.type = type;
    int i = 0;
    for (const std::uint32_t value : data)
        event.message.data.data32[i++] = value;
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   event.bytes);
}

// With no window manager the property itself is the state; it goes on before the window is
// mapped. Qt merges its own states into whatever the property holds then, so these stay.
void setStateProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t state,
                      std::vector<xcb_atom_t> states) {
    const std::size_t own = states.size();
    xcb_get_property_reply_t* old = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (old && old->type == XCB_ATOM_ATOM && old->format == 32) {
        const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(old));
        const int n = xcb_get_property_value_length(old) / 4;
        for (int i = 0; i < n; ++i) {
            if (std::find(states.begin(), states.begin() + own, held[i]) == states.begin() + own)
                states.push_back(held[i]);
        }
    }
    std::free(old);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
}

// A window manager would not give the focus to a window that is out of the task bar when it
// maps it (openbox), so the states are asked for once the window is on the screen, and then
// the window asks to be active.
class FirstAppearance : public QObject {
public:
    FirstAppearance(QWidget& widget, std::vector<xcb_atom_t> states)
        : QObject(&widget), m_widget(widget), m_states(std::move(states)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            watched->removeEventFilter(this);
            appeared();
            deleteLater();
        }
        return false;
    }

private:
    void appeared() {
        xcb_connection_t* c = connection();
        if (!c)
            return;
        const auto w = static_cast<xcb_window_t>(m_widget.winId());
        if (m_states.size() == 2) {
            constexpr std::uint32_t Add = 1, FromApplication = 1;
            sendToRoot(c, w, atom(c, "_NET_WM_STATE"),
                       {Add, m_states[0], m_states[1], FromApplication});
            xcb_flush(c);
        }
        m_widget.activateWindow();
    }

    QWidget& m_widget;
    std::vector<xcb_atom_t> m_states;
};

// Sees the DestroyNotify that the window's own structure events bring. The toolkit selects
// those events on every window it makes; it then goes on as if the window were there.
class DestroyWatch : public QObject, public QAbstractNativeEventFilter {
public:
    DestroyWatch(QWidget& window, std::function<void()> destroyed)
        : QObject(&window), m_window(window), m_destroyed(std::move(destroyed)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~DestroyWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        // The current native window only: one the toolkit replaced or took down itself
        // is no longer the window's.
        const auto gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        if (gone == 0 || gone != m_window.internalWinId())
            return false;
        m_destroyed();
        return true;
    }

private:
    QWidget& m_window;
    std::function<void()> m_destroyed;
};

} // namespace

void whenDestroyedByOthers(QWidget& window, std::function<void()> destroyed) {
    auto* app = qGuiApp;
    if (!app || !app->nativeInterface<QNativeInterface::QX11Application>())
        return;
    new DestroyWatch(window, std::move(destroyed));
}

void keepOffTaskBar(QWidget& window) {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const auto w = static_cast<xcb_window_t>(window.winId());
    std::vector<xcb_atom_t> states = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                      atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (windowManagerRuns(c)) {
        window.windowHandle()->installEventFilter(new FirstAppearance(window, states));
    } else {
        setStateProperty(c, w, atom(c, "_NET_WM_STATE"), states);
        // The focus then stays where the program puts it, not under the pointer.
        window.windowHandle()->installEventFilter(new FirstAppearance(window, {}));
    }
    xcb_flush(c);
}

void keepInPlace(QWidget& window) {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    // Motif hints: no decorations, and of the functions only minimize and close; no move,
    // no resize, no maximize.
    enum : std::uint32_t { Functions = 1, Decorations = 2, Minimize = 8, Close = 32 };
    const std::uint32_t hints[5] = {Functions | Decorations, Minimize | Close, 0, 0, 0};
    const xcb_atom_t motif = atom(c, "_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), motif,
                        motif, 32, 5, hints);
    xcb_flush(c);
}
