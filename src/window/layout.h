#pragma once

#include <array>

#include <QtGlobal>

#include "window/colors.h"

// Positions and sizes in twips (1440 to the inch, 15 to the pixel at 96 dpi).
struct TwipRect {
    int left, top, width, height;
};

struct TwipPoint {
    int left, top;
};

constexpr int LampSize = 495;

// Everything that differs between the builds, and the places of all controls.
// Colours in the notation of colors.h.
struct Layout {
    quint32 backColor;
    quint32 lampBorderColor;
    TwipRect Command5, Command4, Check3, Check2, Check1, Command3, Command1, Command2;
    TwipRect Frame1;
    // Inside Frame1.
    TwipRect Label4, Label3, Label7, Label6, Label5, Label2;
    TwipRect WindowsMediaPlayer1, Label1;
    std::array<TwipPoint, 8> Shape1, Shape2;
};

const Layout& layout4x3();
const Layout& layout16x9();
