// Hands and eyes of the desktop key test: presses physical keys through XTest by X keycode
// and reads lamp colours straight off the screen (one XGetImage per pixel), timing both on
// the monotonic clock.
//
//   keyprobe pixel X Y                  R G B of one screen pixel
//   keyprobe hash X Y W H               digest of a screen rectangle: equal pictures, equal text
//   keyprobe group N                    lock XKB group N (0 = first layout of setxkbmap)
//   keyprobe keysym CODE                keysym that keycode CODE types in the locked group
//   keyprobe tap CODE...                press and release each key
//   keyprobe windows                    number of mapped top-level windows
//   keyprobe lit LAMPS                  bit mask of the lit lamps
//   keyprobe waitlit MS LAMPS           waits for a lit lamp, prints the mask
//   keyprobe answer N LAMPS             answers N lamps, one line each (see answer())
//   keyprobe storm MAX_S HZ X,Y LAMPS   key storm over a run (see storm())
//   keyprobe hold CODE LAMP N MS LAMPS  holds a key across N lamps (see hold())
//
// LAMPS are eight "X,Y" screen points, the centres of target lamps 0 to 7.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "subject.h"

namespace {

using Clock = std::chrono::steady_clock;

Display* dpy = nullptr;
Window root = 0;
const Clock::time_point started = Clock::now();

long long nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
}

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "keyprobe: %s\n", what);
    std::exit(2);
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

constexpr Rgb Lit{255, 128, 0};
constexpr Rgb Unlit{128, 128, 128};

