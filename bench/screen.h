#pragma once

// The onsets as the screen shows them: a program under Xvfb, its lamp pixels read from the
// X server through XShm by a thread on a core of its own, every SamplePeriodNs.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Desktop;

constexpr long long SamplePeriodNs = 200000;
// The X server and the reader, where the benchmark may raise them: above the program (10).
constexpr int InstrumentPriority = 20;

// One row of pixels to read, relative to the window.
struct Probe {
    int x, y, width;
};

// What one sample showed.
struct ScreenState {
    std::uint8_t lit = 0; // bit i: rectangle or lamp i lit
    bool marker = false;  // the start mark (the countdown caption, the peer's red square)
    bool panel = false;   // the panel is shown (this program only)
    bool operator!=(const ScreenState& o) const {
        return lit != o.lit || marker != o.marker || panel != o.panel;
    }
};

// A program on the screen: how to start it, where to look and what the pixels mean.
struct Scene {
    std::string name;
    std::vector<std::string> argv;
    int width = 0, height = 0; // of its window
    bool byPid = true;         // its window carries _NET_WM_PID
    std::vector<Probe> probes;
    // The rows read, in the order of `probes`, 32-bit pixels.
    std::function<ScreenState(const std::vector<const std::uint32_t*>&)> decode;
    // Starts the run once the window is painted and the sampler runs (this program: ПУСК).
    std::function<void(const std::string& display, int x, int y)> start;
    int intervalMs = 800;
    // How long the whole run may take from the start.
    long long timeoutNs = 0;
    bool hasPanel = false;
    // > 0: Escape through XTest once that many lamps have lit; the run ends when the panel is
    // back (a short check that it all works).
    int abortAfter = 0;
};

struct ScreenRun {
    std::string error;
    int intervalMs = 0;
    long long start = -1;         // the start mark went off
    std::vector<long long> onset; // a lamp turned lit
    long long lampsOut = -1;      // no lamp lit after the last onset
    long long panelBack = -1;     // the panel shown again
    std::vector<double> sampleGapsUs;
};

struct ScreenLoad {
    std::vector<int> cpus;          // the program's CPUs, shared with the busy children
    bool busy = false;              // two busy processes on them
    int keysPerSecond = 0;          // XTest key presses to the window
    std::vector<unsigned> keycodes; // cycled through
};

// Runs one scene on the desktop: the program on load.cpus, the sampler on samplerCpu.
ScreenRun runOnScreen(Desktop& desktop, const Scene& scene, const ScreenLoad& load, int samplerCpu,
                      int onsets);
