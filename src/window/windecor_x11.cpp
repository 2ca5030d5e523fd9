#include "window/windecor.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name, std::uint16_t length) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, length, name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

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

// The states go on the window before it is first mapped, where a window manager reads them.
// Qt merges its own states into whatever the property holds when it maps the window, so
// these stay.
void keepOffTaskBar(QWidget& window) {
    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    const auto w = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE", 13);
    std::vector<xcb_atom_t> states = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR", 26),
                                      atom(c, "_NET_WM_STATE_SKIP_PAGER", 24)};
    xcb_get_property_reply_t* old = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (old && old->type == XCB_ATOM_ATOM && old->format == 32) {
        const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(old));
        const int n = xcb_get_property_value_length(old) / 4;
        for (int i = 0; i < n; ++i) {
            if (held[i] != states[0] && held[i] != states[1])
                states.push_back(held[i]);
        }
    }
    std::free(old);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    xcb_flush(c);
}
