/*
 * Runs programs under a private Xvfb server and measures how soon their window is painted and what
 * they cost while idle. The constructor starts the server, learns its display number through a
 * pipe, connects to it and, where the environment names no session bus, starts one. spawn builds
 * each program's environment from these, waitForPaint polls findWindow and then reads pixels off
 * the root window, and startup and idle chain spawn, waitForPaint and stop. Both test ok() first,
 * because the window methods use the connection unchecked. Process figures come from /proc, so
 * idle reads them before stop reaps the process.
 */
#include "desktop.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "peers/bare_window.h"
#include "screen.h"
#include "stats.h"

extern char** environ;

namespace {

// Counted from the startNs that waitForPaint is given, so in startup the time spent in spawn uses
// up part of it.
constexpr double PaintTimeoutMs = 20000;

// 1500 ms becomes 1 s and 500000000 ns. nanosleep writes the time still left back into ts, so a
// sleep cut short by a signal goes on for the remainder instead of starting over; any other error
// ends it.
void sleepMs(double ms) {
    timespec ts{time_t(ms / 1000), long(std::fmod(ms, 1000.0) * 1e6)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Child side of a fork: dies with the benchmark, never outlives it.
void becomeChild() {
    // The setting survives the exec of an ordinary program, so it also covers what the child turns
    // into. An ignored SIGPIPE would be inherited through exec as well, hence the reset to the
    // default.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGPIPE, SIG_DFL);
}

// utime + stime of a process, in seconds.
double cpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The command name, the 2nd field, stands in parentheses and may itself hold blanks or a ')',
    // so only the last ')' marks its end. Two characters further on is the state. A file that
    // could not be read leaves the line empty and gives -1.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    // Fields from the state (3rd) on; utime and stime are the 14th and 15th.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::stoull(f);
        if (i == 15)
            stime = std::stoull(f);
    }
    // Both counts are in clock ticks: at 100 ticks a second, 250 of them make 2.5 s.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// A "VmRSS:" style line of /proc/PID/status, in MB.
double statusMb(int pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // The key has to stand at the start of the line. stod skips the blanks and stops before
        // the unit; the kernel counts in kB, so 51200 gives 50.
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    }
    return -1;
}

// Time on CPU of every thread of a process from the scheduler's own count (ns), and
// their voluntary context switches: each is one sleep, so one wake-up.
void schedTotals(int pid, double& cpuSeconds, long long& wakeups) {
    cpuSeconds = 0;
    wakeups = 0;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(dir)) {
        std::ifstream stat(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (stat >> ns)
            cpuSeconds += double(ns) / 1e9;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            // 24 is the length of the key with its colon. Matching at the start of the line keeps
            // the nonvoluntary_ctxt_switches line out of the sum.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                wakeups += std::stoll(line.substr(24));
        }
    }
}

// Xlib's default handler ends the process on a protocol error. With this one a request about a
// vanished window merely fails, and the callers test the result.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0; // windows come and go while the tree is walked
}

// A child that reports one line on the pipe end `run` is given (`run` sets the child up and
// execs). Its pid, or -1; `line` is "" when it said nothing.
pid_t startReporting(const std::function<void(int fd)>& run, std::string& line) {
    line.clear();
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        becomeChild();
        close(fds[0]);
        // pipe() leaves the descriptor open across exec, which is what lets the program that `run`
        // starts write to it.
        run(fds[1]);
        _exit(127);
    }
    // The parent's copy of the write end has to go before the reading starts. Once the child's
    // copy is gone too, read returns 0, so a child that failed to exec leaves `line` empty; with
    // this copy open the loop would wait forever.
    close(fds[1]);
    if (pid > 0) {
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
    }
    close(fds[0]);
    return pid;
}

// Called between fork and exec, so the benchmark's own streams stay as they are.
void toDevNull(std::initializer_list<int> fds) {
    const int devnull = open("/dev/null", O_RDWR);
    for (const int fd : fds)
        dup2(devnull, fd);
}

} // namespace

