// Timing and cost of Лампомер 1: when the lamps light against their ideal schedule (precise
// and coarse timers, with and without load), the idle cost and the start-up of the real
// program. Prints one table. Usage: bench_timing [--quick | --smoke] [--program PATH]
// (--only COLUMN or --only desktop: that part alone; --dump: every lamp's signed error)

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "desktop.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "silent.h"
#include "window/form.h"
#include "window/lamp.h"

namespace {

long long nowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// What one run looked like from outside the window, in CLOCK_MONOTONIC ns.
struct RunRecord {
    int intervalMs = 0;
    long long start = -1;         // presentation start: the tick that clears the countdown
    std::vector<long long> onset; // a target lamp's colour has turned lit
    std::vector<long long> paint; // that lamp's next paint event
    long long end = -1;           // the panel is back
    int keys = 0;                 // key presses delivered to the window
    double cpuSeconds = 0;        // of the GUI thread, ПУСК to the panel's return
};

// CPU time of the calling thread, in seconds.
double threadCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Looks at the window after every event it is sent: the product is not touched. A lamp's
// colour, the countdown caption and the panel's flag are read when the event that changed
// them has been handled.
class Observer {
public:
    explicit Observer(Form1& form) : m_form(form) { sync(); }

    void sync() {
        for (int i = 0; i < 8; ++i)
            m_lit[i] = m_form.Shape1[i]->fillColor() == LitColor;
        m_caption = m_form.Label1->text();
        m_panelHidden = m_form.Frame1->isHidden();
    }

    void before(QObject* receiver, QEvent* event, long long t) {
        if (!rec)
            return;
        if (event->type() == QEvent::Paint && m_waitingPaint >= 0 &&
            receiver == m_form.Shape1[m_waitingPaint]) {
            rec->paint.push_back(t);
            m_waitingPaint = -1;
        } else if (event->type() == QEvent::KeyPress && receiver == m_form.windowHandle()) {
            ++rec->keys;
        }
    }

    void after(long long begin, long long end) {
        if (!rec)
            return;
        const QString caption = m_form.Label1->text();
        if (caption.isEmpty() && m_caption == QStringLiteral("СТАРТ") && rec->start < 0) {
            rec->start = begin;
            rec->intervalMs = m_form.Timer8.interval();
        }
        m_caption = caption;
        for (int i = 0; i < 8; ++i) {
            const bool lit = m_form.Shape1[i]->fillColor() == LitColor;
            if (lit && !m_lit[i] && rec->start >= 0 && rec->end < 0) {
                rec->onset.push_back(end);
                if (m_waitingPaint >= 0)
                    rec->paint.push_back(-1); // never painted while lit
                m_waitingPaint = i;
                if (onLamp)
                    onLamp(int(rec->onset.size()));
            }
            m_lit[i] = lit;
        }
        const bool hidden = m_form.Frame1->isHidden();
        if (m_panelHidden && !hidden && rec->start >= 0 && rec->end < 0) {
            rec->end = end;
            if (onEnd)
                onEnd();
        }
        m_panelHidden = hidden;
    }

    RunRecord* rec = nullptr;
    std::function<void()> onEnd;
    std::function<void(int)> onLamp;

private:
    Form1& m_form;
    bool m_lit[8] = {};
    QString m_caption;
    bool m_panelHidden = false;
    int m_waitingPaint = -1;
};

class BenchApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const long long begin = nowNs();
        if (observer)
            observer->before(receiver, event, begin);
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (observer && m_depth == 0)
            observer->after(begin, nowNs());
        return result;
    }
    Observer* observer = nullptr;

private:
    int m_depth = 0;
};

