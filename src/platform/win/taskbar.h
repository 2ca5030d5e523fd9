#pragma once

#include <memory>

#include "platform/platform.h"

// The Windows task bar through user32.
std::unique_ptr<TaskBar> openWindowsTaskBar();
