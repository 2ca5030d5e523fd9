#pragma once

#include <memory>

#include "platform/platform.h"

// The keyboard of the Windows desktop: a low-level hook during a run.
std::unique_ptr<Keyboard> openWindowsKeyboard();
