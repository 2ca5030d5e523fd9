#pragma once

// However the program ends, the desktop gets back what the program took from it: the task
// bar. The exit button and the window's close do it themselves; this covers the rest where
// the platform lets it (on X11: the ending signals, a lost X connection, a kill or a crash).
//
// The first statement of main: it may start a watcher process, which must happen before the
// toolkit starts any thread.
void startExitGuard();
