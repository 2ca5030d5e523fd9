#include "platform/x11/docks.h"

#include <algorithm>
#include <cstdlib>
#include <set>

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
    if (reply && reply->type == type && reply->format == 32) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        out.assign(v, v + xcb_get_property_value_length(reply.get()) / 4);
    }
    return out;
}

bool present(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    const auto reply = x11::reply(xcb_get_property_reply, c, cookie);
    return reply && reply->type != XCB_ATOM_NONE;
}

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
            const auto tree = x11::reply(xcb_query_tree_reply, m_c, cookies[i]);
            if (!tree)
                continue;
            const xcb_window_t* kids = xcb_query_tree_children(tree.get());
            out[i].assign(kids, kids + xcb_query_tree_children_length(tree.get()));
        }
        return out;
    }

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

std::vector<docks::Window> docks::find(Tree& tree) {
    std::vector<Window> found;
    std::set<Window> seen;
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
        look(tree.clients(root));
        std::vector<Window> level = {root};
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

bool docks::isViewable(xcb_connection_t* c, Window window) {
    const auto reply =
        x11::reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, window));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool docks::withdraw(xcb_connection_t* c, Window window) {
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
    return x11::succeeded(c, unmapped);
}

bool docks::map(xcb_connection_t* c, Window window) {
    return x11::succeeded(c, xcb_map_window_checked(c, window));
}
