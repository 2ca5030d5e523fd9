#pragma once

// The desktop's panels on X11: the windows that call themselves docks, wherever they are.
// Under a window manager a panel is a client inside the manager's frame, not a child of the
// root. Every request that touches a window is checked, so a window that has just gone away
// is an answer here, never an error event for the toolkit's event loop.

#include <cstdint>
#include <vector>

#include <xcb/xcb.h>

namespace docks {

using Window = std::uint32_t;

// What the search asks of the window tree: the X server in the program, a made-up tree in
// the tests.
class Tree {
public:
    virtual ~Tree() = default;
    virtual std::vector<Window> roots() = 0;
    // The window manager's _NET_CLIENT_LIST on that root; empty without one.
    virtual std::vector<Window> clients(Window root) = 0;
    // The children of each window, in the same order; a window gone has none.
    virtual std::vector<std::vector<Window>> children(const std::vector<Window>& windows) = 0;
    // For each window: 1 when its _NET_WM_WINDOW_TYPE holds _NET_WM_WINDOW_TYPE_DOCK, 2 when
    // it is some other client of the desktop (it has a type or WM_STATE), else 0.
    virtual std::vector<int> kinds(const std::vector<Window>& windows) = 0;
};

// Every dock on every screen, each once: the window manager's clients, and the tree below
// each root down to the clients inside the manager's frames.
std::vector<Window> find(Tree& tree);

// The X server's tree, asked a level at a time (one round trip per level).
std::vector<Window> find(xcb_connection_t* c);
bool isDock(xcb_connection_t* c, Window window);
bool isViewable(xcb_connection_t* c, Window window);
// Withdraws the window as its own client would (unmap, then the synthetic UnmapNotify that
// tells a window manager to let it go). True when the server unmapped it.
bool withdraw(xcb_connection_t* c, Window window);
// Maps it again; a window manager then takes it back as a new client.
bool map(xcb_connection_t* c, Window window);

} // namespace docks