Desktop::Desktop(const std::vector<int>& cpus) {
    std::string number;
    const pid_t pid = startReporting(
        [&](int fd) {
            if (!cpus.empty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int cpu : cpus)
                    CPU_SET(cpu, &set);
                // 0 means the calling process, here the child; the CPU mask is kept through exec.
                sched_setaffinity(0, sizeof set, &set);
            }
            // Part of the instrument: at real-time priority where the benchmark may (else as
            // it is), so that the machine's other work does not delay what it shows.
            sched_param p{};
            p.sched_priority = InstrumentPriority;
            sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &p);
            toDevNull({0, 1, 2});
            const std::string displayFd = std::to_string(fd);
            // With -displayfd the server picks a free display number itself and writes it to the
            // descriptor once it is ready, so no number has to be guessed and the read doubles as
            // the wait for start-up. -noreset keeps the server from resetting when its last client
            // leaves, as happens between two starts.
            execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "1920x1080x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        },
        number);
    if (pid < 0) {
        m_error = "cannot start Xvfb (pipe or fork failed)";
        return;
    }
    // Recorded before the remaining steps, so that the destructor ends the server even when one of
    // them fails.
    m_xvfb = pid;
    if (number.empty()) {
        m_error = "Xvfb did not start (is it installed?)";
        return;
    }
    const std::string name = ":" + number;
    m_x = XOpenDisplay(name.c_str());
    if (!m_x) {
        m_error = "cannot open Xvfb display " + name;
        return;
    }
    XSetErrorHandler(ignoreXErrors);
    // ok() tests this number, so it is set only when the connection is open; the early returns
    // above leave it at -1.
    m_display = std::stoi(number);
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
        startSessionBus();
}

// A desktop session has a session bus; without one, every start of a Qt program would
// autolaunch one through dbus-launch, which no test room's desktop does.
void Desktop::startSessionBus() {
    std::string address;
    const pid_t pid = startReporting(
        [](int fd) {
            toDevNull({0, 2});
            // The daemon prints its address on descriptor 1, so the pipe's end is put there, and
            // only 0 and 2 go to /dev/null.
            dup2(fd, 1);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                   static_cast<char*>(nullptr));
        },
        address);
    if (pid < 0)
        return;
    if (address.empty()) { // no dbus-daemon: the programs start as they would without one
        // Killed before the wait, which would otherwise block on a daemon that runs but printed
        // nothing.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return;
    }
    m_bus = pid;
    m_busAddress = address;
}

// The connection is closed while its server still runs, then the bus ends, then the server. Each
// child is waited for, so none stays a zombie. A pid of -1 must be skipped: kill would take it as
// every process it may signal.
Desktop::~Desktop() {
    if (m_x)
        XCloseDisplay(static_cast<Display*>(m_x));
    for (const int pid : {m_bus, m_xvfb}) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
}

// argv[0] must be a path, since execve does not search PATH. Returns fork's result, so a program
// that could not be executed still yields a pid, of a child that exits with 127.
int Desktop::spawn(const std::vector<std::string>& argv, const std::vector<int>& cpus) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        // Variables set below are dropped here first, so that the program does not find two values
        // for one name. WAYLAND_DISPLAY gets no replacement, which keeps a toolkit from turning to
        // a Wayland session instead of this display.
        if (var.rfind("DISPLAY=", 0) != 0 && var.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
            var.rfind("PULSE_SERVER=", 0) != 0 && var.rfind("GDK_BACKEND=", 0) != 0 &&
            var.rfind("WAYLAND_DISPLAY=", 0) != 0)
            env.push_back(var);
    }
    env.push_back("DISPLAY=:" + std::to_string(m_display));
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("GDK_BACKEND=x11");
    env.push_back("PULSE_SERVER=unix:/nonexistent/lampomer-bench-no-sound-server");
    if (!m_busAddress.empty())
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_busAddress);
    // These pointers reach into the strings of env, so env must be complete by now and stay
    // untouched until the exec.
    std::vector<char*> envp;
    for (std::string& var : env)
        envp.push_back(var.data());
    envp.push_back(nullptr);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        becomeChild();
        if (!cpus.empty()) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int cpu : cpus)
                CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

void Desktop::stop(int pid) {
    // kill takes 0 as the caller's own process group and -1 as every process it may signal, so a
    // failed spawn must not get through.
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool Desktop::findWindow(int pid, int width, int height, double timeoutMs, WindowPlace& out) {
    Display* x = static_cast<Display*>(m_x);
    const Window root = DefaultRootWindow(x);
    const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
    const long long start = nowNs();
    while ((nowNs() - start) / 1e6 < timeoutMs) {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
            return false; // died before it showed
        Window rootOut, parent, *children = nullptr;
        unsigned int n = 0;
        bool found = false;
        if (XQueryTree(x, root, &rootOut, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n && !found; ++i) {
                XWindowAttributes a;
                // A window can vanish between the tree query and this call; the call then returns
                // 0 and the window is passed over.
                if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable ||
                    a.width != width || a.height != height)
                    continue;
                bool ours = pid <= 0;
                if (!ours) {
                    Atom type;
                    int format;
                    unsigned long items, after;
                    unsigned char* data = nullptr;
                    if (XGetWindowProperty(x, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                           &format, &items, &after, &data) == Success &&
                        data && items == 1)
                        ours = int(*reinterpret_cast<unsigned long*>(data)) == pid;
                    if (data)
                        XFree(data);
                }
                if (ours) {
                    // The window is a direct child of the root, so a.x and a.y are already root
                    // coordinates, which waitForPaint relies on.
                    out = {children[i], a.x, a.y, a.width, a.height};
                    found = true;
                }
            }
            if (children)
                XFree(children);
        }
        if (found)
            return true;
        sleepMs(1);
    }
    return false;
}

