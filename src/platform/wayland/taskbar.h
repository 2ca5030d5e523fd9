#pragma once

#include <memory>

#include "platform/platform.h"

// A Wayland compositor's bar: no client can take it away, so there is nothing to find, hide
// or show, and the window covers it instead.
std::unique_ptr<TaskBar> openWaylandTaskBar();
