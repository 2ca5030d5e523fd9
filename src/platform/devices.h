#pragma once

#include <memory>

#include "platform/platform.h"

// The media player, the task bar and the keyboard of the desktop the program runs on.
std::unique_ptr<MediaPlayer> createSystemPlayer();
std::unique_ptr<TaskBar> createSystemTaskBar();
std::unique_ptr<Keyboard> createSystemKeyboard();
