#pragma once

#include <memory>

#include "platform/platform.h"

// The desktop's panels on the toolkit's X display; NoTaskBar without one (offscreen, Wayland).
std::unique_ptr<TaskBar> openX11TaskBar();
