#include "platform/timer.h"

#include <QTimer>

Timer::Timer(Clock& clock, Timing timing)
    : m_backend(clock.createBackend(
          [this] {
              if (m_handler)
                  m_handler();
          },
          timing)) {}

void Timer::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    reschedule();
}

void Timer::setInterval(int ms) {
    if (ms == m_interval)
        return;
    m_interval = ms;
    reschedule();
}

void Timer::reschedule() {
    m_backend->schedule(m_enabled && m_interval > 0, m_interval);
}

namespace {

class QtTimerBackend : public TimerBackend {
public:
    QtTimerBackend(Qt::TimerType type, std::function<void()> tick) {
        m_timer.setTimerType(type);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(tick));
    }
    void schedule(bool active, int periodMs) override {
        // A QTimer with interval 0 fires on every pass of the event loop: never start one.
        if (!active) {
            m_timer.stop();
            return;
        }
        m_timer.start(periodMs);
    }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<TimerBackend> QtClock::createBackend(std::function<void()> tick, Timing timing) {
    // Qt lines coarse timers up with each other, so loose ones cost fewer wake-ups.
    if (timing == Timing::Loose)
        return std::make_unique<QtTimerBackend>(Qt::CoarseTimer, std::move(tick));
    if (m_type == Qt::PreciseTimer) {
        if (auto exact = createExactTimerBackend(tick))
            return exact;
    }
    return std::make_unique<QtTimerBackend>(m_type, std::move(tick));
}
