/*
 * Puts load on the machine while timings are taken: forked children that spin on chosen CPUs, and
 * key presses delivered at a fixed rate from a separate thread. KeyStorm::run keeps the pace and
 * calls the function handed to start, which posts Qt events to a window or sends fake keys through
 * XTest. Each kind starts the thread at the end of its constructor and must stop it in its own
 * destructor, before the members that its press uses go away.
 */
#include "load.h"

#include <algorithm>
#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// X.h's event names would hide QEvent's.
#undef KeyPress
#undef KeyRelease

// Takes the lowest-numbered CPUs that this process may use, and returns fewer than two where it is
// allowed fewer.
std::vector<int> twoCpus() {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> out;
    for (int i = 0; i < CPU_SETSIZE && out.size() < 2; ++i) {
        if (CPU_ISSET(i, &set))
            out.push_back(i);
    }
    return out;
}

std::vector<int> otherCpus(const std::vector<int>& taken) {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> out;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &set) && std::find(taken.begin(), taken.end(), i) == taken.end())
            out.push_back(i);
    }
    return out;
}

cpu_set_t cpuSet(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    return set;
}

BusyCores::BusyCores(const std::vector<int>& cpus) {
    for (int cpu : cpus) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Nothing that allocates: another thread may have held the heap's lock at the fork.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set);
            // volatile makes every store count, so the compiler cannot reduce the loop to nothing.
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0)
            m_pids.push_back(pid);
    }
}

BusyCores::~BusyCores() {
    for (pid_t pid : m_pids) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void allowXlibThreads() {
    XInitThreads();
}

// The thread has to be joined by now: destroying a joinable std::thread ends the program. That is
// why the derived destructors call stop().
KeyStorm::~KeyStorm() = default;

void KeyStorm::stop() {
    m_stop = true;
    // A storm that never started, or was stopped before, has nothing to join. Otherwise this can
    // wait for about one period, until run looks at the flag again.
    if (m_thread.joinable())
        m_thread.join();
}

void KeyStorm::run() {
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (unsigned i = 0; !m_stop; ++i) {
        m_press(i);
        // The period is added to the last deadline, not to the current time, so delays do not add
        // up. At 25 a second it is 40000000 ns: 980000000 becomes 1020000000, which the loop
        // carries into one second and 20000000 ns.
        next.tv_nsec += m_periodNs;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}

PostedKeyStorm::PostedKeyStorm(QWindow* window, int perSecond)
    : KeyStorm(perSecond), m_window(window) {
    // Made here, in the GUI thread, before any event that names it is made in the other.
    QInputDevice::primaryKeyboard();
    start([this](unsigned i) { press(i); });
}

void PostedKeyStorm::press(unsigned i) {
    static const int keys[] = {Qt::Key_8,   Qt::Key_P,     Qt::Key_J,     Qt::Key_T,
                               Qt::Key_Alt, Qt::Key_Space, Qt::Key_Shift, Qt::Key_Tab};
    const int key = keys[i % 8];
    // postEvent may be called from any thread and takes ownership of the event; delivery happens
    // in the window's own thread.
    QCoreApplication::postEvent(m_window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(m_window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

XKeyStorm::XKeyStorm(const char* display, const std::vector<unsigned>& keycodes, int perSecond)
    : KeyStorm(perSecond), m_keycodes(keycodes) {
    m_x = XOpenDisplay(display);
    // With no keycodes the thread is not started, as press would divide by zero in its modulo.
    if (m_x && !keycodes.empty())
        start([this](unsigned i) { press(i); });
}

XKeyStorm::~XKeyStorm() {
    // The thread uses the connection, so it must end before the connection is closed.
    stop();
    if (m_x)
        XCloseDisplay(static_cast<Display*>(m_x));
}

void XKeyStorm::press(unsigned i) {
    Display* x = static_cast<Display*>(m_x);
    const unsigned code = m_keycodes[i % m_keycodes.size()];
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    // Without the flush the two requests could sit in Xlib's buffer instead of going out on time.
    XFlush(x);
}
