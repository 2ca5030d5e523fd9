#pragma once

#include <memory>

#include "platform/platform.h"

// The keyboard of the toolkit's X display; NoKeyboard without one (offscreen, Wayland).
std::unique_ptr<Keyboard> openX11Keyboard();
