// Timing and cost of Лампомер 1. Prints two tables:
// - offscreen: when the lamps light against their ideal schedule inside the process
//   (precise and coarse timers, with and without load, with and without the raised
//   priority), then the start-up, idle cost and memory of the real program under Xvfb;
// - on screen: the real program and its peers (peers/: Qt coarse and precise timers,
//   tkinter, GTK) under Xvfb, their lamps read from the X server, quiet and under load,
//   and the peers' figures as ratios to this program's.
// Usage: bench_timing [--quick | --smoke] [--only PART] [--dump] [--program PATH]

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "desktop.h"
#include "load.h"
#include "observer.h"
#include "platform/linux/priority.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "scenes.h"
#include "screen.h"
#include "silent.h"
#include "stats.h"
#include "window/form.h"
#include "window/lamp.h"

namespace {

// One column of the offscreen table: what to vary and, once runColumn has been through it, what
// came of it. The columns are built as positional aggregates in main and runSmoke, so a new field
// in the middle would shift their values. With load the keys come as well, so keysOnly matters
// just when load is false: it gives the key presses without the busy processes and without pinning
// to two CPUs.
struct Column {
    const char* name;
    Qt::TimerType type;
    bool load;             // key presses and busy cores
    bool raised = true;    // the program's own priority seam; else never raised
    bool keysOnly = false; // key presses alone
    std::vector<RunRecord> runs;
};

// Full makes two offscreen runs per column (0,8 and 0,4), 9 starts, 30 s of idling and two rounds
// on screen. Quick keeps the 0,4 run, 3 starts, 10 s and one round. Smoke leaves main early
// through runSmoke and prints no tables.
enum class Mode { Full, Quick, Smoke };

// One run at the interval now set, from ПУСК to the panel's return; with `abortAfter` > 0,
// Escape after that many lamps.
RunRecord runOnce(BenchApp& app, Form1& form, bool keys, int abortAfter) {
    // The observer fills this record through a pointer while the loop below runs, so the record
    // has to outlive the observer's work; it is returned after the application has let go of the
    // observer.
    RunRecord rec;
    Observer observer(form);
    observer.rec = &rec;
    QEventLoop loop;
    observer.onEnd = [&loop] { loop.quit(); };
    if (abortAfter > 0) {
        observer.onLamp = [&form, abortAfter](int n) {
            // Posted rather than sent, so that Escape arrives from the event loop like a real key
            // and not in the middle of the lamp's own handling. The test for equality posts it
            // once, and the event queue takes ownership of the event.
            if (n == abortAfter)
                QCoreApplication::postEvent(
                    form.windowHandle(),
                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        };
    }
    app.observer = &observer;
    std::unique_ptr<PostedKeyStorm> storm;
    if (keys)
        storm = std::make_unique<PostedKeyStorm>(form.windowHandle(), 1000);
    // CPU time of the calling thread, which is the GUI thread. The span measured starts before the
    // click and so takes in the countdown; that is why dump and figures add CountdownNs to the
    // presentation's length when they turn it into a percentage.
    const double cpu0 = threadCpuSeconds();
    form.Command2->click();
    observer.sync();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The way out if the end is never seen. Beyond the countdown it allows 52 * 1200 + 10000 =
    // 72400 ms, while a run at 800 ms needs 51 * 800 = 40800 ms. After a timeout the record is
    // returned as far as it was filled, and figures marks the column incomplete if the end or some
    // lamps are lacking.
    guard.start(int(CountdownNs / 1000000) + 52 * 1200 + 10000);
    loop.exec();
    rec.cpuSeconds = threadCpuSeconds() - cpu0;
    // The key storm goes first, while the window it posts to still exists. Then the application's
    // pointer is cleared, because the observer is a local and dies on return.
    storm.reset();
    app.observer = nullptr;
    return rec;
}

void runColumn(BenchApp& app, Column& column, Mode mode) {
    // These are declared before the form so that they are destroyed after it; the form is handed
    // them at construction and uses them during the runs.
    QtClock clock(column.type);
    SystemRandom random;
    SilentBeeper beeper;
    SilentPlayer player;
    NoTaskBar taskBar;
    StayingHost host;
    NoKeyboard keyboard;
    NoPriority ordinary;
    LinuxPriority system;
    // The cast gives both branches the type Priority, so that the reference binds to the chosen
    // object itself. Both objects exist in each column; only the one picked here reaches the form.
    Priority& priority = column.raised ? static_cast<Priority&>(system) : ordinary;
    Form1 form(layout4x3(), {clock, random, beeper, player, taskBar, host, keyboard, priority});
    // The window is shown and given half a second of events before a run, since runOnce posts keys
    // to windowHandle(), which is null until the native window exists.
    form.show();
    pump(500);

    // Pid 0 means the calling thread. Under load the GUI thread is confined to the same two CPUs
    // as the busy processes, so that it has to compete with them; on a machine with more cores it
    // would otherwise just move to a free one.
    cpu_set_t saved;
    sched_getaffinity(0, sizeof saved, &saved);
    std::unique_ptr<BusyCores> busy;
    if (column.load) {
        const std::vector<int> cpus = twoCpus();
        const cpu_set_t set = cpuSet(cpus);
        sched_setaffinity(0, sizeof set, &set);
        busy = std::make_unique<BusyCores>(cpus);
    }

    const bool keys = column.load || column.keysOnly;
    // The 0,8 run has to come first: it uses the interval the new form starts with, and the clicks
    // below change it for good.
    if (mode == Mode::Full) {
        column.runs.push_back(runOnce(app, form, keys, 0)); // "0,8"
        pump(300);
    }
    // Eight steps from 0,8 to 0,4 make 0,05 s a click. In smoke mode the run that follows is cut
    // short by Escape after the third lamp.
    for (int i = 0; i < 8; ++i)
        form.Command3->click(); // "-" eight times: "0,4"
    column.runs.push_back(runOnce(app, form, keys, mode == Mode::Smoke ? 3 : 0));

    // The load ends before the thread gets its old CPUs back, and the short pump lets remaining
    // events drain while the form is still alive.
    busy.reset();
    sched_setaffinity(0, sizeof saved, &saved);
    pump(200);
}

// What the table shows of one column, pooled over its runs. Two defaults mean "not measured": a
// key rate of 0 and a CPU share of NAN both print as a dash.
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
        // Signed, unlike the table: plus is late, minus early. The lamp at index k is due k + 1
        // intervals after the start, because the first one lights after a full interval.
        for (size_t k = 0; k < r.onset.size(); ++k)
            std::fprintf(stderr, " %+.2f",
                         (r.onset[k] - r.start) / 1e6 - double(k + 1) * r.intervalMs);
        if (r.start >= 0 && r.end >= 0)
            std::fprintf(stderr, " | GUI thread CPU %.1f %%",
                         r.cpuSeconds / ((r.end - r.start + CountdownNs) / 1e9) * 100);
        std::fprintf(stderr, "\n");
    }
}

