#pragma once

#include <string>
#include <vector>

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

class Desktop {
public:
    Desktop();
    ~Desktop();
    bool ok() const { return m_display >= 0; }
    const std::string& error() const { return m_error; }

    StartupFigures startup(const std::string& program, int starts);
    IdleFigures idle(const std::string& program, double seconds);

private:
    int spawnProgram(const std::string& program);
    // Milliseconds from now until the program's window is mapped and painted; < 0 on timeout.
    double waitForPaint(int pid, long long startNs);
    void stopProgram(int pid);

    int m_xvfb = -1;
    int m_display = -1;
    void* m_x = nullptr; // Display*
    std::string m_error;
};