double Desktop::waitForPaint(int pid, long long startNs) {
    Display* x = static_cast<Display*>(m_x);
    const Window root = DefaultRootWindow(x);
    while ((nowNs() - startNs) / 1e6 < PaintTimeoutMs) {
        WindowPlace w;
        if (!findWindow(pid, StartWidth, StartHeight, 0.5, w)) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return -1;
            sleepMs(1);
            continue;
        }
        // The middle of the window (the empty countdown caption) and a spot near the lower
        // left corner are bare background once the window is painted.
        const int points[][2] = {{w.width / 2, w.height / 2}, {20, w.height - 20}};
        bool painted = true;
        for (const auto& p : points) {
            // Read from the root, so the pixel is what the screen shows there. For a 400 by 300
            // window at (10, 10) the points are (210, 160) and (30, 290).
            XImage* img = XGetImage(x, root, w.x + p[0], w.y + p[1], 1, 1, AllPlanes, ZPixmap);
            if (!img) {
                painted = false;
                break;
            }
            // The mask keeps the 24 colour bits of the pixel. One point of another colour is
            // enough to make `painted` false.
            painted = painted && (XGetPixel(img, 0, 0) & 0xFFFFFF) == StartBack;
            XDestroyImage(img);
        }
        if (painted)
            return (nowNs() - startNs) / 1e6;
        sleepMs(1);
    }
    return -1;
}

std::vector<StartupFigures> Desktop::startup(const std::vector<std::string>& programs, int starts) {
    std::vector<StartupFigures> out(programs.size());
    if (!ok()) {
        for (StartupFigures& f : out)
            f.error = m_error;
        return out;
    }
    for (int i = 0; i < starts; ++i) {
        // With three programs, round 0 runs 0, 1, 2 and round 1 runs 2, 1, 0.
        for (std::size_t k = 0; k < programs.size(); ++k) {
            // Every other round the other way round: the first start after a pause is not
            // always the same program's.
            const std::size_t p = i % 2 == 0 ? k : programs.size() - 1 - k;
            // A program that failed once is not started again; the times it had before that stay
            // in its list.
            if (!out[p].error.empty())
                continue;
            // Taken before spawn, so fork and exec count towards the start-up time.
            const long long start = nowNs();
            const int pid = spawn({programs[p]});
            const double ms = waitForPaint(pid, start);
            stop(pid);
            if (ms < 0)
                out[p].error = "the window of " + programs[p] + " was not painted";
            else
                out[p].ms.push_back(ms);
            sleepMs(300);
        }
    }
    return out;
}

IdleFigures Desktop::idle(const std::string& program, double seconds) {
    IdleFigures out;
    if (!ok()) {
        out.error = m_error;
        return out;
    }
    const int pid = spawn({program});
    // Here the time only sets the limit for the wait; the result is tested for failure and
    // dropped.
    if (waitForPaint(pid, nowNs()) < 0) {
        stop(pid);
        out.error = "the window of " + program + " was not painted";
        return out;
    }
    sleepMs(2000); // start-up work is over
    double sched0, sched1;
    long long wake0, wake1;
    // The counters are running totals since the process began, so the figures are differences of
    // two readings: 1.20 s and then 1.25 s make 0.05 s for the sample.
    const double cpu0 = cpuSeconds(pid);
    schedTotals(pid, sched0, wake0);
    const long long t0 = nowNs();
    sleepMs(seconds * 1000);
    const double cpu1 = cpuSeconds(pid);
    schedTotals(pid, sched1, wake1);
    out.schedSeconds = sched1 - sched0;
    out.wakeups = wake1 - wake0;
    // The measured length, not the one asked for, since the sleep can overrun.
    out.seconds = (nowNs() - t0) / 1e9;
    out.cpuSeconds = cpu1 - cpu0;
    out.rssMb = statusMb(pid, "VmRSS:");
    out.hwmMb = statusMb(pid, "VmHWM:");
    stop(pid);
    if (cpu0 < 0 || cpu1 < 0)
        out.error = "the program ended during the sample";
    return out;
}