// Turns the raw nanosecond times into errors in ms against the ideal schedule. That schedule is
// counted from the start of the run and not from the previous lamp, so drift adds up and shows. At
// 400 ms, a third lamp seen 1200.7 ms after the start gives |1200.7 - 3 * 400| = 0.7.
ColumnFigures figures(const Column& c, int lampsPerRun) {
    ColumnFigures f;
    long long keyTime = 0;
    int keys = 0;
    for (const RunRecord& r : c.runs) {
        // Counted before the checks below, so a run that never started still shows up as missing
        // lamps, for example 50/100.
        f.expectedLamps += lampsPerRun;
        f.lamps += int(r.onset.size());
        if (r.start < 0 || r.end < 0 || int(r.onset.size()) != lampsPerRun)
            f.complete = false;
        // Without a start there is no origin to measure from, and such a run adds no errors, keys
        // or key time.
        if (r.start < 0)
            continue;
        const double i = r.intervalMs;
        for (size_t k = 0; k < r.onset.size(); ++k) {
            f.onsetErr.push_back(std::abs((r.onset[k] - r.start) / 1e6 - double(k + 1) * i));
            // A lamp may have been seen lit without a paint recorded for it. It then counts for
            // the onset error but not for the paint lag.
            if (k < r.paint.size() && r.paint[k] >= 0)
                f.paintLag.push_back((r.paint[k] - r.onset[k]) / 1e6);
        }
        // Lamp 50 is due at 50 intervals and the end one interval later, hence 51: at 400 ms the
        // ideal end is 20400 ms after the start. The check on 50 keeps this to full-length runs,
        // to which the 51 applies.
        if (r.end >= 0 && lampsPerRun == 50) {
            f.endErr.push_back((r.end - r.start) / 1e6 - 51 * i);
            // The keys and the CPU clock are both running during the countdown, so it belongs in
            // the time they are divided by.
            keyTime += r.end - r.start + CountdownNs;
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

// NAN stands for a figure that could not be had and is printed as a dash, so callers can pass it
// on without checking.
std::string fmt(double v, int decimals = 2) {
    if (std::isnan(v))
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// One value per run in the order of the runs, such as "+0.31 / -0.12". In the full mode's
// end-of-run row that order is what tells 0,8 from 0,4. No values give a dash.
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

// The widths 34, 17 and 22 are minimum widths: a longer text is not cut but pushes its row out of
// line. printOffscreenTable draws its rule from the same widths plus the two spaces around each
// cell, so they have to change together.
void printRow(const std::string& name, const std::vector<std::string>& cells,
              const std::string& goal) {
    std::printf("| %-34s |", name.c_str());
    for (const std::string& c : cells)
        std::printf(" %17s |", c.c_str());
    std::printf(" %-22s |\n", goal.c_str());
}

// The on-screen figures of one cell: one program, quiet or loaded.
struct ScreenFigures {
    std::vector<double> onsetErr; // |onset - (start + k I)|, ms
    std::vector<double> lampsOut; // signed, against start + (N + 1) I, one per run
    std::vector<double> panelBack;
    std::vector<double> gapsUs; // between samples
    // The latest error of the cell's runs. A later good run does not clear it, so a note under the
    // tables may belong to a cell that also has figures.
    std::string error;
    double onsetMedian() const { return median(onsetErr); }
    double onsetP99() const { return quantile(onsetErr, 0.99); }
    double onsetMax() const { return maxAbs(onsetErr); }
    // The end of the run as every program shows it: its lamps out. This program's panel
    // comes back after that and is reported beside it.
    double end() const { return maxAbs(lampsOut); }
};

// Adds one run to its cell. Sampling gaps are taken even from a failed run, since they describe
// the pixel reader and not the program under test. A run with an error adds nothing else; one with
// the wrong number of onsets is noted and its times still go in.
void addRun(ScreenFigures& f, const ScreenRun& r, int onsets) {
    f.gapsUs.insert(f.gapsUs.end(), r.sampleGapsUs.begin(), r.sampleGapsUs.end());
    if (!r.error.empty()) {
        f.error = r.error;
        return;
    }
    if (int(r.onset.size()) != onsets)
        f.error = std::to_string(r.onset.size()) + " of " + std::to_string(onsets) + " onsets seen";
    for (size_t k = 0; k < r.onset.size(); ++k)
        f.onsetErr.push_back(std::abs((r.onset[k] - r.start) / 1e6 - double(k + 1) * r.intervalMs));
    // With 50 onsets at 800 ms this is 51 * 800 = 40800 ms. The two times below stay signed, and a
    // negative one means the event was not seen.
    const double ideal = double(onsets + 1) * r.intervalMs;
    if (r.lampsOut >= 0)
        f.lampsOut.push_back((r.lampsOut - r.start) / 1e6 - ideal);
    if (r.panelBack >= 0)
        f.panelBack.push_back((r.panelBack - r.start) / 1e6 - ideal);
}

std::string triple(double a, double b, double c, int decimals) {
    return fmt(a, decimals) + " / " + fmt(b, decimals) + " / " + fmt(c, decimals);
}

// How many times larger the peer's error is: 3.0 against 0.4 gives "7.5", and 12 against 0.4 gives
// "30", without a decimal from ten up. A zero of our own cannot be divided by, so it becomes "1"
// if the peer has zero too and "inf" otherwise.
std::string ratio(double peer, double ours) {
    if (std::isnan(peer) || std::isnan(ours))
        return "-";
    if (ours <= 0)
        return peer <= 0 ? "1" : "inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, peer / ours >= 10 ? "%.0f" : "%.1f", peer / ours);
    return buf;
}

// The kernel's line as it stands, less its newline, or "?" where the file cannot be opened.
std::string loadAverage() {
    char buf[64] = "?";
    if (FILE* l = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(buf, sizeof buf, l))
            buf[0] = 0;
        std::fclose(l);
        buf[std::strcspn(buf, "\n")] = 0;
    }
    return buf;
}

// The peers are looked for beside the benchmark's own executable. applicationDirPath needs the
// application object, so this and programPath are called only after main has made it.
std::string peerPath(const char* name) {
    return (QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name))
        .toStdString();
}

// Looks through the arguments by itself; readOptions ignores --program. The loop stops one short
// of the end because the option needs a value after it, and the first one found wins. Without it,
// the program next to the benchmark is used.
std::string programPath(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--program")
            return argv[i + 1];
    }
    return (QCoreApplication::applicationDirPath() + QStringLiteral("/Лампомер 1(3-4)"))
        .toStdString();
}

struct Options {
    Mode mode = Mode::Full;
    bool dumpLamps = false;
    std::string only;
};

// False after --help, which prints the usage.
bool readOptions(int argc, char** argv, Options& o) {
    // Unknown arguments are passed over without a message, which also lets --program and its path
    // through. Of --quick and --smoke the later one wins.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            o.mode = Mode::Quick;
        else if (a == "--smoke")
            o.mode = Mode::Smoke;
        else if (a == "--dump")
            o.dumpLamps = true;
        else if (a == "--only" && i + 1 < argc)
            o.only = argv[++i];
        else if (a == "--help" || a == "-h") {
            std::printf("usage: %s [--quick | --smoke] [--only "
                        "COLUMN|offscreen|desktop|screen|screen-this] "
                        "[--dump] [--program PATH]\n",
                        argv[0]);
            return false;
        }
    }
    return true;
}

