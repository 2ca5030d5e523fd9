#pragma once

// What the Windows task bar tells the exit guard. Without a watcher (no startExitGuard, or
// lampomer-watch.exe not beside the program) the reports go nowhere and the program still
// restores on its own exits.

#include <cstdint>

namespace exitguard {

// Told before the window is hidden, so a kill in between still gives it back.
void hiding(std::uintptr_t window);
// Told after the window is shown and enabled again.
void shown(std::uintptr_t window);

} // namespace exitguard
