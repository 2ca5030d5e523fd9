#pragma once

#include <memory>
#include <vector>

#include "platform/timer.h"

// A clock that moves only when told: advance() fires every due tick in time order,
// so a whole run is tested exactly and in microseconds.
class SimClock : public Clock {
public:
    std::unique_ptr<TimerBackend> createBackend(std::function<void()> tick, Timing) override;

    qint64 now() const { return m_now; }
    void advance(qint64 ms) { advanceTo(m_now + ms); }
    void advanceTo(qint64 time);

    struct Entry {
        bool active = false;
        int period = 0;
        qint64 due = 0;
        quint64 order = 0; // ties go to the timer scheduled first
        std::function<void()> tick;
    };

private:
    friend class SimBackend;
    qint64 m_now = 0;
    quint64 m_nextOrder = 0;
    std::vector<std::weak_ptr<Entry>> m_entries;
};
