#include "platform/x11/taskbar.h"

#include <cstdlib>
#include <map>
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

// How long new windows are gathered before they are looked at, together: a desktop that
// makes hundreds of windows a second costs a few questions to the server per look.
constexpr int LookAfterMs = 100;

// The desktop's panels, and the bars the window manager draws itself, withdrawn to hide them
// and mapped to show them again with what they had. Only windows the program's copies
// withdrew are ever mapped: a panel that was hidden before any of them started stays so.
// While they are hidden, a panel that maps itself again (a new screen, a restart) is
// withdrawn again; so is a bar that its window manager maps again.
//
// Watching for them costs nothing per window the desktop makes but what the events bring:
// a hidden window mapped again says so itself; a new panel under a window manager is one of
// the new clients of _NET_CLIENT_LIST; with no window manager, a window mapped on the root.
// The whole tree is read only at start-up and when the window manager changes.
//
// The handle stands for the windows of the last find(), looked up afresh at every call; it is
// the first of them, or 0 when there is none.
class X11TaskBar : public TaskBar, public QAbstractNativeEventFilter {
public:
    explicit X11TaskBar(xcb_connection_t* c) : m_x(c) {
        exitguard::watchDisplay(x11::displayName());
        exitguard::onEndingSignal([this] { giveBack(); });
        const auto a = x11::atoms(c, {"_NET_CLIENT_LIST", "_NET_SUPPORTING_WM_CHECK"});
        m_clientList = a[0];
        m_wmCheck = a[1];
        m_look.setSingleShot(true);
        QObject::connect(&m_look, &QTimer::timeout, [this] { look(); });
    }

    ~X11TaskBar() override {
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
        exitguard::onEndingSignal(nullptr);
    }

    // A panel of its own is withdrawn, and so is a bar the window manager draws as a window of
    // its own (IceWM's). With neither, a work area smaller than the screen is a bar that the
    // window manager or its compositor draws itself (GNOME Shell's top bar), which only a
    // full-screen window covers.
    bool withdrawable() override {
        return !docks::find(m_x).empty() || !docks::findBars(m_x).empty() || !workAreaShort();
    }

    Handle find() override {
        m_found.clear();
        for (const xcb_window_t w : docks::find(m_x))
            m_found.push_back({w, false});
        for (const xcb_window_t w : docks::findBars(m_x))
            m_found.push_back({w, true});
        return m_found.empty() ? 0 : m_found.front().first;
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
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (m_hidden.count(map->window)) {
                // Back on the screen: withdrawn again at once.
                m_again.insert(map->window);
                m_look.start(0);
            } else if (!m_windowManager && map->event != map->window && isRoot(map->event)) {
                m_mapped.push_back(map->window);
                if (!m_look.isActive())
                    m_look.start(LookAfterMs);
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (!isRoot(property->window))
                break;
            if (property->atom == m_clientList)
                m_clientsChanged = true;
            else if (property->atom == m_wmCheck)
                m_managerChanged = true;
            else
                break;
            if (!m_look.isActive())
                m_look.start(LookAfterMs);
            break;
        }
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
        for (const auto& [w, bar] : m_found)
            withdraw(w, bar);
    }

    void withdraw(xcb_window_t w, bool bar) {
        if (!docks::isViewable(m_x, w))
            return;
        const auto known = m_hidden.find(w);
        const docks::Kept kept = known != m_hidden.end() ? known->second : docks::keep(m_x, w, bar);
        exitguard::hiding(w, docks::encode(kept));
        copies::listHidden(m_x, w);
        if (docks::withdraw(m_x, w, bar)) {
            m_hidden[w] = kept;
            // Told when it maps itself again, or its window manager maps it.
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            x11::succeeded(m_x,
                           xcb_change_window_attributes_checked(m_x, w, XCB_CW_EVENT_MASK, &mask));
        } else if (known == m_hidden.end()) {
            exitguard::shown(w);
        }
    }

    // What came since the last look, all at once: hidden windows mapped again, new clients of
    // the window manager, windows mapped on the root where none manages them.
    void look() {
        if (!m_keepHidden)
            return;
        std::vector<std::pair<xcb_window_t, bool>> found;
        for (const xcb_window_t w : m_again)
            found.push_back({w, m_hidden[w].bar});
        m_again.clear();
        if (m_managerChanged) {
            m_managerChanged = m_clientsChanged = false;
            m_mapped.clear();
            watchRoots();
            find();
            found.insert(found.end(), m_found.begin(), m_found.end());
        }
        std::vector<xcb_window_t> fresh;
        if (m_clientsChanged) {
            m_clientsChanged = false;
            std::set<xcb_window_t> now;
            for (const xcb_window_t w : docks::clients(m_x)) {
                now.insert(w);
                if (!m_clients.count(w))
                    fresh.push_back(w);
            }
            m_clients = std::move(now);
        }
        fresh.insert(fresh.end(), m_mapped.begin(), m_mapped.end());
        m_mapped.clear();
        for (const xcb_window_t w : docks::docksAmong(m_x, fresh))
            found.push_back({w, false});
        if (found.empty())
            return;
        const copies::Serialized serialized(m_x);
        for (const auto& [w, bar] : found)
            withdraw(w, bar);
        xcb_flush(m_x);
    }

