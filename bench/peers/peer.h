#pragma once

// What every peer program shows, so that the benchmark reads them all alike: a window of
// PeerWidth x PeerHeight at (PeerLeft, PeerTop), eight rectangles in a row and a red start
// mark on their right, all on one line of pixels at PeerProbeY. The mark goes off at t0,
// LeadInMs after the program starts; rectangle k % 8 lights at t0 + k * period for k = 1..N
// (the one before goes dark), and the last goes dark at t0 + (N + 1) * period.
// Usage of each: PROGRAM [ONSETS [PERIOD_MS]]; 50 and 800 by default.

// Plain enumerations: the header is read by C and C++ alike.
enum { PeerLeft = 100, PeerTop = 100, PeerWidth = 900, PeerHeight = 150 };
enum {
    PeerRectLeft = 20,
    PeerRectStep = 100,
    PeerRectTop = 40,
    PeerRectWidth = 80,
    PeerRectHeight = 70,
    PeerMarkLeft = 820,
    PeerProbeY = PeerRectTop + PeerRectHeight / 2
};
enum { PeerBack = 0x000000, PeerUnlit = 0x404040, PeerLit = 0xFFFFFF, PeerMark = 0xFF0000 };
enum { LeadInMs = 2500 };
