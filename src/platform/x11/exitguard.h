#pragma once

// What the X11 task bar tells the exit guard. Without a watcher (no startExitGuard, or the
// fork failed) the reports go nowhere and the program still restores on its own exits.

#include <cstdint>
#include <functional>
#include <string>

namespace exitguard {

// The X display the reported windows belong to; once, before the first hiding().
void watchDisplay(const std::string& name);
// Told before the window is unmapped, so a kill in between still gives it back, with what
// it will lose meanwhile (docks::encode) to give back with it.
void hiding(std::uint32_t window, const std::string& kept);
// Told after the window is mapped again, or when unmapping it failed, or when it is left
// to another running copy of the program to give back.
void shown(std::uint32_t window);
// The window that marks the program as running among its copies (copies.h), once it
// has one; 0 once the program has left them.
void running(std::uint32_t marker);
// Runs giveBack in the event loop on SIGTERM, SIGINT or SIGHUP, then ends by that signal.
// A signal that was ignored when the program started stays ignored.
void onEndingSignal(std::function<void()> giveBack);

} // namespace exitguard
