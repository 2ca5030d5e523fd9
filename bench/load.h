#pragma once

// The load the timing runs are measured under: busy processes on the CPUs the program shares
// with them, and a storm of key presses.

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <sched.h>

class QWindow;

// The two CPUs the loaded runs share with the busy children: on a machine with more, the
// load would otherwise find idle cores and load nothing.
std::vector<int> twoCpus();
// The CPUs the benchmark may use that are not in `taken`.
std::vector<int> otherCpus(const std::vector<int>& taken);
cpu_set_t cpuSet(const std::vector<int>& cpus);

// Before any other Xlib call: the key storm, the clicks and the window search use Xlib from
// threads of their own at once.
void allowXlibThreads();

// Busy-looping children, one pinned to each of the given CPUs, for as long as it lives.
class BusyCores {
public:
    explicit BusyCores(const std::vector<int>& cpus);
    ~BusyCores();

private:
    std::vector<int> m_pids;
};

// Key presses at `perSecond`, each with its release, from a thread of their own for as long
// as it lives. The base class keeps the pace; the kinds below deliver.
class KeyStorm {
public:
    virtual ~KeyStorm();

protected:
    explicit KeyStorm(int perSecond) : m_periodNs(1000000000LL / perSecond) {}
    // `press` presses and releases key number i (of any count the kind cycles through). It is
    // called directly, not as a virtual function: a destructor rewrites the object's virtual
    // table pointer before it can stop the thread.
    void start(std::function<void(unsigned)> press) {
        m_press = std::move(press);
        m_thread = std::thread([this] { run(); });
    }
    void stop();

private:
    void run();
    long long m_periodNs;
    std::function<void(unsigned)> m_press;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Posted to a window of this process, where the key preview sees them as real keys: the
// eight response keys in turn.
class PostedKeyStorm : public KeyStorm {
public:
    PostedKeyStorm(QWindow* window, int perSecond);
    ~PostedKeyStorm() override { stop(); }

private:
    void press(unsigned i);
    QWindow* m_window;
};

// Through XTest on an X display, to whichever window has the focus there.
class XKeyStorm : public KeyStorm {
public:
    XKeyStorm(const char* display, const std::vector<unsigned>& keycodes, int perSecond);
    ~XKeyStorm() override;
    bool ok() const { return m_x != nullptr; }

private:
    void press(unsigned i);
    void* m_x = nullptr; // Display*
    std::vector<unsigned> m_keycodes;
};
