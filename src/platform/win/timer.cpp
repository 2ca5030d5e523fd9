#include "platform/timer.h"

// Qt's own precise timers are exact enough here.
std::unique_ptr<TimerBackend> createExactTimerBackend(const std::function<void()>&) {
    return nullptr;
}
