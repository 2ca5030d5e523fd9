#pragma once

#include <memory>

#include <QStringList>

#include "platform/platform.h"

// The media player and the task bar of the desktop the program runs on.
// The player decodes the `warm` files ahead, so that their first play starts at once.
std::unique_ptr<MediaPlayer> createSystemPlayer(const QStringList& warm = {});
std::unique_ptr<TaskBar> createSystemTaskBar();