// Where each part runs: the program and its load on two CPUs, the X server and the pixel
// reader each on a core of their own, away from the load.
struct Cpus {
    // An empty list or a sampler of -1 means that no CPU was left over for that part.
    std::vector<int> load;
    std::vector<int> xvfb;
    int sampler = -1;
};

// The load's CPUs are chosen first and the rest is shared out: the first spare CPU to the X
// server, the second to the pixel reader. With a single spare one the X server gets it and the
// sampler stays at -1.
Cpus placeCpus() {
    Cpus c;
    c.load = twoCpus();
    const std::vector<int> others = otherCpus(c.load);
    if (!others.empty())
        c.xvfb = {others[0]};
    if (others.size() > 1)
        c.sampler = others[1];
    return c;
}

// Only that it all still runs, with the priority path on: a short aborted run under key load
// offscreen, a start beside the bare window's, one run on screen, and each peer for two
// onsets. The exit status.
int runSmoke(BenchApp& app, const std::string& program, const Cpus& cpus) {
    bool ok = true;
    // Keys but no busy processes, and priority raised. runColumn adds exactly one run in this
    // mode, so front() below has something to return.
    Column smoke{"smoke", Qt::PreciseTimer, false, true, true, {}};
    runColumn(app, smoke, Mode::Smoke);
    const RunRecord& r = smoke.runs.front();
    std::printf("smoke offscreen: %zu lamps, presentation %s, panel %s\n", r.onset.size(),
                r.start >= 0 ? "started" : "did not start", r.end >= 0 ? "back" : "not back");
    // Each check is made before its result is joined to ok, so one failure does not stop the later
    // checks and the output shows the state of them all.
    ok = ok && r.start >= 0 && r.end >= 0;
    Desktop desktop(cpus.xvfb);
    const std::vector<StartupFigures> started =
        desktop.startup({program, peerPath("bench_bare_qt")}, 1);
    for (std::size_t i = 0; i < started.size(); ++i) {
        const StartupFigures& f = started[i];
        std::printf("smoke start-up, %s: %s\n", i == 0 ? "this program" : "bare Qt window",
                    f.error.empty() ? (fmt(f.ms.front(), 0) + " ms").c_str() : f.error.c_str());
        ok = ok && f.error.empty();
    }
    // This program sets its own number of lamps, so it is stopped after two; the peers are asked
    // for just two onsets, 100 ms apart.
    Scene ours = programScene(program);
    ours.abortAfter = 2;
    std::vector<Scene> scenes = {ours};
    for (const auto& [name, path, extra] :
         {std::tuple{"Qt QTimer coarse", "bench_peer_qt", "coarse"},
          std::tuple{"Qt QTimer precise", "bench_peer_qt", "precise"},
          std::tuple{"tkinter after()", "bench_peer_tk.py", ""},
          std::tuple{"GTK g_timeout_add", "bench_peer_gtk", ""}})
        scenes.push_back(peerScene(name, peerPath(path), extra, 2, 100));
    for (const Scene& s : scenes) {
        const ScreenRun run = runOnScreen(desktop, s, {cpus.load, false, 0, {}}, cpus.sampler, 2);
        const bool seen = run.error.empty() && run.onset.size() == 2;
        std::printf("smoke on screen, %s: %s (%zu onsets, median sample gap %s us)\n",
                    s.name.c_str(), seen ? "ok" : run.error.c_str(), run.onset.size(),
                    fmt(median(run.sampleGapsUs), 0).c_str());
        ok = ok && seen;
    }
    return ok ? 0 : 1;
}

