#include "platform/timer.h"

#include <cstdint>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

long long nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// How early the thread is woken to wait out the rest of a period awake: woken from an idle
// processor it comes a few tenths of a millisecond late (up to 0.6 ms on screen, quiet),
// already running it does not.
constexpr long long LeadNs = 400000;

// A timerfd wakes the event loop at the tick's own time, to the microsecond, less the lead.
// A QTimer waits in whole milliseconds rounded up from the moment the loop goes to sleep, so
// a precise QTimer tick comes 0 to 1 ms after its time (0.6 ms on average, up to 1.2 ms
// measured). Ticks do not drift: each is due a whole period after the one before.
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
        m_periodNs = active ? periodMs * 1000000LL : 0;
        if (active) {
            m_due = nowNs() + m_periodNs;
            arm();
        } else {
            itimerspec off{};
            timerfd_settime(m_fd, 0, &off, nullptr);
        }
    }

private:
    void arm() {
        const long long at = m_due - (m_periodNs > 2 * LeadNs ? LeadNs : 0);
        itimerspec when{};
        when.it_value.tv_sec = time_t(at / 1000000000LL);
        when.it_value.tv_nsec = long(at % 1000000000LL);
        timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &when, nullptr);
    }

    void expired() {
        std::uint64_t count = 0;
        if (read(m_fd, &count, sizeof count) != sizeof count || count == 0 || m_periodNs == 0)
            return;
        while (nowNs() < m_due) {
        }
        // One tick however many periods passed, as a late QTimer does.
        const long long now = nowNs();
        while (m_due <= now)
            m_due += m_periodNs;
        arm();
        m_tick();
    }

    int m_fd;
    QSocketNotifier m_notifier;
    std::function<void()> m_tick;
    long long m_periodNs = 0;
    long long m_due = 0;
};

} // namespace

std::unique_ptr<TimerBackend> createExactTimerBackend(const std::function<void()>& tick) {
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<TimerFdBackend>(fd, tick);
}
