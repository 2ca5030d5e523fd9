#pragma once

// The Windows task bar: the top-level window of class "Shell_TrayWnd" with an empty title,
// worked through user32's FindWindowA, ShowWindow and EnableWindow, each taken by name at
// its first call. Free of Qt, so that it can be tried on its own.

#include <cstdint>

namespace traywindow {

// Looked up at every call; 0 when there is none.
std::uintptr_t find();
// command: SW_SHOW (5) or SW_HIDE (0). No result is looked at.
void show(std::uintptr_t window, int command);
void enable(std::uintptr_t window, bool enable);

} // namespace traywindow