void runOffscreen(BenchApp& app, std::vector<Column>& columns, const Options& o) {
    // Progress and dumps go to stderr, so that stdout can be redirected and hold only the tables.
    std::fprintf(stderr, "offscreen runs: %s (%zu columns x %s)...\n",
                 o.mode == Mode::Full ? "about 7 minutes" : "about 3 minutes", columns.size(),
                 o.mode == Mode::Full ? "0,8 + 0,4" : "0,4");
    for (Column& c : columns) {
        // The option may name the whole part or a single column. A column skipped here keeps an
        // empty list of runs and appears in the table with 0/0 lamps.
        if (!o.only.empty() && o.only != "offscreen" && o.only != c.name)
            continue;
        std::fprintf(stderr, "  %s\n", c.name);
        runColumn(app, c, o.mode);
        if (o.dumpLamps)
            dump(c);
    }
}

// The real program under Xvfb: its start-ups beside the bare Qt window's, and its idle cost.
struct DesktopFigures {
    StartupFigures startup, bare;
    IdleFigures idle;
};

DesktopFigures measureDesktop(Desktop& desktop, const std::string& program, Mode mode) {
    DesktopFigures d;
    const int starts = mode == Mode::Full ? 9 : 3;
    const double idleSeconds = mode == Mode::Full ? 30 : 10;
    std::fprintf(stderr, "start-up x%d and %.0f s idle of %s under Xvfb...\n", starts, idleSeconds,
                 program.c_str());
    // Results come in the order of the paths given. The two programs are started in turns, so
    // start i of one has a neighbour in start i of the other, which printDesktopRows uses to pair
    // them.
    const std::vector<StartupFigures> both =
        desktop.startup({program, peerPath("bench_bare_qt")}, starts);
    d.startup = both[0];
    d.bare = both[1];
    d.idle = desktop.idle(program, idleSeconds);
    return d;
}

