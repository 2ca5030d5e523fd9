/*
 * Finds desktop panels on the X server, takes them off the screen and puts them back as they were.
 * One search follows the dock window type through client lists and the window tree; the other
 * judges by owner and shape the bars a window manager draws itself. keep() has to run before
 * withdraw(), while the panel still has its desktop and states; giveBack() works from that record,
 * and seeMapped() can then check the outcome. Questions about many windows go out together, and a
 * window that vanishes meanwhile simply has no answer.
 */
#include "platform/x11/docks.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <sstream>

#include <time.h>

#include "platform/x11/connection.h"

namespace {

// Frames of window managers nest a client at most a few windows below the root.
constexpr int DeepestFrame = 4;

struct DockAtoms {
    xcb_atom_t type = XCB_ATOM_NONE;
    xcb_atom_t dock = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
};

// The result is filled by position, so the names must stay in the order of the struct's fields.
DockAtoms dockAtoms(xcb_connection_t* c) {
    const auto a = x11::atoms(
        c, {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK", "WM_STATE", "_NET_CLIENT_LIST"});
    return {a[0], a[1], a[2], a[3]};
}

// The 32-bit values of a property; empty when the window or the property is gone.
std::vector<std::uint32_t> values(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                  xcb_atom_t type) {
    const auto reply = x11::reply(xcb_get_property_reply, c, cookie);
    std::vector<std::uint32_t> out;
    // Another type or format gives an empty result instead of misread numbers. The length is in
    // bytes: 12 bytes make 3 values.
    if (reply && reply->type == type && reply->format == 32) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        out.assign(v, v + xcb_get_property_value_length(reply.get()) / 4);
    }
    return out;
}

// kinds() asks for zero length and any type. The reply still names the property's type, so
// existence is learned without moving data.
bool present(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    const auto reply = x11::reply(xcb_get_property_reply, c, cookie);
    return reply && reply->type != XCB_ATOM_NONE;
}

// The window manager's own client: the id base of the window it names on the root, which
// names itself again; 0 without a window manager that follows the desktop conventions.
std::uint32_t windowManagerBase(xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t check = x11::atom(c, "_NET_SUPPORTING_WM_CHECK");
    auto named = [&](xcb_window_t w) {
        const std::vector<std::uint32_t> v =
            values(c, xcb_get_property(c, 0, w, check, XCB_ATOM_WINDOW, 0, 1), XCB_ATOM_WINDOW);
        return v.size() == 1 ? v[0] : 0u;
    };
    // The second question tells a live window manager from a leftover: the root property can
    // outlive its owner, but then the window is gone or does not name itself.
    const xcb_window_t w = named(root);
    if (w == 0 || named(w) != w)
        return 0;
    // The server gives each client its own id range, and the mask covers the part the client
    // picks. With a mask of 0x1fffff, window 0x1400003 gives base 0x1400000.
    return w & ~xcb_get_setup(c)->resource_id_mask;
}

// Answers the questions of docks::Tree over a connection it does not own. children() and kinds()
// return one entry per window asked, at the same index, and the callers rely on that pairing.
class ServerTree : public docks::Tree {
public:
    ServerTree(xcb_connection_t* c, const DockAtoms& atoms) : m_c(c), m_atoms(atoms) {}

    std::vector<docks::Window> roots() override {
        std::vector<docks::Window> out;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_c)); it.rem; xcb_screen_next(&it))
            out.push_back(it.data->root);
        return out;
    }

    std::vector<docks::Window> clients(docks::Window root) override {
        if (m_atoms.clientList == XCB_ATOM_NONE)
            return {};
        return values(m_c,
                      xcb_get_property(m_c, 0, root, m_atoms.clientList, XCB_ATOM_WINDOW, 0, 4096),
                      XCB_ATOM_WINDOW);
    }

    // All questions first, then all answers: one round trip for a whole level.
    std::vector<std::vector<docks::Window>>
    children(const std::vector<docks::Window>& windows) override {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(windows.size());
        for (const docks::Window w : windows)
            cookies.push_back(xcb_query_tree(m_c, w));
        std::vector<std::vector<docks::Window>> out(windows.size());
        for (std::size_t i = 0; i < windows.size(); ++i) {
            // A window gone by now keeps its empty entry, so later ones do not slide to a wrong
            // index.
            const auto tree = x11::reply(xcb_query_tree_reply, m_c, cookies[i]);
            if (!tree)
                continue;
            const xcb_window_t* kids = xcb_query_tree_children(tree.get());
            out[i].assign(kids, kids + xcb_query_tree_children_length(tree.get()));
        }
        return out;
    }

    // Gives 1 for a dock, 2 for any other client, known by a window type or by WM_STATE, and 0 for
    // a window with neither. The dock test comes first, because a dock with WM_STATE would
    // otherwise pass for an ordinary client.
    std::vector<int> kinds(const std::vector<docks::Window>& windows) override {
        std::vector<xcb_get_property_cookie_t> types, states;
        types.reserve(windows.size());
        states.reserve(windows.size());
        for (const docks::Window w : windows) {
            types.push_back(xcb_get_property(m_c, 0, w, m_atoms.type, XCB_ATOM_ATOM, 0, 32));
            states.push_back(xcb_get_property(m_c, 0, w, m_atoms.wmState, XCB_ATOM_ANY, 0, 0));
        }
        std::vector<int> out(windows.size(), 0);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const std::vector<std::uint32_t> type = values(m_c, types[i], XCB_ATOM_ATOM);
            // Read even when the type already settles the answer, because an unclaimed reply would
            // stay queued in xcb.
            const bool state = present(m_c, states[i]);
            if (std::find(type.begin(), type.end(), m_atoms.dock) != type.end())
                out[i] = 1;
            else if (!type.empty() || state)
                out[i] = 2;
        }
        return out;
    }

