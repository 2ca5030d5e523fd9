#pragma once

// The keys of the Windows desktop during a run: a low-level keyboard hook swallows Alt+Tab,
// Alt+Esc, Ctrl+Esc and the Windows keys, so that no other window and no Start menu can take
// the keyboard. Tab and Escape are keys of the test: the window still gets them, posted to
// it. Free of Qt, so that it can be tried on its own.

#include <cstdint>

namespace keyhook {

// Installs the hook for the keys of `window` (an HWND); replaces an earlier one.
bool install(std::uintptr_t window);
void remove();

// What the hook does with one key event (a KBDLLHOOKSTRUCT's code and flags, the message
// and whether Ctrl is down): true when it swallows it, having posted Tab and Escape to
// `window`.
bool swallow(std::uintptr_t window, unsigned vkCode, unsigned scanCode, unsigned flags,
             unsigned message, bool ctrlDown);

} // namespace keyhook