void printHeading(Mode mode, const std::string& loadBefore, const Cpus& cpus) {
    std::printf("\nЛампомер 1 timing (%s; %ld CPUs online; load average at the start: %s, "
                "before the tables: %s)\n",
                mode == Mode::Full ? "full" : "quick", sysconf(_SC_NPROCESSORS_ONLN),
                loadBefore.c_str(), loadAverage().c_str());
    std::printf("load = 1000 key presses/s + 2 busy processes, all on CPUs %d,%d; raised = the "
                "program's priority seam\n\n",
                cpus.load.empty() ? -1 : cpus.load[0], cpus.load.size() > 1 ? cpus.load[1] : -1);
}

// The offscreen table's rows of lamp timing, one cell per column.
void printOffscreenRows(const std::vector<ColumnFigures>& f, Mode mode) {
    // One row: the given function is applied to each column's figures, in the order of the header.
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
        [](const ColumnFigures& x) { return fmt(quantile(x.onsetErr, 0.99), 3); }, "<= 1");
    row(
        "lamp onset |error| max", [](const ColumnFigures& x) { return fmt(maxAbs(x.onsetErr), 3); },
        "<= 2");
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
}

// The table's rows of the real program under Xvfb, in its first column.
void printDesktopRows(const DesktopFigures& d, const Desktop& desktop, std::size_t columns) {
    // These figures belong to the program and not to a timer column, so they fill the first cell
    // and leave the others blank. There has to be at least one column.
    auto single = [&](const std::string& name, const std::string& value, const std::string& goal) {
        std::vector<std::string> cells(columns, "");
        cells[0] = value;
        printRow(name, cells, goal);
    };
    if (!d.startup.error.empty()) {
        single("start-up to first paint", "n/a", "<= 60");
        std::printf("  start-up: %s\n", d.startup.error.c_str());
    } else {
        // A copy, because it gets sorted for the minimum and maximum while d.startup.ms has to
        // stay in the order of the starts for the pairing below.
        std::vector<double> ms = d.startup.ms;
        single("start-up to first paint, median", fmt(median(ms), 0), "<= 60");
        std::sort(ms.begin(), ms.end());
        single("start-up, min-max of " + std::to_string(ms.size()),
               fmt(ms.front(), 0) + "-" + fmt(ms.back(), 0), "");
        if (d.bare.error.empty() && d.bare.ms.size() == d.startup.ms.size()) {
            // The median of the paired differences, not the difference of the medians, so that a
            // slow moment of the machine that hits both neighbours cancels out. Starts of 50, 60
            // and 52 beside 40, 45 and 41 differ by 10, 15 and 11, which gives 11.
            std::vector<double> extra;
            for (std::size_t i = 0; i < d.bare.ms.size(); ++i)
                extra.push_back(d.startup.ms[i] - d.bare.ms[i]);
            single("bare Qt window beside it, median", fmt(median(d.bare.ms), 0), "");
            single("this program - bare, median", fmt(median(extra), 0), "");
        } else if (!d.bare.error.empty()) {
            std::printf("  bare Qt window: %s\n", d.bare.error.c_str());
        }
    }
    const IdleFigures& idle = d.idle;
    if (!idle.error.empty()) {
        single("idle CPU", "n/a", "<= 0.3 % of a core");
        std::printf("  idle: %s\n", idle.error.c_str());
    } else {
        // The same measurement in two units: 0.03 s of CPU in 30 s is 60 ms a minute or 0.1 % of a
        // core. The two goals agree as well, 180 ms of 60000 being 0.3 %.
        single("idle CPU, ms per minute", fmt(idle.cpuSeconds * 60 / idle.seconds * 1000, 0),
               "<= 180");
        single("idle CPU, % of one core", fmt(idle.cpuSeconds / idle.seconds * 100, 3), "<= 0.3");
        // A finer second reading of the same span. The times in /proc/PID/stat advance in whole
        // clock ticks, which is coarse for a program that hardly runs.
        single("idle CPU, % (schedstat, ns)", fmt(idle.schedSeconds / idle.seconds * 100, 3),
               "<= 0.3");
        single("idle wake-ups per s", fmt(double(idle.wakeups) / idle.seconds, 0), "");
        single("resident memory VmRSS, MB", fmt(idle.rssMb, 1), "<= 80");
        single("peak resident VmHWM, MB", fmt(idle.hwmMb, 1), "");
    }
    std::printf("\nidle sample: %.1f s, from /proc/PID/stat (utime+stime) after 2 s of "
                "settling; start-up: fork to the window painted (%d starts, each beside "
                "one of bench_bare_qt, in turns; session bus: %s)\n",
                idle.seconds, int(d.startup.ms.size()),
                !desktop.sessionBus().empty() ? "the benchmark's own"
                : qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
                    ? "none, each start autolaunches one"
                    : "the caller's");
}