private:
    xcb_connection_t* m_c;
    DockAtoms m_atoms;
};

} // namespace

// Looks at each root's client list and then walks down from the root, which also finds docks
// missing from the list. The set of seen windows spans both steps and all roots, so a dock met
// twice is reported once.
std::vector<docks::Window> docks::find(Tree& tree) {
    std::vector<Window> found;
    std::set<Window> seen;
    // Classifies the windows not met before, collects the docks and returns only the windows still
    // worth opening.
    auto look = [&](const std::vector<Window>& windows) {
        std::vector<Window> fresh;
        for (const Window w : windows) {
            if (seen.insert(w).second)
                fresh.push_back(w);
        }
        std::vector<Window> inside; // frames and other windows that are no client
        const std::vector<int> kinds = tree.kinds(fresh);
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            if (kinds[i] == 1)
                found.push_back(fresh[i]);
            else if (kinds[i] == 0)
                inside.push_back(fresh[i]);
        }
        return inside;
    };
    for (const Window root : tree.roots()) {
        seen.insert(root);
        // The return value is dropped: listed windows are marked as seen, so the walk below does
        // not open them either.
        look(tree.clients(root));
        std::vector<Window> level = {root};
        // The first pass looks at the root's children, the fourth at windows four levels down. A
        // branch ends early at a dock or another client, since look() passes neither on.
        for (int depth = 0; depth < DeepestFrame && !level.empty(); ++depth) {
            std::vector<Window> next;
            for (const std::vector<Window>& kids : tree.children(level))
                next.insert(next.end(), kids.begin(), kids.end());
            level = look(next);
        }
    }
    return found;
}

std::vector<docks::Window> docks::find(xcb_connection_t* c) {
    const DockAtoms atoms = dockAtoms(c);
    if (atoms.type == XCB_ATOM_NONE || atoms.dock == XCB_ATOM_NONE)
        return {};
    ServerTree tree(c, atoms);
    return find(tree);
}

bool docks::isDock(xcb_connection_t* c, Window window) {
    const DockAtoms atoms = dockAtoms(c);
    if (atoms.dock == XCB_ATOM_NONE)
        return false;
    ServerTree tree(c, atoms);
    return tree.kinds({window}).front() == 1;
}

// Tests only the windows given, not what is inside them, and keeps their order.
std::vector<docks::Window> docks::docksAmong(xcb_connection_t* c,
                                             const std::vector<Window>& windows) {
    const DockAtoms atoms = dockAtoms(c);
    std::vector<Window> found;
    if (atoms.dock == XCB_ATOM_NONE || windows.empty())
        return found;
    ServerTree tree(c, atoms);
    const std::vector<int> kinds = tree.kinds(windows);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (kinds[i] == 1)
            found.push_back(windows[i]);
    }
    return found;
}

std::vector<docks::Window> docks::clients(xcb_connection_t* c) {
    ServerTree tree(c, dockAtoms(c));
    std::vector<Window> all;
    for (const Window root : tree.roots()) {
        const std::vector<Window> listed = tree.clients(root);
        all.insert(all.end(), listed.begin(), listed.end());
    }
    return all;
}

