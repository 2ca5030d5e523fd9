/*
 * Holds the two tables of control places and colours and hands each out by const reference. The
 * wide table starts as a copy of the 4x3 one and overrides what differs, so a change in make4x3
 * also reaches the wide layout wherever make16x9 does not set that value again.
 */
#include "window/layout.h"

namespace {

Layout make4x3() {
    Layout l{};
    l.backColor = 0x00363636;
    l.lampBorderColor = 0x00555555;
    l.Command5 = {12000, 9960, 2055, 615};
    l.Command4 = {13440, 6240, 1335, 495};
    l.Check3 = {11400, 5160, 3375, 495};
    l.Check2 = {11400, 4560, 3375, 495};
    l.Check1 = {11400, 3960, 3375, 495};
    l.Command3 = {12120, 3360, 495, 255};
    l.Command1 = {12120, 3120, 495, 255};
    l.Command2 = {11280, 6240, 1335, 495};
    l.Frame1 = {10800, 240, 4455, 6735};
    l.Label4 = {960, 1920, 1095, 375};
    l.Label3 = {3000, 1920, 1095, 375};
    l.Label7 = {2880, 840, 1095, 855};
    l.Label6 = {480, 840, 1935, 855};
    l.Label5 = {1920, 2880, 2175, 495};
    l.Label2 = {480, 2880, 735, 495};
    l.WindowsMediaPlayer1 = {240, 9960, 5295, 855};
    l.Label1 = {5280, 6600, 5895, 2295};
    // Entry i here pairs with entry i of Shape2, 1080 twips (72 pixels at 96 dpi) away on one
    // axis: {8040, 3120} goes with {8040, 2040}. Keep both lists in the same order.
    l.Shape1 = {{{8040, 3120},
                 {9000, 4080},
                 {8040, 5040},
                 {7080, 4080},
                 {9000, 9360},
                 {7080, 9360},
                 {2760, 5040},
                 {2760, 3120}}};
    l.Shape2 = {{{8040, 2040},
                 {10080, 4080},
                 {8040, 6120},
                 {6000, 4080},
                 {10080, 9360},
                 {6000, 9360},
                 {2760, 6120},
                 {2760, 2040}}};
    return l;
}

Layout make16x9() {
    Layout l = make4x3();
    l.backColor = 0x00404040;
    l.lampBorderColor = 0x80000015; // system colour 21: dark shadow of 3-D elements
    for (auto* lamps : {&l.Shape1, &l.Shape2}) {
        // By reference, so the shift lands in l itself; 8040 becomes 9840.
        for (TwipPoint& p : *lamps)
            p.left += 1800;
    }
    l.Frame1 = {13920, 240, 4935, 6735};
    l.Label6.left = 600;
    l.Label7.left = 3000;
    l.Label5.left = 2280;
    l.Label2.left = 720;
    l.Command1.left = 15480;
    l.Command3.left = 15480;
    l.Check1.left = l.Check2.left = l.Check3.left = 14640;
    l.Command2.left = 14640;
    l.Command4.left = 16920;
    l.Command5.left = 15480;
    l.Command5.top = 9840;
    l.Label1.left = 6720;
    l.Label1.top = 6240;
    return l;
}

} // namespace

const Layout& layout4x3() {
    // Built on the first call and kept until the program exits, so callers may hold the reference.
    static const Layout l = make4x3();
    return l;
}

const Layout& layout16x9() {
    static const Layout l = make16x9();
    return l;
}
