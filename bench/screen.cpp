/*
 * Runs one scene on the desktop and reads its timing off the pixels. runOnScreen starts the
 * program, finds its window and lets a watcher thread sample the probes through Sampler, keeping a
 * state only when it differs from the one before. The calling thread meanwhile applies the load,
 * starts the scene and waits for the end or the deadline. Once the watcher is joined, analyse
 * turns the list of changes into the start, the onsets and the end. The join is what makes the
 * shared vectors readable here.
 */
#include "screen.h"

#include <atomic>
#include <memory>
#include <thread>

#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "desktop.h"
#include "load.h"
#include "stats.h"

namespace {

// The first sample or one that differs from its predecessor; t is the estimated moment of reading,
// not the moment of drawing.
struct Change {
    long long t;
    ScreenState state;
};

// Reads the probes' rows through one shared-memory segment, all requests of a sample sent
// before the first reply is awaited: one round trip per sample.
class Sampler {
public:
    // A failed step leaves its reason in m_error and returns, and the destructor releases what was
    // acquired up to then. Check error() before calling read(): m_rows is filled only at the very
    // end.
    Sampler(const std::string& display, const std::vector<Probe>& probes, int originX, int originY)
        : m_probes(probes), m_x(originX), m_y(originY) {
        m_c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_c)) {
            m_error = "cannot connect to " + display;
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        auto* version = xcb_shm_query_version_reply(m_c, xcb_shm_query_version(m_c), nullptr);
        if (!version) {
            m_error = "the X server has no MIT-SHM";
            return;
        }
        free(version);
        size_t size = 0;
        for (const Probe& p : probes) {
            // The rows lie back to back at 4 bytes a pixel. Eight one-pixel probes take offsets 0
            // to 28, so a caption row after them begins at 32.
            m_offsets.push_back(size);
            size += size_t(p.width) * 4;
        }
        m_shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (m_shmId < 0) {
            m_error = "shmget failed";
            return;
        }
        void* mem = shmat(m_shmId, nullptr, 0);
        if (mem == reinterpret_cast<void*>(-1)) {
            shmctl(m_shmId, IPC_RMID, nullptr);
            m_error = "shmat failed";
            return;
        }
        m_mem = static_cast<std::uint8_t*>(mem);
        m_seg = xcb_generate_id(m_c);
        // The checked form waits for the server's answer, so the segment is not marked for removal
        // before the server has attached it.
        xcb_generic_error_t* err =
            xcb_request_check(m_c, xcb_shm_attach_checked(m_c, m_seg, m_shmId, 0));
        // Both sides are attached by now or the attach has failed. Marked this early, the segment
        // goes away with its last user, even if this process dies.
        shmctl(m_shmId, IPC_RMID, nullptr);
        if (err) {
            free(err);
            m_error = "the X server cannot attach our shared memory";
            return;
        }
        m_attached = true;
        // The pointers stay the same for the sampler's life; each read() overwrites the pixels
        // behind them.
        for (size_t i = 0; i < probes.size(); ++i)
            m_rows.push_back(reinterpret_cast<const std::uint32_t*>(m_mem + m_offsets[i]));
    }
    ~Sampler() {
        if (m_attached)
            xcb_shm_detach(m_c, m_seg);
        if (m_mem)
            shmdt(m_mem);
        if (m_c)
            xcb_disconnect(m_c);
    }
    const std::string& error() const { return m_error; }

