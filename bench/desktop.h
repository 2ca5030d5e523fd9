#pragma once

#include <string>
#include <vector>

#include <sched.h>

// The real program under a private Xvfb: how fast it shows and what it costs while idle.

struct StartupFigures {
    std::vector<double> ms; // process start to the window's first paint, one per start
    std::string error;      // why there are none
};

struct IdleFigures {
    double seconds = 0;      // length of the sample
    double cpuSeconds = 0;   // user + system time over the sample (/proc/PID/stat, 10 ms steps)
    double schedSeconds = 0; // time on CPU over the sample (/proc/PID/task/*/schedstat, ns)
    long long wakeups = 0;   // voluntary context switches of all threads over the sample
    double rssMb = 0;        // VmRSS at its end
    double hwmMb = 0;        // VmHWM at its end
    std::string error;
};

// A viewable top-level window, in root coordinates.
struct WindowPlace {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

class Desktop {
public:
    // Xvfb runs on `cpus` when given.
    explicit Desktop(const std::vector<int>& cpus = {});
    ~Desktop();
    bool ok() const { return m_display >= 0; }
    const std::string& error() const { return m_error; }
    std::string displayName() const { return ":" + std::to_string(m_display); }

    // Each program started `starts` times, the programs in turns, so that a moment when the
    // machine is busier weighs on all of them alike.
    std::vector<StartupFigures> startup(const std::vector<std::string>& programs, int starts);
    IdleFigures idle(const std::string& program, double seconds);

    // Starts argv[0] on this display with no sound server, on `cpus` when given (every thread
    // it makes inherits them).
    int spawn(const std::vector<std::string>& argv, const std::vector<int>& cpus = {});
    void stop(int pid);
    // The viewable top-level window of that size (and, when pid > 0, of that _NET_WM_PID);
    // false when the process died or none came within timeoutMs.
    bool findWindow(int pid, int width, int height, double timeoutMs, WindowPlace& out);
    // Milliseconds from startNs until the program's window is mapped and painted; < 0 on
    // timeout.
    double waitForPaint(int pid, long long startNs);

    // The session bus the programs are given, "" when there is none of the benchmark's own.
    const std::string& sessionBus() const { return m_busAddress; }

    void startSessionBus();
    int m_xvfb = -1;
    int m_bus = -1;
    std::string m_busAddress;
    int m_display = -1;
    void* m_x = nullptr; // Display*
    std::string m_error;
};