// The first table: the offscreen columns' rows (with `offscreen`), then those of the desktop
// (with `desktop`).
void printOffscreenTable(const std::vector<Column>& columns, Mode mode, bool offscreen,
                         const DesktopFigures* desktopFigures, const Desktop& desktop) {
    std::vector<ColumnFigures> f;
    for (const Column& c : columns)
        f.push_back(figures(c, 50));
    std::vector<std::string> header;
    for (const Column& c : columns)
        header.push_back(c.name);
    printRow("offscreen (ms unless said)", header, "goal");
    // The dashes are the widths of printRow plus two spaces: 34 + 2, 17 + 2 and 22 + 2.
    std::printf("|%s|", std::string(36, '-').c_str());
    for (size_t i = 0; i < columns.size(); ++i)
        std::printf("%s|", std::string(19, '-').c_str());
    std::printf("%s|\n", std::string(24, '-').c_str());
    if (offscreen)
        printOffscreenRows(f, mode);
    if (desktopFigures)
        printDesktopRows(*desktopFigures, desktop, columns.size());
    for (const ColumnFigures& x : f) {
        if (offscreen && !x.complete)
            std::printf("note: a run did not complete as expected (lamps %d/%d)\n", x.lamps,
                        x.expectedLamps);
    }
}

constexpr int Onsets = 50;

// On screen: this program and each peer, 50 onsets at 800 ms each.
std::vector<Scene> screenScenes(const std::string& program, const std::string& only) {
    std::vector<Scene> scenes = {
        programScene(program),
        peerScene("Qt QTimer, coarse", peerPath("bench_peer_qt"), "coarse", Onsets, 800),
        peerScene("Qt QTimer, precise", peerPath("bench_peer_qt"), "precise", Onsets, 800),
        peerScene("tkinter after()", peerPath("bench_peer_tk.py"), "", Onsets, 800),
        peerScene("GTK g_timeout_add", peerPath("bench_peer_gtk"), "", Onsets, 800)};
    // This program has to stay first in the list: it is the one kept here, and printScreenTables
    // takes entry 0 as the base of the ratios.
    if (only == "screen-this")
        scenes.resize(1); // this program alone
    return scenes;
}

