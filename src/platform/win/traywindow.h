#pragma once

// The Windows task bar: the top-level window of class "Shell_TrayWnd" with an empty title,
// worked through user32's FindWindowA, ShowWindow and EnableWindow, each taken by name at
// its first call; and the task bars of further monitors, class "Shell_SecondaryTrayWnd".
// Free of Qt, so that it can be tried on its own.

#include <cstdint>
#include <cstring>
#include <vector>

namespace traywindow {

// Looked up at every call; 0 when there is none.
std::uintptr_t find();
// The task bars of the other monitors, hidden or not, looked up at every call.
std::vector<std::uintptr_t> findSecondary();
// Whether the window is visible or enabled (a task bar that showed itself again).
bool shownOrEnabled(std::uintptr_t window);
// Whether a window of this class is a task bar (for a handle that may have been reused).
inline bool isTaskBarClass(const char* name) {
    return std::strcmp(name, "Shell_TrayWnd") == 0 ||
           std::strcmp(name, "Shell_SecondaryTrayWnd") == 0;
}
// command: SW_SHOW (5) or SW_HIDE (0). No result is looked at.
void show(std::uintptr_t window, int command);
void enable(std::uintptr_t window, bool enable);

} // namespace traywindow
