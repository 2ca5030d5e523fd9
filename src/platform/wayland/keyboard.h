#pragma once

#include <memory>

#include "platform/platform.h"

// The keyboard of the toolkit's Wayland display: held during a run through the compositor's
// shortcut inhibition where it offers one, and the modifiers repeated at the compositor's
// rate; NoKeyboard without a Wayland display.
std::unique_ptr<Keyboard> openWaylandKeyboard();
