#pragma once

#include <memory>

#include "platform/platform.h"

// The media player and the task bar of the desktop the program runs on.
std::unique_ptr<MediaPlayer> createSystemPlayer();
std::unique_ptr<TaskBar> createSystemTaskBar();
