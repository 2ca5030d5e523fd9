#pragma once

// The programs the on-screen runs read: this one and its peers (peers/).

#include <string>

#include "screen.h"

// The real program (4:3 layout) at "0,8": ПУСК clicked through XTest; the start mark is the
// countdown caption, the lamps are the eight target lamps, the panel is ПУСК.
Scene programScene(const std::string& program);
// A peer from peers/, run as `argv0 [extra] ONSETS PERIOD`.
Scene peerScene(const std::string& name, const std::string& argv0, const std::string& extra,
                int onsets, int periodMs);
