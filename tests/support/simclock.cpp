/*
 * Simulated timers share one Entry between the backend, which rewrites it on schedule(), and the
 * clock, which holds it only weakly, so the ticks end with the backend. advanceTo() picks the
 * earliest due entry, moves the time to its due moment and runs its tick, again and again until
 * nothing is due by the target.
 */
#include "simclock.h"

class SimBackend : public TimerBackend {
public:
    SimBackend(SimClock& clock, std::shared_ptr<SimClock::Entry> entry)
        : m_clock(clock), m_entry(std::move(entry)) {}
    void schedule(bool active, int periodMs) override {
        m_entry->active = active;
        m_entry->period = periodMs;
        m_entry->due = m_clock.m_now + periodMs;
        m_entry->order = m_clock.m_nextOrder++;
    }

private:
    SimClock& m_clock;
    std::shared_ptr<SimClock::Entry> m_entry;
};

std::unique_ptr<TimerBackend> SimClock::createBackend(std::function<void()> tick, Timing) {
    auto entry = std::make_shared<Entry>();
    entry->tick = std::move(tick);
    m_entries.push_back(entry);
    return std::make_unique<SimBackend>(*this, entry);
}

void SimClock::advanceTo(qint64 time) {
    for (;;) {
        std::shared_ptr<Entry> next;
        for (const auto& weak : m_entries) {
            auto e = weak.lock();
            if (!e || !e->active || e->due > time)
                continue;
            if (!next || e->due < next->due || (e->due == next->due && e->order < next->order))
                next = e;
        }
        if (!next)
            break;
        m_now = next->due;
        // Rearmed before the tick runs, so a schedule() made inside the tick has the last word.
        next->due += next->period;
        next->order = m_nextOrder++;
        next->tick();
    }
    if (time > m_now)
        m_now = time;
}
