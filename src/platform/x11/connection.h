#pragma once

// The X11 pieces every X11 layer needs: the toolkit's connection, a connection of one's
// own, and atoms by name.

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <xcb/xcb.h>

struct _XDisplay; // Xlib's Display, without Xlib's macros in every file that includes this

namespace x11 {

// The toolkit's X connection; null without an X display (offscreen, Wayland).
xcb_connection_t* connection();
// The toolkit's Xlib display on the same connection, for what only Xlib has (XKB); null
// without an X display.
_XDisplay* display();
// The name of the toolkit's X display, as a connection of one's own would open it.
std::string displayName();

// A connection of one's own to the named display, closed with this object.
class Connection {
public:
    explicit Connection(const std::string& display);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const;
    xcb_connection_t* get() const { return m_c; }

private:
    xcb_connection_t* m_c;
};

// What xcb hands back (a reply, an error) is the caller's to free with std::free.
struct FreeXcb {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Owned = std::unique_ptr<T, FreeXcb>;

// The reply to a request, by xcb's reply function for it (xcb_query_tree_reply, ...); null
// where there is none. An error (a window gone meanwhile) is dropped.
template <class Reply, class Cookie>
Owned<Reply> reply(Reply* (*get)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                   xcb_connection_t* c, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    Owned<Reply> r(get(c, cookie, &error));
    std::free(error);
    return r;
}

// Whether a checked request went through; its error, if any, is dropped.
inline bool succeeded(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    return Owned<xcb_generic_error_t>(xcb_request_check(c, cookie)) == nullptr;
}

// A client message about window `w` sent to `root`, as the desktop conventions ask of requests
// to the window manager.
void sendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t w, xcb_atom_t type,
                std::initializer_list<std::uint32_t> data);

// The atoms of these names, in their order, asked for in one round trip; XCB_ATOM_NONE
// where the server gave none.
std::vector<xcb_atom_t> atoms(xcb_connection_t* c, std::initializer_list<const char*> names);
xcb_atom_t atom(xcb_connection_t* c, const char* name);

} // namespace x11