void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Key presses, each with its release, posted to the window from a thread at `perSecond`,
// cycling through the eight response keys.
class KeyStorm {
public:
    KeyStorm(QWindow* window, int perSecond)
        : m_window(window), m_periodNs(1000000000LL / perSecond) {
        // Made here, in the GUI thread, before any event that names it is made in the other.
        QInputDevice::primaryKeyboard();
        m_thread = std::thread([this] { run(); });
    }
    ~KeyStorm() {
        m_stop = true;
        m_thread.join();
    }

private:
    void run() {
        static const int keys[] = {Qt::Key_8,   Qt::Key_P,     Qt::Key_J,     Qt::Key_T,
                                   Qt::Key_Alt, Qt::Key_Space, Qt::Key_Shift, Qt::Key_Tab};
        timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (unsigned i = 0; !m_stop; ++i) {
            const int key = keys[i % 8];
            QCoreApplication::postEvent(m_window,
                                        new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
            QCoreApplication::postEvent(m_window,
                                        new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
            next.tv_nsec += m_periodNs;
            while (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }

    QWindow* m_window;
    long long m_periodNs;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Two busy-looping children, each pinned to one of the given CPUs, for as long as it lives.
class BusyCores {
public:
    explicit BusyCores(const std::vector<int>& cpus) {
        for (int cpu : cpus) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                sched_setaffinity(0, sizeof set, &set);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyCores() {
        for (pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_pids;
};

// The two CPUs the loaded runs share with the busy children: on a machine with more, the
// load would otherwise find idle cores and load nothing.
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

void setAffinity(const cpu_set_t& set) {
    sched_setaffinity(0, sizeof set, &set);
}

struct Column {
    const char* name;
    Qt::TimerType type;
    bool load; // key presses and busy cores
    std::vector<RunRecord> runs;
    bool keysOnly = false; // key presses alone
};

enum class Mode { Full, Quick, Smoke };

// One run at the interval now set, from ПУСК to the panel's return; with `abortAfter` > 0,
// Escape after that many lamps.
RunRecord runOnce(BenchApp& app, Form1& form, bool keys, int abortAfter) {
    RunRecord rec;
    Observer observer(form);
    observer.rec = &rec;
    QEventLoop loop;
    observer.onEnd = [&loop] { loop.quit(); };
    if (abortAfter > 0) {
        observer.onLamp = [&form, abortAfter](int n) {
            if (n == abortAfter)
                QCoreApplication::postEvent(
                    form.windowHandle(),
                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        };
    }
    app.observer = &observer;
    std::unique_ptr<KeyStorm> storm;
    if (keys)
        storm = std::make_unique<KeyStorm>(form.windowHandle(), 1000);
    const double cpu0 = threadCpuSeconds();
    form.Command2->click();
    observer.sync();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(5000 + 52 * 1200 + 10000);
    loop.exec();
    rec.cpuSeconds = threadCpuSeconds() - cpu0;
    storm.reset();
    app.observer = nullptr;
    return rec;
}

void runColumn(BenchApp& app, Column& column, Mode mode) {
    QtClock clock(column.type);
    SystemRandom random;
    SilentBeeper beeper;
    SilentPlayer player;
    NoTaskBar taskBar;
    StayingHost host;
    NoKeyboard keyboard;
    Form1 form(layout4x3(), {clock, random, beeper, player, taskBar, host, keyboard});
    form.show();
    pump(500);

    cpu_set_t saved;
    sched_getaffinity(0, sizeof saved, &saved);
    std::unique_ptr<BusyCores> busy;
    if (column.load) {
        const std::vector<int> cpus = twoCpus();
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : cpus)
            CPU_SET(cpu, &set);
        setAffinity(set);
        busy = std::make_unique<BusyCores>(cpus);
    }

    const bool keys = column.load || column.keysOnly;
    const bool slow = mode == Mode::Full;
    if (slow) {
        column.runs.push_back(runOnce(app, form, keys, 0)); // "0,8"
        pump(300);
    }
    for (int i = 0; i < 8; ++i)
        form.Command3->click(); // "-" eight times: "0,4"
    column.runs.push_back(runOnce(app, form, keys, mode == Mode::Smoke ? 3 : 0));

    busy.reset();
    setAffinity(saved);
    pump(200);
}

double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    // Nearest rank.
    const size_t rank = size_t(std::ceil(q * double(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

double median(std::vector<double> v) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct ColumnFigures {
    std::vector<double> onsetErr; // |onset - (start + k I)|, ms
    std::vector<double> paintLag; // paint - onset, ms
    std::vector<double> endErr;   // end - (start + 51 I), ms, one per run
    int lamps = 0, expectedLamps = 0;
    double keysPerSecond = 0;
    double guiCpuPercent = NAN;
    bool complete = true;
};

// Every lamp's signed error, for a closer look (--dump).
void dump(const Column& c) {
    for (const RunRecord& r : c.runs) {
        std::fprintf(stderr, "%s, interval %d ms:", c.name, r.intervalMs);
        for (size_t k = 0; k < r.onset.size(); ++k)
            std::fprintf(stderr, " %+.2f",
                         (r.onset[k] - r.start) / 1e6 - double(k + 1) * r.intervalMs);
        if (r.start >= 0 && r.end >= 0)
            std::fprintf(stderr, " | GUI thread CPU %.1f %%",
                         r.cpuSeconds / ((r.end - r.start) / 1e9 + 5) * 100);
        std::fprintf(stderr, "\n");
    }
}

ColumnFigures figures(const Column& c, int lampsPerRun) {
    ColumnFigures f;
    long long keyTime = 0;
    int keys = 0;
    for (const RunRecord& r : c.runs) {
        f.expectedLamps += lampsPerRun;
        f.lamps += int(r.onset.size());
        if (r.start < 0 || r.end < 0 || int(r.onset.size()) != lampsPerRun)
            f.complete = false;
        if (r.start < 0)
            continue;
        const double i = r.intervalMs;
        for (size_t k = 0; k < r.onset.size(); ++k) {
            f.onsetErr.push_back(std::abs((r.onset[k] - r.start) / 1e6 - double(k + 1) * i));
            if (k < r.paint.size() && r.paint[k] >= 0)
                f.paintLag.push_back((r.paint[k] - r.onset[k]) / 1e6);
        }
        if (r.end >= 0 && lampsPerRun == 50) {
            f.endErr.push_back((r.end - r.start) / 1e6 - 51 * i);
            keyTime += r.end - r.start + 5000000000LL;
        }
        keys += r.keys;
    }
    if (keyTime > 0) {
        f.keysPerSecond = keys / (keyTime / 1e9);
        double cpu = 0;
        for (const RunRecord& r : c.runs)
            cpu += r.cpuSeconds;
        f.guiCpuPercent = cpu / (keyTime / 1e9) * 100;
    }
    return f;
}

std::string fmt(double v, int decimals = 2) {
    if (std::isnan(v))
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string joined(const std::vector<double>& v, bool sign) {
    std::string out;
    for (double x : v) {
        if (!out.empty())
            out += " / ";
        char buf[32];
        std::snprintf(buf, sizeof buf, sign ? "%+.2f" : "%.2f", x);
        out += buf;
    }
    return out.empty() ? "-" : out;
}

double maxAbs(const std::vector<double>& v) {
    double m = NAN;
    for (double x : v)
        m = std::isnan(m) ? std::abs(x) : std::max(m, std::abs(x));
    return m;
}

void printRow(const std::string& name, const std::vector<std::string>& cells,
              const std::string& goal) {
    std::printf("| %-34s |", name.c_str());
    for (const std::string& c : cells)
        std::printf(" %15s |", c.c_str());
    std::printf(" %-22s |\n", goal.c_str());
}

std::string programPath(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--program")
            return argv[i + 1];
    }
    return (QCoreApplication::applicationDirPath() + QStringLiteral("/Лампомер 1(3-4)"))
        .toStdString();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Mode mode = Mode::Full;
    bool dumpLamps = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            mode = Mode::Quick;
        else if (a == "--smoke")
            mode = Mode::Smoke;
        else if (a == "--dump")
            dumpLamps = true;
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--help" || a == "-h") {
            std::printf(
                "usage: %s [--quick | --smoke] [--only COLUMN|desktop] [--dump] [--program PATH]\n",
                argv[0]);
            return 0;
        }
    }
    BenchApp app(argc, argv);
    const std::string program = programPath(argc, argv);

    std::vector<Column> columns = {{"precise", Qt::PreciseTimer, false, {}},
                                   {"coarse", Qt::CoarseTimer, false, {}},
                                   {"precise+load", Qt::PreciseTimer, true, {}},
                                   {"coarse+load", Qt::CoarseTimer, true, {}}};
    if (mode == Mode::Smoke) {
        // Only that it all still runs: a short aborted run under key load.
        Column smoke{"smoke", Qt::PreciseTimer, false, {}, true};
        runColumn(app, smoke, mode);
        const RunRecord& r = smoke.runs.front();
        std::printf("smoke: %zu lamps, presentation %s, panel %s\n", r.onset.size(),
                    r.start >= 0 ? "started" : "did not start", r.end >= 0 ? "back" : "not back");
        return r.start >= 0 && r.end >= 0 ? 0 : 1;
    }

    const std::vector<int> cpus = twoCpus();
    std::fprintf(stderr, "timing runs: %s (4 columns x %s)...\n",
                 mode == Mode::Full ? "about 5 minutes" : "about 2 minutes",
                 mode == Mode::Full ? "0,8 + 0,4" : "0,4");
    for (Column& c : columns) {
        if (!only.empty() && only != c.name)
            continue; // "desktop": start-up and idle alone
        std::fprintf(stderr, "  %s\n", c.name);
        runColumn(app, c, mode);
        if (dumpLamps)
            dump(c);
    }
    if (!only.empty() && only != "desktop")
        return 0;

    const int starts = mode == Mode::Full ? 5 : 3;
    const double idleSeconds = mode == Mode::Full ? 30 : 10;
    std::fprintf(stderr, "start-up x%d and %.0f s idle of %s under Xvfb...\n", starts, idleSeconds,
                 program.c_str());
    StartupFigures startup;
    IdleFigures idle;
    {
        Desktop desktop;
        startup = desktop.startup(program, starts);
        idle = desktop.idle(program, idleSeconds);
    }

    std::vector<ColumnFigures> f;
    for (const Column& c : columns)
        f.push_back(figures(c, 50));

    char loadAvg[64] = "?";
    if (FILE* l = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(loadAvg, sizeof loadAvg, l))
            loadAvg[0] = 0;
        std::fclose(l);
        loadAvg[std::strcspn(loadAvg, "\n")] = 0;
    }
    std::printf("\nЛампомер 1 timing (%s; %ld CPUs online; load average before the table: %s)\n",
                mode == Mode::Full ? "runs at 0,8 and 0,4" : "quick: one run at 0,4",
                sysconf(_SC_NPROCESSORS_ONLN), loadAvg);
    std::printf("load = 1000 key presses/s + 2 busy processes, all on CPUs %d,%d\n\n",
                cpus.empty() ? -1 : cpus[0], cpus.size() > 1 ? cpus[1] : -1);

    std::vector<std::string> header;
    for (const Column& c : columns)
        header.push_back(c.name);
    printRow("figure (ms unless said)", header, "goal");
    std::printf("|%s|", std::string(36, '-').c_str());
    for (size_t i = 0; i < columns.size(); ++i)
        std::printf("%s|", std::string(17, '-').c_str());
    std::printf("%s|\n", std::string(24, '-').c_str());

    auto row = [&](const std::string& name,
                   const std::function<std::string(const ColumnFigures&)>& cell,
                   const std::string& goal) {
        std::vector<std::string> cells;
        for (const ColumnFigures& x : f)
            cells.push_back(cell(x));
        printRow(name, cells, goal);
    };
    row(
        "lamps seen",
        [](const ColumnFigures& x) {
            return std::to_string(x.lamps) + "/" + std::to_string(x.expectedLamps);
        },
        "all");
    row(
        "lamp onset |error| median",
        [](const ColumnFigures& x) { return fmt(median(x.onsetErr), 3); }, "");
    row(
        "lamp onset |error| p99",
        [](const ColumnFigures& x) { return fmt(quantile(x.onsetErr, 0.99), 3); },
        "<= 1 (load: <= 2)");
    row(
        "lamp onset |error| max", [](const ColumnFigures& x) { return fmt(maxAbs(x.onsetErr), 3); },
        "<= 2 (no load)");
    row(
        mode == Mode::Full ? "end of run error 0,8 / 0,4" : "end of run error 0,4",
        [](const ColumnFigures& x) { return joined(x.endErr, true); }, "|e| <= 1");
    row(
        "lamp painted after colour, median",
        [](const ColumnFigures& x) { return fmt(median(x.paintLag), 2); }, "");
    row(
        "lamp painted after colour, max",
        [](const ColumnFigures& x) { return fmt(maxAbs(x.paintLag), 2); }, "");
    row(
        "key presses delivered per s",
        [](const ColumnFigures& x) {
            return x.keysPerSecond > 0 ? fmt(x.keysPerSecond, 0) : std::string("-");
        },
        "1000 (load)");
    row(
        "GUI thread CPU during runs, %",
        [](const ColumnFigures& x) { return fmt(x.guiCpuPercent, 1); }, "");

    auto single = [&](const std::string& name, const std::string& value, const std::string& goal) {
        std::vector<std::string> cells(columns.size(), "");
        cells[0] = value;
        printRow(name, cells, goal);
    };
    if (!startup.error.empty()) {
        single("start-up to first paint", "n/a", "<= 300");
        std::printf("  start-up: %s\n", startup.error.c_str());
    } else {
        std::vector<double> ms = startup.ms;
        single("start-up to first paint, median", fmt(median(ms), 0), "<= 300");
        std::sort(ms.begin(), ms.end());
        single("start-up, min-max of " + std::to_string(ms.size()),
               fmt(ms.front(), 0) + "-" + fmt(ms.back(), 0), "");
    }
    if (!idle.error.empty()) {
        single("idle CPU", "n/a", "<= 0.3 % of a core");
        std::printf("  idle: %s\n", idle.error.c_str());
    } else {
        single("idle CPU, ms per minute", fmt(idle.cpuSeconds * 60 / idle.seconds * 1000, 0),
               "<= 180");
        single("idle CPU, % of one core", fmt(idle.cpuSeconds / idle.seconds * 100, 3), "<= 0.3");
        single("idle CPU, % (schedstat, ns)", fmt(idle.schedSeconds / idle.seconds * 100, 3),
               "<= 0.3");
        single("idle wake-ups per s", fmt(double(idle.wakeups) / idle.seconds, 0), "");
        single("resident memory VmRSS, MB", fmt(idle.rssMb, 1), "<= 80");
        single("peak resident VmHWM, MB", fmt(idle.hwmMb, 1), "");
    }
    std::printf("\nidle sample: %.1f s, from /proc/PID/stat (utime+stime) after 2 s of settling; "
                "start-up: fork to the window painted (%d starts)\n",
                idle.seconds, int(startup.ms.size()));
    for (const ColumnFigures& x : f) {
        if (!x.complete)
            std::printf("note: a run did not complete as expected (lamps %d/%d)\n", x.lamps,
                        x.expectedLamps);
    }
    return 0;
}
