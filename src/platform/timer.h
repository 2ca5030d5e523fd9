#pragma once

#include <functional>
#include <memory>

#include <QtCore/qnamespace.h>

// What a clock does for one timer: tick every periodMs while active.
class TimerBackend {
public:
    virtual ~TimerBackend() = default;
    // Called on every change of the timer's state; a new period restarts the count.
    virtual void schedule(bool active, int periodMs) = 0;
};

// How much a timer's ticks matter to the second: Exact ones are seen by the subject (lamps,
// countdown, tones), Loose ones only stir the state between them and may be gathered with
// other wake-ups.
enum class Timing { Exact, Loose };

// Source of timer ticks: the event loop in production, a simulated clock in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::unique_ptr<TimerBackend> createBackend(std::function<void()> tick,
                                                        Timing timing) = 0;
};

// A timer as the window knows it: an enabled flag and a period in whole milliseconds.
// It ticks only while enabled and its period is above 0.
class Timer {
public:
    explicit Timer(Clock& clock, Timing timing = Timing::Exact);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // The one handler of the ticks; a later call replaces it.
    void onTick(std::function<void()> handler) { m_handler = std::move(handler); }

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int interval() const { return m_interval; }
    void setInterval(int ms);

private:
    void reschedule();

    bool m_enabled = false;
    int m_interval = 0;
    std::function<void()> m_handler;
    std::unique_ptr<TimerBackend> m_backend;
};

// Ticks from the Qt event loop. Precise ticks come from the platform's exact timers where
// it has them, else from precise QTimers.
class QtClock : public Clock {
public:
    explicit QtClock(Qt::TimerType type = Qt::PreciseTimer) : m_type(type) {}
    std::unique_ptr<TimerBackend> createBackend(std::function<void()> tick, Timing timing) override;

private:
    Qt::TimerType m_type;
};

// The platform's exact timer on the event loop; null where there is none (then QtClock uses
// a QTimer).
std::unique_ptr<TimerBackend> createExactTimerBackend(const std::function<void()>& tick);