// Judged by the first screen alone.
bool docks::windowManagerRuns(xcb_connection_t* c) {
    const auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    return roots.rem && windowManagerBase(c, roots.data->root) != 0;
}

// Viewable is stricter than mapped: the ancestors must be mapped too, so a panel inside an
// unmapped frame gives false, as does one that is gone.
bool docks::isViewable(xcb_connection_t* c, Window window) {
    const auto reply =
        x11::reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, window));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

namespace {

// The states a panel keeps across a withdrawal; the others (focused, hidden, ...) are the
// window manager's to give.
constexpr const char* LastingStates[] = {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                         "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE",
                                         "_NET_WM_STATE_BELOW"};
// On a withdrawn window: what the program kept of it (docks::Kept as numbers).
constexpr const char* KeptName = "_LAMPOMER_KEPT";

// An atom the server did not give stands in the list as XCB_ATOM_NONE, so whoever searches it has
// to turn that value away first.
std::vector<xcb_atom_t> lastingStates(xcb_connection_t* c) {
    return x11::atoms(c, {LastingStates[0], LastingStates[1], LastingStates[2], LastingStates[3],
                          LastingStates[4]});
}

// The layout shared by the window property and the text form. A panel that is no bar, on desktop 2
// with states 300 and 301, becomes 0 1 2 300 301. fromValues() reads by these positions, so both
// functions must change together.
std::vector<std::uint32_t> toValues(const docks::Kept& k) {
    std::vector<std::uint32_t> v = {k.bar ? 1u : 0u, k.hasDesktop ? 1u : 0u, k.desktop};
    v.insert(v.end(), k.states.begin(), k.states.end());
    return v;
}

docks::Kept fromValues(const std::vector<std::uint32_t>& v) {
    docks::Kept k;
    if (v.size() < 3)
        return k;
    k.bar = v[0] != 0;
    k.hasDesktop = v[1] != 0;
    k.desktop = v[2];
    k.states.assign(v.begin() + 3, v.end());
    return k;
}

xcb_window_t rootOf(xcb_connection_t* c, docks::Window window) {
    const auto tree = x11::reply(xcb_query_tree_reply, c, xcb_query_tree(c, window));
    return tree ? tree->root : 0;
}

} // namespace

// A bar touches a screen edge, spans at least half of it and is at most a quarter of the screen
// thick. On a 1920 by 1080 screen, a 1920 by 40 window at y 1040 passes: 1040 + 40 reaches 1080,
// and 4 * 40 is only 160. One 300 high at the bottom fails, as 4 * 300 is 1200.
bool docks::liesAsBar(int x, int y, int width, int height, int screenWidth, int screenHeight) {
    if (width <= 0 || height <= 0 || screenWidth <= 0 || screenHeight <= 0)
        return false;
    // Within the screen, give or take a border's pixel.
    if (x < -1 || y < -1 || x + width > screenWidth + 1 || y + height > screenHeight + 1)
        return false;
    // Not tested for equality, because a window may stick out by one pixel: a y of -1 still counts
    // as the top.
    const bool top = y <= 0, bottom = y + height >= screenHeight;
    const bool left = x <= 0, right = x + width >= screenWidth;
    const bool across = 2 * width >= screenWidth && 4 * height <= screenHeight;
    const bool down = 2 * height >= screenHeight && 4 * width <= screenWidth;
    return (across && (top || bottom)) || (down && (left || right));
}