Rgb pixel(int x, int y) {
    XImage* image = XGetImage(dpy, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        die("XGetImage failed");
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

struct Point {
    int x, y;
};
std::vector<Point> lamps;

void readLamps(char** argv) {
    for (int i = 0; i < 8; ++i) {
        Point p{};
        if (!argv[i] || std::sscanf(argv[i], "%d,%d", &p.x, &p.y) != 2)
            die("eight lamp points X,Y expected");
        lamps.push_back(p);
    }
}

// Bit i set when lamp i shows the lit colour.
int litMask() {
    int mask = 0;
    for (int i = 0; i < 8; ++i) {
        if (pixel(lamps[i].x, lamps[i].y) == Lit)
            mask |= 1 << i;
    }
    return mask;
}

void key(unsigned code, bool down) {
    XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
    XSync(dpy, False);
}

// The physical keys of lamps 0 to 7: 8, P, J, T, Alt, Space, Shift, Tab; the second code
// of Alt and Shift is the right-hand key.
constexpr unsigned Keys[8][2] = {{17, 17},  {33, 33}, {44, 44}, {28, 28},
                                 {64, 108}, {65, 65}, {50, 62}, {23, 23}};

// Keys that answer no lamp: the partner's key (the right one under skill rebuild), Q,
// keypad 8, left Ctrl, Enter.
unsigned wrongKey(int lamp, int n) {
    const unsigned others[] = {Keys[partnerOf[lamp]][0], 24, 80, 37, 36};
    return others[n % 5];
}

int lowestBit(int mask) {
    for (int i = 0; i < 8; ++i) {
        if (mask & (1 << i))
            return i;
    }
    return -1;
}

// Waits up to `us` for lamp `lamp` to leave the lit colour; returns the mask then seen, or -1.
int waitUnlit(int lamp, long long us) {
    const long long end = nowUs() + us;
    while (nowUs() < end) {
        if (!(pixel(lamps[lamp].x, lamps[lamp].y) == Lit))
            return litMask();
    }
    return -1;
}

// For each of N lamps: waits for a lit lamp, on every third lamp first presses a wrong key
// and watches the lamp for 150 ms, then presses the lamp's key (for Alt and Shift the left
// and the right one in turn) and times how long the screen takes to show it unlit. One line per
// lamp:
//   LAMP KEY WRONGKEY SEEN_MS RESULT US
// RESULT: "out" (unlit colour, no other lamp lit; US = key to unlit), "tick" (the next lamp
// came first), "stuck" (still lit after 1 s), "odd" (neither colour), "wrongout" (the wrong
// key put it out).
int answer(int n) {
    long long deadline = nowUs() + 10'000'000; // the countdown comes first
    int answered[8] = {};
    for (int i = 0; i < n; ++i) {
        int mask = 0;
        while ((mask = litMask()) == 0) {
            if (nowUs() > deadline) {
                std::printf("nolamp\n");
                return 1;
            }
        }
        const long long seen = nowUs();
        deadline = seen + 3'000'000;
        const int lamp = lowestBit(mask);
        const unsigned right = Keys[lamp][answered[lamp]++ % 2]; // left and right in turn
        unsigned wrong = 0;
        if (i % 3 == 1) {
            wrong = wrongKey(lamp, i / 3);
            key(wrong, true);
            key(wrong, false);
            const int after = waitUnlit(lamp, 150'000);
            if (after >= 0) {
                std::printf("%d %u %u %.1f %s 0\n", lamp, right, wrong, seen / 1000.0,
                            after ? "tick" : "wrongout");
                std::fflush(stdout);
                continue;
            }
        }
        const long long pressed = nowUs();
        key(right, true);
        const int after = waitUnlit(lamp, 1'000'000);
        const long long took = nowUs() - pressed;
        key(right, false);
        const bool grey = after == 0 && pixel(lamps[lamp].x, lamps[lamp].y) == Unlit;
        const char* result = after < 0 ? "stuck" : after ? "tick" : grey ? "out" : "odd";
        std::printf("%d %u %u %.1f %s %lld\n", lamp, right, wrong, seen / 1000.0, result, took);
        std::fflush(stdout);
        if (after < 0) {
            // Whatever is lit next is a new lamp only once this one has gone.
            if (waitUnlit(lamp, 2'000'000) < 0)
                return 1;
        }
    }
    return 0;
}

// From the moment the panel is gone until it is back, or until the middle of the fiftieth
// lamp: every round presses all eight response keys, then releases them, RATE_HZ rounds a
// second (the left and right Alt and Shift in turn), as if every key auto-repeated at once.
// Between rounds the lamps are polled; it prints "T_MS MASK" at every change of the lit
// lamps, then "presses N" and "polls N". It stops before the panel is back so that no Tab
// and Space reach a panel control.
int storm(double maxSeconds, double hz, Point panel) {
    const long long period = (long long)(1e6 / hz);
    const long long end = nowUs() + (long long)(maxSeconds * 1e6);
    const Rgb hidden = pixel(panel.x, panel.y);
    long long next = nowUs(), firstLit = -1, presses = 0, polls = 0;
    int last = 0;
    for (int round = 0; nowUs() < end; ++round) {
        for (const auto& k : Keys) {
            XTestFakeKeyEvent(dpy, k[round % 2], True, CurrentTime);
            ++presses;
        }
        XSync(dpy, False);
        for (const auto& k : Keys)
            XTestFakeKeyEvent(dpy, k[round % 2], False, CurrentTime);
        XSync(dpy, False);
        next += period;
        do {
            const int mask = litMask();
            ++polls;
            if (mask != last) {
                const long long t = nowUs();
                if (mask && firstLit < 0)
                    firstLit = t;
                std::printf("%.1f %d\n", t / 1000.0, mask);
                last = mask;
            }
        } while (nowUs() < next);
        if (!(pixel(panel.x, panel.y) == hidden))
            break;
        if (firstLit >= 0 && nowUs() > firstLit + 49 * 800'000 + 400'000)
            break;
    }
    std::printf("presses %lld\npolls %lld\n", presses, polls);
    return 0;
}

// Holds key CODE down for N lamps (at most MS ms) and releases it. Lamps that light while any
// repeat delay is still running are not counted. Prints "lamps N shown S out O missed M": of
// the N lamps seen, lamp LAMP lit S times (the key may put it out before it is ever drawn);
// O times it went grey before the next lamp, M times it stayed lit until the next lamp came.
int hold(unsigned code, int lamp, int n, long long maxUs) {
    key(code, true);
    const long long settled = nowUs() + 1'000'000;
    const long long end = nowUs() + maxUs;
    int lamps = 0, shown = 0, out = 0, missed = 0, prev = litMask(), last = -1;
    bool watching = false; // lamp LAMP lit now, and counted
    // All lamps grey: put out, unless the next lamp follows at once (the next tick, drawn a
    // lamp at a time).
    auto ended = [&](int mask) {
        const long long until = nowUs() + 60'000;
        while (mask == 0 && nowUs() < until)
            mask = litMask();
        ++(mask == 0 ? out : missed);
        watching = false;
        return mask;
    };
    while (lamps < n && nowUs() < end) {
        int mask = litMask();
        if (mask != prev) {
            int now = lowestBit(mask);
            if (watching && !(mask & (1 << lamp))) {
                mask = ended(mask);
                now = lowestBit(mask);
            }
            if (now >= 0 && now != last && nowUs() >= settled) {
                ++lamps;
                if (now == lamp) {
                    ++shown;
                    watching = true;
                }
            }
            if (now >= 0)
                last = now;
            prev = mask;
        }
    }
    // The last lamp's fate.
    while (watching && nowUs() < end + 2'000'000) {
        const int mask = litMask();
        if (!(mask & (1 << lamp)))
            ended(mask);
    }
    key(code, false);
    std::printf("lamps %d shown %d out %d missed %d\n", lamps, shown, out, missed);
    return 0;
}

std::string hashRect(int x, int y, int w, int h) {
    XImage* image = XGetImage(dpy, root, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image)
        die("XGetImage failed");
    unsigned long long hash = 1469598103934665603ull; // FNV-1a
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const unsigned long p = XGetPixel(image, i, j) & 0xFFFFFF;
            for (int b = 0; b < 3; ++b) {
                hash ^= (p >> (8 * b)) & 0xFF;
                hash *= 1099511628211ull;
            }
        }
    }
    XDestroyImage(image);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", hash);
    return text;
}

unsigned code(const char* s) {
    const long v = std::strtol(s, nullptr, 10);
    if (v < 8 || v > 255)
        die("keycode 8..255 expected");
    return unsigned(v);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        die("usage: keyprobe pixel|group|keysym|tap|down|up|repeat|windows|answer|watch|storm");
    dpy = XOpenDisplay(nullptr);
    if (!dpy)
        die("cannot open the X display");
    root = DefaultRootWindow(dpy);
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor))
        die("no XKB");
    int xtEvent = 0, xtError = 0, xtMajor = 0, xtMinor = 0;
    if (!XTestQueryExtension(dpy, &xtEvent, &xtError, &xtMajor, &xtMinor))
        die("no XTest");

    const char* cmd = argv[1];
    auto is = [&](const char* name, int args) { return !std::strcmp(cmd, name) && argc == args; };
    if (is("pixel", 4)) {
        const Rgb c = pixel(std::atoi(argv[2]), std::atoi(argv[3]));
        std::printf("%d %d %d\n", c.r, c.g, c.b);
    } else if (is("hash", 6)) {
        std::printf("%s\n", hashRect(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                     std::atoi(argv[5]))
                                .c_str());
    } else if (is("group", 3)) {
        XkbLockGroup(dpy, XkbUseCoreKbd, unsigned(std::atoi(argv[2])));
        XSync(dpy, False);
    } else if (is("keysym", 3)) {
        XkbStateRec state{};
        XkbGetState(dpy, XkbUseCoreKbd, &state);
        const char* name =
            XKeysymToString(XkbKeycodeToKeysym(dpy, KeyCode(code(argv[2])), state.group, 0));
        std::printf("%s\n", name ? name : "NoSymbol");
    } else if (!std::strcmp(cmd, "tap") && argc >= 3) {
        for (int i = 2; i < argc; ++i) {
            key(code(argv[i]), true);
            key(code(argv[i]), false);
        }
    } else if (is("windows", 2)) {
        Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0, mapped = 0;
        XQueryTree(dpy, root, &r, &parent, &children, &n);
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable)
                ++mapped;
        }
        if (children)
            XFree(children);
        std::printf("%u\n", mapped);
    } else if (is("lit", 10)) {
        readLamps(argv + 2);
        std::printf("%d\n", litMask());
    } else if (is("waitlit", 11)) {
        readLamps(argv + 3);
        const long long end = nowUs() + std::atoll(argv[2]) * 1000;
        int mask = 0;
        while ((mask = litMask()) == 0 && nowUs() < end) {
        }
        std::printf("%d\n", mask);
        return mask ? 0 : 1;
    } else if (is("answer", 11)) {
        readLamps(argv + 3);
        return answer(std::atoi(argv[2]));
    } else if (is("hold", 14)) {
        readLamps(argv + 6);
        return hold(code(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                    std::atoll(argv[5]) * 1000);
    } else if (is("storm", 13)) {
        readLamps(argv + 5);
        Point panel{};
        if (std::sscanf(argv[4], "%d,%d", &panel.x, &panel.y) != 2)
            die("panel point X,Y expected");
        return storm(std::atof(argv[2]), std::atof(argv[3]), panel);
    } else {
        die("bad arguments");
    }
    XCloseDisplay(dpy);
    return 0;
}
