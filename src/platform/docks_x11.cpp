/*
 * Finds dock windows through XCB by their window-type property, and hides or shows single windows.
 * The search and the single-window test share the atom lookup, the property request and the reply
 * check, so both judge a window alike. Hiding and showing share a helper that waits for the
 * server's verdict. No window or atom is remembered between calls, and a window that vanishes
 * meanwhile gives false or is left out.
 */
#include "platform/docks_x11.h"

#include <cstdlib>

#include "platform/x11.h"

namespace {

struct DockAtoms {
    xcb_atom_t type;
    xcb_atom_t dock;
};

DockAtoms dockAtoms(xcb_connection_t* c) {
    const auto atoms = x11::atoms(c, {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK"});
    return {atoms[0], atoms[1]};
}

xcb_get_property_cookie_t askType(xcb_connection_t* c, const DockAtoms& atoms, xcb_window_t w) {
    // The length counts 32-bit units, so at most the first 32 types of a window are fetched.
    return xcb_get_property(c, 0, w, atoms.type, XCB_ATOM_ATOM, 0, 32);
}

// Frees the reply; a window gone meanwhile answers with an error, freed too.
bool typeIsDock(xcb_connection_t* c, const DockAtoms& atoms, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, &error);
    std::free(error);
    bool dock = false;
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The value length is in bytes: 8 bytes hold two atoms, and the dock type may be any of
        // them.
        const int n = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < n && !dock; ++i)
            dock = types[i] == atoms.dock;
    }
    std::free(reply);
    return dock;
}

// Blocks until the server has handled the checked request; a null error means success.
bool done(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

} // namespace

std::vector<xcb_window_t> docks::find(xcb_connection_t* c) {
    std::vector<xcb_window_t> found;
    const DockAtoms atoms = dockAtoms(c);
    if (atoms.type == XCB_ATOM_NONE || atoms.dock == XCB_ATOM_NONE)
        return found;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem;
         xcb_screen_next(&roots)) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(c, xcb_query_tree(c, roots.data->root), nullptr);
        if (!tree)
            continue;
        // This points into the reply, so tree must stay allocated until the last child is read.
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int n = xcb_query_tree_children_length(tree);
        // All questions first, then all answers: one round trip for the whole tree.
        std::vector<xcb_get_property_cookie_t> cookies;
        cookies.reserve(n);
        for (int i = 0; i < n; ++i)
            cookies.push_back(askType(c, atoms, children[i]));
        // cookies[i] belongs to children[i]; collecting every answer leaves no reply queued on the
        // connection.
        for (int i = 0; i < n; ++i) {
            if (typeIsDock(c, atoms, cookies[i]))
                found.push_back(children[i]);
        }
        std::free(tree);
    }
    return found;
}

bool docks::isDock(xcb_connection_t* c, xcb_window_t window) {
    const DockAtoms atoms = dockAtoms(c);
    return atoms.dock != XCB_ATOM_NONE && typeIsDock(c, atoms, askType(c, atoms, window));
}

bool docks::isViewable(xcb_connection_t* c, xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error);
    std::free(error);
    // Viewable is stricter than mapped: every ancestor must be mapped too. A failed query counts
    // as not viewable.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

bool docks::unmap(xcb_connection_t* c, xcb_window_t window) {
    return done(c, xcb_unmap_window_checked(c, window));
}

bool docks::map(xcb_connection_t* c, xcb_window_t window) {
    return done(c, xcb_map_window_checked(c, window));
}
