#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/types.h>

#include <QTimer>

#include "platform/platform.h"

class QDBusConnection;

// Real time for the window's thread during a run. First what the process may do itself
// (root, CAP_SYS_NICE or RLIMIT_RTPRIO): a single system call. Otherwise RealtimeKit over the
// system bus: a round trip of a few ms, which a helper thread waits for so that the window
// never does; the countdown before the first lamp is far longer than that. Failing that,
// RealtimeKit's high-priority nice level.
class LinuxPriority : public Priority {
public:
    LinuxPriority();
    ~LinuxPriority() override;
    LinuxPriority(const LinuxPriority&) = delete;
    LinuxPriority& operator=(const LinuxPriority&) = delete;

    void raise() override;
    void lower() override;

private:
    void serve();
    void becomeOrdinary();
    void readLimits(QDBusConnection& bus);

    QTimer m_lowering;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_helper;
    bool m_wanted = false;
    bool m_quit = false;
    int m_requests = 0;
    pid_t m_tid = 0;
    int m_nice = 0;
    int m_priority; // the helper's alone, from RealtimeKit's limits
    int m_minNice;
};
