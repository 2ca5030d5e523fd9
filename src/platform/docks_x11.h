#pragma once

// The desktop's panels on X11: the top-level windows that call themselves docks.
// Every request that touches a window is checked, so a window that has just gone away is
// an answer here, never an error event for the toolkit's event loop.

#include <vector>

#include <xcb/xcb.h>

namespace docks {

// Children of every root window whose _NET_WM_WINDOW_TYPE holds _NET_WM_WINDOW_TYPE_DOCK.
std::vector<xcb_window_t> find(xcb_connection_t* c);
bool isDock(xcb_connection_t* c, xcb_window_t window);
bool isViewable(xcb_connection_t* c, xcb_window_t window);
// True when the server did it.
bool unmap(xcb_connection_t* c, xcb_window_t window);
bool map(xcb_connection_t* c, xcb_window_t window);

} // namespace docks
