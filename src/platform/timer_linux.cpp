#include "platform/timer.h"

#include <cstdint>

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

// A timerfd wakes the event loop at the tick's own time, to the microsecond. A QTimer waits
// in whole milliseconds rounded up from the moment the loop goes to sleep, so a precise
// QTimer tick comes 0 to 1 ms after its time (0.6 ms on average, up to 1.2 ms measured).
// The kernel keeps the grid of an interval timer: ticks do not drift.
class TimerFdBackend : public TimerBackend {
public:
    TimerFdBackend(int fd, std::function<void()> tick)
        : m_fd(fd), m_notifier(fd, QSocketNotifier::Read), m_tick(std::move(tick)) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { expired(); });
    }
    ~TimerFdBackend() override {
        m_notifier.setEnabled(false);
        close(m_fd);
    }

    void schedule(bool active, int periodMs) override {
        // Arming or disarming also clears expirations not yet read: no tick after a stop.
        itimerspec when{};
        if (active) {
            when.it_interval.tv_sec = periodMs / 1000;
            when.it_interval.tv_nsec = long(periodMs % 1000) * 1000000L;
            when.it_value = when.it_interval;
        }
        timerfd_settime(m_fd, 0, &when, nullptr);
    }

private:
    void expired() {
        // One tick however many periods passed, as a late QTimer does.
        std::uint64_t count = 0;
        if (read(m_fd, &count, sizeof count) == sizeof count && count > 0)
            m_tick();
    }

    int m_fd;
    QSocketNotifier m_notifier;
    std::function<void()> m_tick;
};

} // namespace

std::unique_ptr<TimerBackend> createExactTimerBackend(const std::function<void()>& tick) {
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<TimerFdBackend>(fd, tick);
}
