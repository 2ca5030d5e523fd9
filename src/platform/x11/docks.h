#pragma once

// The desktop's panels on X11: the windows that call themselves docks, wherever they are.
// Under a window manager a panel is a client inside the manager's frame, not a child of the
// root. Every request that touches a window is checked, so a window that has just gone away
// is an answer here, never an error event for the toolkit's event loop.

#include <cstdint>
#include <string>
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
// The docks among these windows, asked in one round trip.
std::vector<Window> docksAmong(xcb_connection_t* c, const std::vector<Window>& windows);
// The window manager's _NET_CLIENT_LIST of every screen, in one list.
std::vector<Window> clients(xcb_connection_t* c);
// Whether a window manager that follows the desktop conventions runs (it names a window of its
// own on the root, which names itself again).
bool windowManagerRuns(xcb_connection_t* c);
bool isViewable(xcb_connection_t* c, Window window);

// Bars a window manager draws itself: windows of the manager's own client (the one that owns
// its _NET_SUPPORTING_WM_CHECK window), straight under the root, viewable and drawn, lying
// along one edge of the screen as a bar does, and holding no other program's client (not the
// frame of one; the manager's own bar may be a client of its own inside its own frame).
// Whether a window of that place and size, on a screen of that size, lies as a bar does:
// against one edge, along at least half of it, and at most a quarter of the screen deep.
bool liesAsBar(int x, int y, int width, int height, int screenWidth, int screenHeight);
std::vector<Window> findBars(xcb_connection_t* c);

// What the window manager drops from a panel it lets go, and a panel does not set again when
// it is mapped: its desktop (every desktop included) and the lasting part of its state.
struct Kept {
    bool bar = false; // drawn by the window manager, not a dock
    bool hasDesktop = false;
    std::uint32_t desktop = 0; // 0xFFFFFFFF: every desktop
    std::vector<std::uint32_t>
        states; // _NET_WM_STATE atoms: sticky, skip taskbar/pager, above, below
};
// As numbers, for the watcher and the window's own record of it; decode(encode(k)) == k.
std::string encode(const Kept& kept);
Kept decode(const std::string& text);

// Reads what the window will lose, and leaves a record of it on the window, for whichever
// copy of the program gives it back.
Kept keep(xcb_connection_t* c, Window window, bool bar);
// Withdraws the window as its own client would (unmap, then the synthetic UnmapNotify that
// tells a window manager to let it go); a bar of the manager's own is only unmapped. True
// when the server unmapped it.
bool withdraw(xcb_connection_t* c, Window window, bool bar);
// Maps it again with what was kept (null: the record on the window), if it is still a dock,
// or still a window of the running window manager: a window manager then takes it back as a
// new client, on its desktop and in its state. True when it was mapped.
bool giveBack(xcb_connection_t* c, Window window, const Kept* kept);
// Waits, with the server no longer held, until the windows given back are on the screen, and
// maps again those still off it: a window manager busy with the end of the program (openbox)
// may drop the first request. At most about a second.
void seeMapped(xcb_connection_t* c, const std::vector<Window>& windows);

} // namespace docks
