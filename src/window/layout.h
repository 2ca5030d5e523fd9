#pragma once

#include <array>

#include <QtGlobal>

// Positions and sizes in twips (1440 to the inch, 15 to the pixel at 96 dpi).
struct TwipRect {
    int left, top, width, height;
};

struct TwipPoint {
    int left, top;
};

// Colours as 32-bit values &H00BBGGRR; a value with the top bit set names system colour nn.
constexpr quint32 LitColor = 0x000080FF;
constexpr quint32 UnlitColor = 0x00808080;
constexpr quint32 PanelTextColor = 0x0000FF00;
constexpr quint32 CountdownColor = 0x000000FF;

constexpr int LampSize = 495;

// Everything that differs between the builds, and the places of all controls.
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