// Narrows the candidates in steps: top-level windows made by the manager's client, then those
// visible and shaped like a bar, then those with no other program's client found inside. No dock
// type is needed.
std::vector<docks::Window> docks::findBars(xcb_connection_t* c) {
    std::vector<Window> bars;
    const DockAtoms atoms = dockAtoms(c);
    ServerTree tree(c, atoms);
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        const xcb_screen_t* screen = it.data;
        const std::uint32_t base = windowManagerBase(c, screen->root);
        if (base == 0)
            continue;
        const std::uint32_t mask = xcb_get_setup(c)->resource_id_mask;
        std::vector<Window> own;
        const std::vector<std::vector<Window>> top = tree.children({screen->root});
        for (const Window w : top.front()) {
            if ((w & ~mask) == base)
                own.push_back(w);
        }
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_geometry_cookie_t> geometries;
        for (const Window w : own) {
            attributes.push_back(xcb_get_window_attributes(c, w));
            geometries.push_back(xcb_get_geometry(c, w));
        }
        std::vector<Window> placed;
        for (std::size_t i = 0; i < own.size(); ++i) {
            const auto a = x11::reply(xcb_get_window_attributes_reply, c, attributes[i]);
            // The parent is the root, so the position is a screen position. The size leaves the
            // border out: a width of 1918 with a border of 1 counts as 1920.
            const auto g = x11::reply(xcb_get_geometry_reply, c, geometries[i]);
            if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE &&
                a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
                liesAsBar(g->x, g->y, g->width + 2 * g->border_width,
                          g->height + 2 * g->border_width, screen->width_in_pixels,
                          screen->height_in_pixels))
                placed.push_back(own[i]);
        }
        // A frame holds another program's client somewhere below it; a bar holds only windows
        // of the manager's own, which may be a client of its own in its own frame.
        for (const Window w : placed) {
            bool frame = false;
            std::vector<Window> level = {w};
            for (int depth = 0; depth < DeepestFrame && !level.empty() && !frame; ++depth) {
                std::vector<Window> next;
                for (const std::vector<Window>& kids : tree.children(level))
                    next.insert(next.end(), kids.begin(), kids.end());
                const std::vector<int> kinds = tree.kinds(next);
                for (std::size_t i = 0; i < next.size(); ++i)
                    frame = frame || (kinds[i] != 0 && (next[i] & ~mask) != base);
                // Unlike in find(), clients are opened too, so another program's client below one
                // of the manager's own is still met.
                level = std::move(next);
            }
            if (!frame)
                bars.push_back(w);
        }
    }
    return bars;
}

std::string docks::encode(const Kept& kept) {
    std::ostringstream out;
    for (const std::uint32_t v : toValues(kept))
        out << v << ' ';
    std::string text = out.str();
    // toValues() gives at least three numbers, so there is a trailing space to remove.
    text.pop_back();
    return text;
}

// Reading stops at the first thing that is no number; fewer than three numbers before it give an
// untouched Kept.
docks::Kept docks::decode(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::uint32_t> v;
    for (std::uint32_t n; in >> n;)
        v.push_back(n);
    return fromValues(v);
}

// An earlier record on the window wins, and the bar argument is then ignored. Otherwise the new
// record is both returned and written on the window, where giveBack() can find it without the
// caller's copy.
docks::Kept docks::keep(xcb_connection_t* c, Window window, bool bar) {
    const auto a = x11::atoms(c, {"_NET_WM_DESKTOP", "_NET_WM_STATE", KeptName});
    // Hidden before and mapped again since (by itself, or by its window manager): what the
    // window manager gave it meanwhile is not what it had.
    const std::vector<std::uint32_t> before = values(
        c, xcb_get_property(c, 0, window, a[2], XCB_ATOM_CARDINAL, 0, 64), XCB_ATOM_CARDINAL);
    if (before.size() >= 3)
        return fromValues(before);
    Kept kept;
    kept.bar = bar;
    if (!bar) {
        const auto desktop = xcb_get_property(c, 0, window, a[0], XCB_ATOM_CARDINAL, 0, 1);
        const auto state = xcb_get_property(c, 0, window, a[1], XCB_ATOM_ATOM, 0, 64);
        const std::vector<std::uint32_t> d = values(c, desktop, XCB_ATOM_CARDINAL);
        const std::vector<std::uint32_t> s = values(c, state, XCB_ATOM_ATOM);
        // Tells a panel that named no desktop from one on desktop 0.
        kept.hasDesktop = d.size() == 1;
        kept.desktop = kept.hasDesktop ? d[0] : 0;
        const std::vector<xcb_atom_t> lasting = lastingStates(c);
        for (const std::uint32_t atom : s) {
            if (atom != XCB_ATOM_NONE &&
                std::find(lasting.begin(), lasting.end(), atom) != lasting.end())
                kept.states.push_back(atom);
        }
    }
    const std::vector<std::uint32_t> record = toValues(kept);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, a[2], XCB_ATOM_CARDINAL, 32,
                        std::uint32_t(record.size()), record.data());
    return kept;
}