    bool isRoot(xcb_window_t w) const {
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_x)); it.rem; xcb_screen_next(&it)) {
            if (it.data->root == w)
                return true;
        }
        return false;
    }

    // The roots' properties (new clients, a new window manager), and with no window manager
    // the windows mapped on them. Events the toolkit asked for stay asked for.
    void watchRoots() {
        m_windowManager = docks::windowManagerRuns(m_x);
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_x)); it.rem; xcb_screen_next(&it)) {
            const xcb_window_t root = it.data->root;
            const auto a = x11::reply(xcb_get_window_attributes_reply, m_x,
                                      xcb_get_window_attributes(m_x, root));
            if (!a)
                continue;
            if (!m_toolkitMasks.count(root))
                m_toolkitMasks[root] = a->your_event_mask;
            std::uint32_t mask = m_toolkitMasks[root] | XCB_EVENT_MASK_PROPERTY_CHANGE;
            if (!m_windowManager)
                mask |= XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            if (mask != a->your_event_mask)
                xcb_change_window_attributes(m_x, root, XCB_CW_EVENT_MASK, &mask);
        }
        xcb_flush(m_x);
    }

    // The window manager's work area on the first screen's current desktop, against the
    // screen; false without a window manager that sets one.
    bool workAreaShort() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        if (!screen)
            return false;
        const std::vector<xcb_atom_t> names =
            x11::atoms(m_x, {"_NET_WORKAREA", "_NET_CURRENT_DESKTOP"});
        const auto desktop =
            x11::reply(xcb_get_property_reply, m_x,
                       xcb_get_property(m_x, 0, screen->root, names[1], XCB_ATOM_CARDINAL, 0, 1));
        std::uint32_t current = 0;
        if (desktop && desktop->format == 32 && xcb_get_property_value_length(desktop.get()) == 4)
            current = *static_cast<const std::uint32_t*>(xcb_get_property_value(desktop.get()));
        const auto area = x11::reply(
            xcb_get_property_reply, m_x,
            xcb_get_property(m_x, 0, screen->root, names[0], XCB_ATOM_CARDINAL, current * 4, 4));
        if (!area || area->format != 32 || xcb_get_property_value_length(area.get()) != 16)
            return false;
        const auto* r = static_cast<const std::uint32_t*>(xcb_get_property_value(area.get()));
        return r[2] < screen->width_in_pixels || r[3] < screen->height_in_pixels;
    }

    void keepHidden(bool on) {
        if (on == m_keepHidden)
            return;
        m_keepHidden = on;
        if (!on) {
            qGuiApp->removeNativeEventFilter(this);
            m_look.stop();
            return;
        }
        qGuiApp->installNativeEventFilter(this);
        watchRoots();
        const std::vector<xcb_window_t> listed = docks::clients(m_x);
        m_clients = std::set<xcb_window_t>(listed.begin(), listed.end());
    }

    // The last running copy gives back every panel that any copy hid, if it is a panel
    // still; the others leave theirs to it. Whichever way the program ends, once.
    void giveBack() {
        m_keepHidden = false;
        std::vector<xcb_window_t> mapped;
        {
            const copies::Serialized serialized(m_x);
            const bool last = !copies::othersRunning(m_x, m_marker);
            copies::leave(m_x, m_marker);
            m_marker = 0;
            exitguard::running(0);
            if (last) {
                for (const auto& [w, kept] : m_hidden) {
                    if (docks::giveBack(m_x, w, &kept))
                        mapped.push_back(w);
                }
                // Those of copies that ended before: what they kept is on the windows.
                for (const xcb_window_t w : copies::takeHidden(m_x)) {
                    if (!m_hidden.count(w) && docks::giveBack(m_x, w, nullptr))
                        mapped.push_back(w);
                }
            }
        }
        docks::seeMapped(m_x, mapped);
        for (const auto& [w, kept] : m_hidden)
            exitguard::shown(w);
        m_hidden.clear();
    }

    xcb_connection_t* m_x;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    xcb_atom_t m_wmCheck = XCB_ATOM_NONE;
    std::vector<std::pair<xcb_window_t, bool>> m_found; // and whether it is a manager's bar
    std::map<xcb_window_t, docks::Kept> m_hidden;
    std::set<xcb_window_t> m_clients;   // the window manager's, at the last look
    std::set<xcb_window_t> m_again;     // hidden, and mapped since the last look
    std::vector<xcb_window_t> m_mapped; // mapped on a root since, with no window manager
    std::map<xcb_window_t, std::uint32_t> m_toolkitMasks;
    bool m_clientsChanged = false;
    bool m_managerChanged = false;
    bool m_windowManager = false;
    xcb_window_t m_marker = 0;
    bool m_keepHidden = false;
    QTimer m_look;
};

} // namespace

std::unique_ptr<TaskBar> openX11TaskBar() {
    if (xcb_connection_t* c = x11::connection())
        return std::make_unique<X11TaskBar>(c);
    return std::make_unique<NoTaskBar>();
}