    // One sample; false when the X server did not answer.
    bool read() {
        std::vector<xcb_shm_get_image_cookie_t> cookies;
        cookies.reserve(m_probes.size());
        for (size_t i = 0; i < m_probes.size(); ++i) {
            const Probe& p = m_probes[i];
            // Coordinates are on the root window, so what is read is what the screen shows there,
            // including anything covering the program.
            cookies.push_back(xcb_shm_get_image(
                m_c, m_root, int16_t(m_x + p.x), int16_t(m_y + p.y), uint16_t(p.width), 1, ~0u,
                XCB_IMAGE_FORMAT_Z_PIXMAP, m_seg, uint32_t(m_offsets[i])));
        }
        bool ok = true;
        // The loop goes on after a failure, so that each reply and error is collected and freed.
        for (auto cookie : cookies) {
            xcb_generic_error_t* err = nullptr;
            auto* reply = xcb_shm_get_image_reply(m_c, cookie, &err);
            ok = ok && reply;
            free(reply);
            free(err);
        }
        return ok;
    }
    const std::vector<const std::uint32_t*>& rows() const { return m_rows; }

private:
    std::vector<Probe> m_probes;
    int m_x, m_y;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_shm_seg_t m_seg = 0;
    int m_shmId = -1;
    std::uint8_t* m_mem = nullptr;
    bool m_attached = false;
    std::vector<size_t> m_offsets;
    std::vector<const std::uint32_t*> m_rows;
    std::string m_error;
};

// The reader is the instrument: on its own core and, where the benchmark may, at real-time
// priority, so that the machine's other work does not show in its figures.
void becomeReader(int cpu) {
    if (cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    sched_param p{};
    p.sched_priority = InstrumentPriority;
    // The result is not checked: where the priority is refused, the thread samples at its ordinary
    // one. Children would not inherit the raised priority.
    sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &p);
}