// Each scene quiet and loaded, `runs` times, into its two cells.
void runScreen(Desktop& desktop, const std::vector<Scene>& scenes, const Cpus& cpus, int runs,
               bool dumpLamps, std::vector<ScreenFigures>& quietCells,
               std::vector<ScreenFigures>& loadCells) {
    // A, S, D, F: keys the window handles like any other, none of them a response key, so
    // that no lamp is put out early.
    const ScreenLoad quiet{cpus.load, false, 0, {}};
    const ScreenLoad loaded{cpus.load, true, 1000, {38, 39, 40, 41}};
    // The estimate reckons 47 s a run: five programs, two states and two rounds are 940 s, shown
    // as 16 minutes after rounding down and adding one.
    std::fprintf(stderr, "on screen: %zu programs x quiet, load x %d run(s), about %d min...\n",
                 scenes.size(), runs, int(scenes.size()) * 2 * runs * 47 / 60 + 1);
    // The rounds are the outer loop, so a program's repeats lie far apart and a passing
    // disturbance is less likely to hit both. Quiet and loaded runs of one program follow each
    // other directly.
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < scenes.size(); ++i) {
            for (bool load : {false, true}) {
                std::fprintf(stderr, "  %s, %s\n", scenes[i].name.c_str(), load ? "load" : "quiet");
                const ScreenRun r =
                    runOnScreen(desktop, scenes[i], load ? loaded : quiet, cpus.sampler, Onsets);
                // Both lists have one cell per scene, made by main, and the cell collects over the
                // rounds. The progress line below therefore covers the runs so far and not just
                // this one.
                ScreenFigures& cell = load ? loadCells[i] : quietCells[i];
                addRun(cell, r, Onsets);
                // As it comes, so that a long run leaves its figures behind.
                std::fprintf(
                    stderr, "    so far: %s, end %s%s\n",
                    triple(cell.onsetMedian(), cell.onsetP99(), cell.onsetMax(), 2).c_str(),
                    joined(cell.lampsOut, true).c_str(),
                    r.error.empty() ? "" : (" (" + r.error + ")").c_str());
                if (dumpLamps) {
                    std::fprintf(stderr, "%s %s:", scenes[i].name.c_str(), load ? "load" : "quiet");
                    for (size_t k = 0; k < r.onset.size(); ++k)
                        std::fprintf(stderr, " %+.2f",
                                     (r.onset[k] - r.start) / 1e6 - double(k + 1) * r.intervalMs);
                    std::fprintf(stderr, "\n");
                }
            }
        }
    }
}

void printScreenHeader() {
    // Shared by the table of figures and that of the ratios, whose rows repeat these widths. The
    // rule beneath is again each width plus two.
    std::printf("| %-20s | %-22s | %-15s | %-22s | %-15s |\n", "program", "quiet onset",
                "quiet end", "load onset", "load end");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(22, '-').c_str(), std::string(24, '-').c_str(),
                std::string(17, '-').c_str(), std::string(24, '-').c_str(),
                std::string(17, '-').c_str());
}

