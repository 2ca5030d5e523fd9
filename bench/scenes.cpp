/*
 * Describes the programs to be measured as Scene values: command line, window size, pixel rows to
 * read and a function turning those rows into a ScreenState. Probes and decode belong together,
 * since rows[i] holds the pixels of probes[i]; a probe added or moved changes the indices decode
 * must use. The program's scene reads ten places and is started by a click, while a peer's scene
 * reads one row and starts by itself.
 */
#include "scenes.h"

#include <QColor>
#include <QPalette>

#include "observer.h"
#include "peers/peer.h"
#include "window/lamp.h"
#include "window/layout.h"

// Last: Xlib's macros (Status, None, ...) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr int TwipsPerPixel = 15;
constexpr int Half = LampSize / TwipsPerPixel / 2;

// The top byte is dropped here and in decode alike, so that only red, green and blue are compared.
std::uint32_t rgb(quint32 colour) {
    return toQColor(colour, QPalette()).rgb() & 0xFFFFFF;
}

void click(const std::string& display, int x, int y) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return;
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    // The server must have taken the events before the connection closes.
    XSync(d, False);
    XCloseDisplay(d);
}

} // namespace

Scene programScene(const std::string& program) {
    const Layout l = layout4x3();
    Scene s;
    s.name = "this program";
    s.argv = {program};
    s.width = 22005 / TwipsPerPixel;
    s.height = 15000 / TwipsPerPixel;
    s.hasPanel = true;
    s.intervalMs = 800;
    // 5 s of countdown, 52 * 800 ms = 41.6 s of lamps and 10 s to spare: 56.6 s.
    s.timeoutNs = CountdownNs + 52 * 800 * 1000000LL + 10000000000LL;
    for (const TwipPoint& p : l.Shape1)
        s.probes.push_back({p.left / TwipsPerPixel + Half, p.top / TwipsPerPixel + Half, 1});
    // A line through the middle of the countdown caption: every caption crosses it.
    s.probes.push_back({l.Label1.left / TwipsPerPixel,
                        (l.Label1.top + l.Label1.height / 2) / TwipsPerPixel,
                        l.Label1.width / TwipsPerPixel});
    // The button's centre serves twice: as the probe that tells whether the panel shows, and as
    // the place to click.
    const int startX = (l.Command2.left + l.Command2.width / 2) / TwipsPerPixel;
    const int startY = (l.Command2.top + l.Command2.height / 2) / TwipsPerPixel;
    s.probes.push_back({startX, startY, 1});
    const std::uint32_t lit = rgb(LitColor), back = l.backColor & 0xFFFFFF;
    const int captionWidth = l.Label1.width / TwipsPerPixel;
    // Captured by value: the function is called long after this one has returned.
    s.decode = [lit, back, captionWidth](const std::vector<const std::uint32_t*>& rows) {
        ScreenState st;
        for (int i = 0; i < 8; ++i) {
            if ((rows[i][0] & 0xFFFFFF) == lit)
                st.lit |= std::uint8_t(1u << i);
        }
        for (int x = 0; x < captionWidth && !st.marker; ++x)
            st.marker = (rows[8][x] & 0xFFFFFF) != back;
        st.panel = (rows[9][0] & 0xFFFFFF) != back;
        return st;
    };
    s.start = [startX, startY](const std::string& display, int x, int y) {
        click(display, x + startX, y + startY);
    };
    return s;
}

Scene peerScene(const std::string& name, const std::string& argv0, const std::string& extra,
                int onsets, int periodMs) {
    Scene s;
    s.name = name;
    s.argv = {argv0};
    // An empty argument would still take a place and shift ONSETS and PERIOD by one.
    if (!extra.empty())
        s.argv.push_back(extra);
    s.argv.push_back(std::to_string(onsets));
    s.argv.push_back(std::to_string(periodMs));
    s.width = PeerWidth;
    s.height = PeerHeight;
    s.byPid = false; // Tk does not set _NET_WM_PID; one peer runs at a time
    s.intervalMs = periodMs;
    s.timeoutNs = LeadInMs * 1000000LL + (onsets + 2) * periodMs * 1000000LL + 10000000000LL;
    // The row begins at the window's left edge, so an index into it is a window x: the rectangles'
    // centres are 60, 160, ... 760 and the mark's is 860.
    s.probes.push_back({0, PeerProbeY, PeerWidth});
    s.decode = [](const std::vector<const std::uint32_t*>& rows) {
        ScreenState st;
        for (int i = 0; i < 8; ++i) {
            const int x = PeerRectLeft + i * PeerRectStep + PeerRectWidth / 2;
            if ((rows[0][x] & 0xFFFFFF) == PeerLit)
                st.lit |= std::uint8_t(1u << i);
        }
        st.marker = (rows[0][PeerMarkLeft + PeerRectWidth / 2] & 0xFFFFFF) == PeerMark;
        return st;
    };
    return s;
}
