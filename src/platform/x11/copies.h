#pragma once

// Copies of the program (of either build) running at once on one X display share one task
// bar: it stays hidden while any of them runs, and the last one to end gives it back. What
// they share is kept in the X server, which also forgets a copy that dies however it dies:
// - each running copy owns a small unmapped window marked as the program's;
// - the root window lists every window that any copy hid.
//
// Every call below is made while a Serialized lives on the same connection, so that two
// copies starting or ending at the same moment each see what the other did.

#include <vector>

#include <xcb/xcb.h>

namespace copies {

// Holds the X server for this connection alone while it lives.
class Serialized {
public:
    explicit Serialized(xcb_connection_t* c);
    ~Serialized();
    Serialized(const Serialized&) = delete;
    Serialized& operator=(const Serialized&) = delete;

private:
    xcb_connection_t* m_c;
};

// Marks this copy as running: its window, 0 when the server made none.
xcb_window_t join(xcb_connection_t* c);
// Unmarks the copy of that window (a dead one's too); 0 does nothing.
void leave(xcb_connection_t* c, xcb_window_t self);
// Whether a copy other than the one of `self` (0: none excluded) is marked as running.
bool othersRunning(xcb_connection_t* c, xcb_window_t self);

// Adds a window to the list of those the copies hid.
void listHidden(xcb_connection_t* c, xcb_window_t window);
// The list, emptied: the caller gives these back.
std::vector<xcb_window_t> takeHidden(xcb_connection_t* c);

} // namespace copies