// The on-screen table, the peers' ratios to this program, and the cells' errors.
void printScreenTables(const std::vector<Scene>& scenes, const std::vector<ScreenFigures>& quiet,
                       const std::vector<ScreenFigures>& load, int runs,
                       const std::string& loadBefore) {
    // The gaps of all cells are pooled, as they show how well the pixel reader kept its period
    // over the whole measurement.
    std::vector<double> gaps;
    for (const auto* cells : {&quiet, &load})
        for (const ScreenFigures& x : *cells)
            gaps.insert(gaps.end(), x.gapsUs.begin(), x.gapsUs.end());
    std::printf("\nOn screen under Xvfb: %d x %d onsets at 800 ms per cell; pixels read "
                "through XShm every %.2f ms (achieved: median %s, p99 %s, max %s us); "
                "load average before these runs %s, after them %s\n",
                runs, Onsets, SamplePeriodNs / 1e6, fmt(median(gaps), 0).c_str(),
                fmt(quantile(gaps, 0.99), 0).c_str(), fmt(maxAbs(gaps), 0).c_str(),
                loadBefore.c_str(), loadAverage().c_str());
    std::printf("onset |error| median / p99 / max, ms; end = lamps out (and, in brackets, "
                "the panel back) against start + 51 I, signed, ms. Goals for this program: "
                "onset p99 <= 1 quiet, <= 2 under load; lamps out and panel back within "
                "2\n\n");
    printScreenHeader();
    auto endText = [](const ScreenFigures& x) {
        std::string out = joined(x.lampsOut, true);
        if (!x.panelBack.empty())
            out += " (" + joined(x.panelBack, true) + ")";
        return out;
    };
    for (size_t i = 0; i < scenes.size(); ++i) {
        const ScreenFigures& q = quiet[i];
        const ScreenFigures& l = load[i];
        std::printf(
            "| %-20s | %-22s | %-15s | %-22s | %-15s |\n", scenes[i].name.c_str(),
            triple(q.onsetMedian(), q.onsetP99(), q.onsetMax(), 2).c_str(), endText(q).c_str(),
            triple(l.onsetMedian(), l.onsetP99(), l.onsetMax(), 2).c_str(), endText(l).c_str());
    }
    std::printf("\nratios to this program (peer / this program: above 1, this program is "
                "closer to its schedule; end: lamps out, which every program shows)\n\n");
    printScreenHeader();
    // Compares like with like: median with median, p99 with p99, maximum with maximum.
    auto r3 = [](const ScreenFigures& p, const ScreenFigures& o) {
        return ratio(p.onsetMedian(), o.onsetMedian()) + " / " + ratio(p.onsetP99(), o.onsetP99()) +
               " / " + ratio(p.onsetMax(), o.onsetMax());
    };
    // Starts at 1, since entry 0 is this program itself. With screen-this no rows follow the
    // header. The end is compared by the worst run of each, as end() takes the largest absolute
    // error.
    for (size_t i = 1; i < scenes.size(); ++i) {
        const ScreenFigures& q = quiet[i];
        const ScreenFigures& l = load[i];
        std::printf("| %-20s | %-22s | %-15s | %-22s | %-15s |\n", scenes[i].name.c_str(),
                    r3(q, quiet[0]).c_str(), ratio(q.end(), quiet[0].end()).c_str(),
                    r3(l, load[0]).c_str(), ratio(l.end(), load[0].end()).c_str());
    }
    for (size_t i = 0; i < scenes.size(); ++i) {
        if (!quiet[i].error.empty())
            std::printf("note: %s, quiet: %s\n", scenes[i].name.c_str(), quiet[i].error.c_str());
        if (!load[i].error.empty())
            std::printf("note: %s, load: %s\n", scenes[i].name.c_str(), load[i].error.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Qt reads this when the application object is made, so it has to be set before that. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Options o;
    if (!readOptions(argc, argv, o))
        return 0;
    allowXlibThreads();
    BenchApp app(argc, argv);
    const std::string program = programPath(argc, argv);
    const Cpus cpus = placeCpus();
    if (o.mode == Mode::Smoke)
        return runSmoke(app, program, cpus);

    // A value that is none of the three other parts is taken for a column's name, so "--only
    // coarse" counts as offscreen and switches the desktop and screen parts off.
    const bool offscreen = o.only.empty() || o.only == "offscreen" ||
                           (o.only != "desktop" && o.only != "screen" && o.only != "screen-this");
    // The three flags are load, raised and keysOnly. The fourth column differs from "precise+load"
    // only in not being raised, so the two side by side show what the priority is worth.
    std::vector<Column> columns = {{"precise", Qt::PreciseTimer, false, true, false, {}},
                                   {"coarse", Qt::CoarseTimer, false, true, false, {}},
                                   {"precise+load", Qt::PreciseTimer, true, true, false, {}},
                                   {"+load, not raised", Qt::PreciseTimer, true, false, false, {}},
                                   {"coarse+load", Qt::CoarseTimer, true, true, false, {}}};
    // Read before the first run, because the benchmark's own load soon drives the average up.
    const std::string loadBefore = loadAverage();
    if (offscreen)
        runOffscreen(app, columns, o);

    Desktop desktop(cpus.xvfb);
    const bool doDesktop = o.only.empty() || o.only == "desktop";
    DesktopFigures desktopFigures;
    if (doDesktop)
        desktopFigures = measureDesktop(desktop, program, o.mode);

    printHeading(o.mode, loadBefore, cpus);
    if (offscreen || doDesktop)
        printOffscreenTable(columns, o.mode, offscreen, doDesktop ? &desktopFigures : nullptr,
                            desktop);
    // Redirected output is buffered in blocks, and the runs on screen take minutes; the first
    // table is pushed out now so that it is there even if they are broken off.
    std::fflush(stdout);

    const bool doScreen = o.only.empty() || o.only == "screen" || o.only == "screen-this";
    if (!doScreen)
        return 0;
    const std::vector<Scene> scenes = screenScenes(program, o.only);
    const int screenRuns = o.mode == Mode::Full ? 2 : 1;
    std::vector<ScreenFigures> screenQuiet(scenes.size()), screenLoad(scenes.size());
    // Taken anew, since the offscreen and desktop parts may have left the average higher than it
    // was at the start.
    const std::string screenLoadBefore = loadAverage();
    runScreen(desktop, scenes, cpus, screenRuns, o.dumpLamps, screenQuiet, screenLoad);
    printScreenTables(scenes, screenQuiet, screenLoad, screenRuns, screenLoadBefore);
    return 0;
}