// For a bar, unmapping is enough. For a client's window the ICCCM conventions also ask for a
// synthetic UnmapNotify on the root, so that the window manager learns of the withdrawal even if
// the window was already unmapped.
bool docks::withdraw(xcb_connection_t* c, Window window, bool bar) {
    if (bar)
        return x11::succeeded(c, xcb_unmap_window_checked(c, window));
    // The root the window hangs under, asked before it is unmapped.
    const auto treeCookie = xcb_query_tree(c, window);
    const auto unmapped = xcb_unmap_window_checked(c, window);
    const auto tree = x11::reply(xcb_query_tree_reply, c, treeCookie);
    const xcb_window_t root = tree ? tree->root : 0;
    if (root != 0) {
        // A sent event is always 32 bytes long.
        union {
            xcb_unmap_notify_event_t unmap;
            char bytes[32];
        } event{};
        event.unmap.response_type = XCB_UNMAP_NOTIFY;
        event.unmap.event = root;
        event.unmap.window = window;
        event.unmap.from_configure = 0;
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       event.bytes);
    }
    // Only the unmap decides the result; a window already gone gives false.
    return x11::succeeded(c, unmapped);
}

// Uses the caller's record, or the one on the window when known is null. True means the requests
// were sent, not that the window is visible. False leaves the window untouched.
bool docks::giveBack(xcb_connection_t* c, Window window, const Kept* known) {
    const auto a = x11::atoms(c, {"_NET_WM_DESKTOP", "_NET_WM_STATE", KeptName});
    Kept kept =
        known ? *known
              : fromValues(values(c, xcb_get_property(c, 0, window, a[2], XCB_ATOM_CARDINAL, 0, 64),
                                  XCB_ATOM_CARDINAL));
    const xcb_window_t root = rootOf(c, window);
    if (root == 0)
        return false;
    // The id may have been reused after the panel went away: only a dock, or a window of the
    // running window manager, is mapped.
    const std::uint32_t mask = xcb_get_setup(c)->resource_id_mask;
    // A bar must lie in the id range of the manager running now, so one whose manager was replaced
    // is refused. Without a manager the base is 0, which must not count as a match.
    const bool ours =
        kept.bar ? (window & ~mask) == windowManagerBase(c, root) && windowManagerBase(c, root) != 0
                 : isDock(c, window);
    if (!ours)
        return false;
    // With the record gone, a later keep() reads the panel afresh instead of returning these
    // values.
    xcb_delete_property(c, window, a[2]);
    if (kept.bar) {
        xcb_map_window(c, window);
        xcb_flush(c);
        return true;
    }
    // A record left by another program: only the states a panel keeps.
    const std::vector<xcb_atom_t> lasting = lastingStates(c);
    kept.states.erase(std::remove_if(kept.states.begin(), kept.states.end(),
                                     [&](std::uint32_t s) {
                                         return s == XCB_ATOM_NONE ||
                                                std::find(lasting.begin(), lasting.end(), s) ==
                                                    lasting.end();
                                     }),
                      kept.states.end());
    // Set before the map, as a client sets them for a window manager that reads them when it
    // takes the window; asked for again after it, for one that only follows requests.
    if (kept.hasDesktop)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, a[0], XCB_ATOM_CARDINAL, 32, 1,
                            &kept.desktop);
    if (!kept.states.empty())
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, a[1], XCB_ATOM_ATOM, 32,
                            std::uint32_t(kept.states.size()), kept.states.data());
    xcb_map_window(c, window);
    constexpr std::uint32_t FromApplication = 1, Add = 1;
    if (kept.hasDesktop)
        x11::sendToRoot(c, root, window, a[0], {kept.desktop, FromApplication});
    // One message carries two states, so three states make two messages: the first and second,
    // then the third with 0.
    for (std::size_t i = 0; i < kept.states.size(); i += 2) {
        const std::uint32_t second = i + 1 < kept.states.size() ? kept.states[i + 1] : 0;
        x11::sendToRoot(c, root, window, a[1], {Add, kept.states[i], second, FromApplication});
    }
    xcb_flush(c);
    return true;
}

// Blocks the caller for about a second at most: 20 steps of 50 ms, fewer once no window is
// waiting. Windows still not viewable are mapped again at steps 5, 10, 15 and 20; the last attempt
// is not checked.
void docks::seeMapped(xcb_connection_t* c, const std::vector<Window>& windows) {
    std::vector<Window> waiting = windows;
    for (int step = 1; step <= 20 && !waiting.empty(); ++step) {
        const timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        std::vector<Window> still;
        for (const Window w : waiting) {
            const auto a =
                x11::reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, w));
            // A window without an answer is gone and leaves the list, so it is not mapped again.
            if (a && a->map_state != XCB_MAP_STATE_VIEWABLE)
                still.push_back(w);
        }
        waiting = std::move(still);
        if (step % 5 == 0) {
            for (const Window w : waiting)
                xcb_map_window(c, w);
            xcb_flush(c);
        }
    }
}