void sleepUntil(long long ns) {
    timespec ts{time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
    // An absolute time, so being delayed before the call does not lengthen the period; a moment
    // already past returns at once.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

// The run read from the list of changes: the start mark's last disappearance before the
// first lamp, then every lamp that turned lit, then the end.
ScreenRun analyse(const std::vector<Change>& changes, const Scene& scene, int onsets) {
    ScreenRun run;
    run.intervalMs = scene.intervalMs;
    bool markerSeen = false;
    ScreenState last;
    for (size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        const ScreenState prev = i == 0 ? ScreenState{} : last;
        last = c.state;
        if (c.state.marker)
            markerSeen = true;
        // Overwritten at each disappearance until a lamp lights, so a blank between two captions
        // of the countdown does not count as the start.
        if (run.onset.empty() && markerSeen && prev.marker && !c.state.marker)
            run.start = c.t;
        if (run.start < 0)
            continue;
        if (int(run.onset.size()) < onsets) {
            // Lit now and dark before: from 00000010 to 00000100 only bit 2 remains. Two lamps
            // turning lit in one sample make one onset.
            const std::uint8_t turnedOn = c.state.lit & std::uint8_t(~prev.lit);
            if (turnedOn)
                run.onset.push_back(c.t);
        }
        if (int(run.onset.size()) == onsets) {
            if (run.lampsOut < 0 && c.state.lit == 0)
                run.lampsOut = c.t;
            if (scene.hasPanel && run.panelBack < 0 && c.state.panel)
                run.panelBack = c.t;
        }
    }
    if (!markerSeen)
        run.error = "the start mark was never seen";
    else if (run.start < 0)
        run.error = "the start mark did not go off";
    return run;
}

} // namespace

ScreenRun runOnScreen(Desktop& desktop, const Scene& scene, const ScreenLoad& load, int samplerCpu,
                      int onsets) {
    ScreenRun failed;
    if (!desktop.ok()) {
        failed.error = desktop.error();
        return failed;
    }
    const int pid = desktop.spawn(scene.argv, load.cpus);
    WindowPlace w;
    if (!desktop.findWindow(scene.byPid ? pid : 0, scene.width, scene.height, 20000, w)) {
        desktop.stop(pid);
        failed.error = scene.name + ": no window";
        return failed;
    }
    {
        // Settled: its first paint done, start-up work over.
        timespec ts{0, 800000000L};
        // A peer's mark goes off 2500 ms after its start, so this wait must stay well below that
        // for the sampler to see the mark.
        nanosleep(&ts, nullptr);
    }

    Sampler sampler(desktop.displayName(), scene.probes, w.x, w.y);
    if (!sampler.error().empty()) {
        desktop.stop(pid);
        failed.error = sampler.error();
        return failed;
    }
    std::vector<Change> changes;
    // Room taken in advance, so that growing a vector does not hold up the sampling. A million
    // gaps at 200 us are 200 s.
    changes.reserve(200000);
    std::vector<double> gaps;
    gaps.reserve(1000000);
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    // A connection for the Escape key alone; the watcher uses it, so it is closed only after the
    // join.
    Display* keys = scene.abortAfter > 0 ? XOpenDisplay(desktop.displayName().c_str()) : nullptr;
    std::thread watcher([&] {
        becomeReader(samplerCpu);
        bool aborted = false;
        ScreenState last;
        bool first = true;
        int lit = 0;
        long long prevT = 0;
        long long next = nowNs();
        long long endSeen = -1;
        while (!stop) {
            const long long t0 = nowNs();
            if (!sampler.read())
                break;
            const long long t1 = nowNs();
            // The pixels were read somewhere between request and reply; the middle is off by at
            // most half the round trip.
            const long long t = (t0 + t1) / 2;
            const ScreenState s = scene.decode(sampler.rows());
            if (first || s != last) {
                // What is lit in the very first sample is not counted, as it was not seen turning
                // on.
                if (!first && (s.lit & ~last.lit))
                    ++lit;
                changes.push_back({t, s});
                last = s;
                first = false;
            }
            if (prevT)
                gaps.push_back((t - prevT) / 1e3);
            prevT = t;
            // Done a little after the end shows: lamps out, and the panel back where there is one.
            if (keys && !aborted && lit >= scene.abortAfter) {
                const unsigned escape = XKeysymToKeycode(keys, XK_Escape);
                XTestFakeKeyEvent(keys, escape, True, CurrentTime);
                XTestFakeKeyEvent(keys, escape, False, CurrentTime);
                XFlush(keys);
                aborted = true;
            }
            if (endSeen < 0 && lit >= onsets && s.lit == 0 && (!scene.hasPanel || s.panel))
                endSeen = t;
            // After Escape the full count of onsets is not reached, so the panel's return alone
            // ends the run.
            if (endSeen < 0 && aborted && s.panel)
                endSeen = t;
            // Sampling goes on for 300 ms, so that changes just after the end still get into the
            // list.
            if (endSeen >= 0 && t - endSeen > 300000000LL) {
                ended = true;
                break;
            }
            next += SamplePeriodNs;
            if (next < t1)
                next = t1; // fell behind: go on from now rather than race to catch up
            sleepUntil(next);
        }
    });

    std::unique_ptr<BusyCores> busy;
    if (load.busy)
        busy = std::make_unique<BusyCores>(load.cpus);
    std::unique_ptr<XKeyStorm> storm;
    if (load.keysPerSecond > 0)
        storm = std::make_unique<XKeyStorm>(desktop.displayName().c_str(), load.keycodes,
                                            load.keysPerSecond);
    // The sampler and the load are already running, so the run is watched and loaded from its
    // beginning.
    if (scene.start)
        scene.start(desktop.displayName(), w.x, w.y);

    const long long deadline = nowNs() + scene.timeoutNs;
    while (!ended && nowNs() < deadline) {
        timespec ts{0, 50000000L};
        nanosleep(&ts, nullptr);
    }
    // Needed on a timeout, when the watcher has not ended by itself.
    stop = true;
    watcher.join();
    if (keys)
        XCloseDisplay(keys);
    storm.reset();
    busy.reset();
    desktop.stop(pid);

    // An aborted run is measured against its smaller count; with the full one, lampsOut and
    // panelBack would stay at -1.
    ScreenRun run = analyse(changes, scene, scene.abortAfter > 0 ? scene.abortAfter : onsets);
    run.sampleGapsUs = std::move(gaps);
    // An error from analyse is kept, being the more exact one.
    if (run.error.empty() && !ended)
        run.error = scene.name + ": the end was not seen";
    return run;
}
