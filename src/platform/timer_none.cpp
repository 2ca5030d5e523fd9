#include "platform/timer.h"

// Qt's own precise timers are exact enough here.
std::unique_ptr<TimerBackend> createExactTimerBackend(std::function<void()>&) {
    return nullptr;
}
