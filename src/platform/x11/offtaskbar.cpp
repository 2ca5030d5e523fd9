#include "platform/offtaskbar.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/x11/connection.h"

namespace {

// The window a property names, or 0.
xcb_window_t windowProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    const auto reply = x11::reply(xcb_get_property_reply, c,
                                  xcb_get_property(c, 0, w, property, XCB_ATOM_WINDOW, 0, 1));
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
        xcb_get_property_value_length(reply.get()) == 4)
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return 0;
}

xcb_window_t rootOf(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// A window manager that follows the desktop conventions names a window of its own on the
// root, which names itself again.
bool windowManagerRuns(xcb_connection_t* c) {
    const xcb_atom_t check = x11::atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t w = windowProperty(c, rootOf(c), check);
    return w != 0 && windowProperty(c, w, check) == w;
}

// With no window manager the property itself is the state; it goes on before the window is
// mapped. Qt merges its own states into whatever the property holds then, so these stay.
void setStateProperty(xcb_connection_t* c, xcb_window_t w, std::vector<xcb_atom_t> states) {
    const xcb_atom_t state = x11::atom(c, "_NET_WM_STATE");
    const std::size_t own = states.size();
    const auto old = x11::reply(xcb_get_property_reply, c,
                                xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 1024));
    if (old && old->type == XCB_ATOM_ATOM && old->format == 32) {
        const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(old.get()));
        const int n = xcb_get_property_value_length(old.get()) / 4;
        for (int i = 0; i < n; ++i) {
            if (std::find(states.begin(), states.begin() + own, held[i]) == states.begin() + own)
                states.push_back(held[i]);
        }
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
}

// A window manager may not give the focus to a window that is out of the task bar when it
// maps it (openbox does not), so the states are asked for once the window is on the screen;
// then the window asks to be active. With no window manager the window still takes the
// focus, so that it does not follow the pointer.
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
        xcb_connection_t* c = x11::connection();
        if (!c)
            return;
        if (m_states.size() == 2) {
            constexpr std::uint32_t Add = 1, FromApplication = 1;
            x11::sendToRoot(c, rootOf(c), static_cast<xcb_window_t>(m_widget.winId()),
                       x11::atom(c, "_NET_WM_STATE"),
                       {Add, m_states[0], m_states[1], FromApplication});
            xcb_flush(c);
        }
        m_widget.activateWindow();
    }

    QWidget& m_widget;
    std::vector<xcb_atom_t> m_states;
};

// A window manager that drags the window itself although it may not (KWin) tells the toolkit
// only what the toolkit asked for meanwhile, so the toolkit believes the window is back where
// it was. After each configure notice of the window, its real place on the screen is asked
// of the server for a while, and the window is moved back to where it started.
class PlaceGuard : public QObject, public QAbstractNativeEventFilter {
public:
    PlaceGuard(QWidget& widget, QPoint place) : QObject(&widget), m_widget(widget), m_place(place) {
        m_check.setInterval(100);
        QObject::connect(&m_check, &QTimer::timeout, this, [this] { check(); });
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PlaceGuard() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY &&
            reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window ==
                m_widget.internalWinId()) {
            m_checksLeft = 30;
            if (!m_check.isActive())
                m_check.start();
        }
        return false;
    }

private:
    void check() {
        xcb_connection_t* c = x11::connection();
        if (--m_checksLeft <= 0 || !c || !m_widget.isVisible()) {
            m_check.stop();
            return;
        }
        const auto w = static_cast<xcb_window_t>(m_widget.internalWinId());
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const auto at = x11::reply(xcb_translate_coordinates_reply, c,
                                   xcb_translate_coordinates(c, w, root, 0, 0));
        if (!at)
            return;
        if (at->dst_x == m_place.x() && at->dst_y == m_place.y()) {
            m_refused = 0;
            return;
        }
        // A window manager that keeps the window elsewhere (one that tiles) is left to it.
        if (++m_refused > 10) {
            m_check.stop();
            QCoreApplication::instance()->removeNativeEventFilter(this);
            return;
        }
        const std::uint32_t xy[2] = {std::uint32_t(m_place.x()), std::uint32_t(m_place.y())};
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
        xcb_flush(c);
    }

    QWidget& m_widget;
    QPoint m_place;
    QTimer m_check;
    int m_checksLeft = 0;
    int m_refused = 0; // checks in a row that found it elsewhere
};

} // namespace

void keepOffTaskBar(QWidget& window) {
    xcb_connection_t* c = x11::connection();
    if (!c)
        return;
    const auto w = static_cast<xcb_window_t>(window.winId());
    // The toolkit names the window's program by its file name, whose Cyrillic bytes a
    // desktop shows as mojibake; the app id names its menu entry too. Instance and class.
    const QByteArray id = QGuiApplication::desktopFileName().toLatin1();
    if (!id.isEmpty()) {
        const QByteArray wmClass = id + '\0' + id + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            wmClass.size(), wmClass.constData());
    }
    const std::vector<xcb_atom_t> states =
        x11::atoms(c, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    if (windowManagerRuns(c)) {
        window.windowHandle()->installEventFilter(new FirstAppearance(window, states));
    } else {
        setStateProperty(c, w, states);
        window.windowHandle()->installEventFilter(new FirstAppearance(window, {}));
    }
    xcb_flush(c);
}

void keepInPlace(QWidget& window) {
    xcb_connection_t* c = x11::connection();
    if (!c)
        return;
    // Motif hints: no decorations, and of the functions only minimize and close; no move,
    // no resize, no maximize.
    enum : std::uint32_t { Functions = 1, Decorations = 2, Minimize = 8, Close = 32 };
    const std::uint32_t hints[5] = {Functions | Decorations, Minimize | Close, 0, 0, 0};
    const xcb_atom_t motif = x11::atom(c, "_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), motif,
                        motif, 32, 5, hints);
    xcb_flush(c);
    new PlaceGuard(window, window.pos());
}
