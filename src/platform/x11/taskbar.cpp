#include "platform/x11/taskbar.h"

#include <cstdlib>
#include <set>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QTimer>

#include "platform/x11/connection.h"
#include "platform/x11/copies.h"
#include "platform/x11/docks.h"
#include "platform/x11/exitguard.h"

namespace {

// The desktop's panels, withdrawn to hide them and mapped to show them again. Only windows
// the program's copies withdrew are ever mapped: a panel that was hidden before any of them
// started stays so. While they are hidden, a panel that maps itself again (a new screen, a
// restart) is withdrawn again.
//
// The handle stands for the docks of the last find(), looked up afresh at every call; it is
// the first of them, or 0 when there is none.
class X11TaskBar : public TaskBar, public QAbstractNativeEventFilter {
public:
    explicit X11TaskBar(xcb_connection_t* c) : m_x(c) {
        exitguard::watchDisplay(x11::displayName());
        exitguard::onEndingSignal([this] { giveBack(); });
        m_clientList = x11::atom(c, "_NET_CLIENT_LIST");
        m_rescan.setSingleShot(true);
        m_rescan.setInterval(0);
        QObject::connect(&m_rescan, &QTimer::timeout, [this] { hideAgain(); });
    }

    ~X11TaskBar() override {
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
        exitguard::onEndingSignal(nullptr);
    }

    Handle find() override {
        m_found = docks::find(m_x);
        return m_found.empty() ? 0 : m_found.front();
    }

    void show(Handle handle, int command) override {
        if (command == Hide) {
            hide(handle);
            keepHidden(true);
        } else if (command == Show) {
            keepHidden(false);
            giveBack();
        }
    }

    // An unmapped window gets neither pointer nor keys, so hiding a panel disables it too and
    // showing it enables it again: nothing is left to do here.
    void enable(Handle, bool) override {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!m_keepHidden || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
            if (m_hidden.count(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window))
                m_rescan.start();
            break;
        case XCB_PROPERTY_NOTIFY:
            // A new client of the window manager: maybe a panel started again.
            if (reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == m_clientList)
                m_rescan.start();
            break;
        }
        return false;
    }

private:
    // Joins the running copies of the program, even with nothing to hide: a panel that
    // another copy hid stays hidden while this one runs.
    void hide(Handle handle) {
        const copies::Serialized serialized(m_x);
        if (m_marker == 0) {
            m_marker = copies::join(m_x);
            exitguard::running(m_marker);
        }
        if (handle == 0)
            return;
        for (const xcb_window_t w : m_found)
            withdraw(w);
    }

    void withdraw(xcb_window_t w) {
        if (!docks::isViewable(m_x, w))
            return;
        exitguard::hiding(w);
        copies::listHidden(m_x, w);
        if (docks::withdraw(m_x, w)) {
            m_hidden.insert(w);
            // Told when it maps itself again.
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            x11::succeeded(m_x,
                           xcb_change_window_attributes_checked(m_x, w, XCB_CW_EVENT_MASK, &mask));
        } else {
            exitguard::shown(w);
        }
    }

    void hideAgain() {
        if (!m_keepHidden)
            return;
        const std::vector<xcb_window_t> found = docks::find(m_x);
        const copies::Serialized serialized(m_x);
        for (const xcb_window_t w : found)
            withdraw(w);
        xcb_flush(m_x);
    }

    // Watches the root for new clients of the window manager while the panels are hidden.
    void keepHidden(bool on) {
        if (on == m_keepHidden)
            return;
        m_keepHidden = on;
        if (on)
            qGuiApp->installNativeEventFilter(this);
        else
            qGuiApp->removeNativeEventFilter(this);
        if (!on)
            return;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_x)); it.rem; xcb_screen_next(&it)) {
            const auto a = x11::reply(xcb_get_window_attributes_reply, m_x,
                                      xcb_get_window_attributes(m_x, it.data->root));
            if (!a)
                continue;
            // The toolkit watches the root's properties too: only ever added.
            if (!(a->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
                const std::uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(m_x, it.data->root, XCB_CW_EVENT_MASK, &mask);
            }
        }
        xcb_flush(m_x);
    }

    // The last running copy gives back every panel that any copy hid, if it is a panel
    // still; the others leave theirs to it. Whichever way the program ends, once.
    void giveBack() {
        m_keepHidden = false;
        const copies::Serialized serialized(m_x);
        const bool last = !copies::othersRunning(m_x, m_marker);
        copies::leave(m_x, m_marker);
        m_marker = 0;
        exitguard::running(0);
        if (last) {
            std::set<xcb_window_t> all = m_hidden;
            for (const xcb_window_t w : copies::takeHidden(m_x))
                all.insert(w);
            for (const xcb_window_t w : all) {
                if (docks::isDock(m_x, w))
                    docks::map(m_x, w);
            }
        }
        for (const xcb_window_t w : m_hidden)
            exitguard::shown(w);
        m_hidden.clear();
    }

    xcb_connection_t* m_x;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    std::vector<xcb_window_t> m_found;
    std::set<xcb_window_t> m_hidden;
    xcb_window_t m_marker = 0;
    bool m_keepHidden = false;
    QTimer m_rescan;
};

} // namespace

std::unique_ptr<TaskBar> openX11TaskBar() {
    if (xcb_connection_t* c = x11::connection())
        return std::make_unique<X11TaskBar>(c);
    return std::make_unique<NoTaskBar>();
}
