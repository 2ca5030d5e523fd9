#pragma once

#include <QtGlobal>

class QColor;
class QPalette;

// Colours as 32-bit values &H00BBGGRR; a value with the top bit set names system colour nn.
constexpr quint32 LitColor = 0x000080FF;
constexpr quint32 UnlitColor = 0x00808080;
constexpr quint32 PanelTextColor = 0x0000FF00;
constexpr quint32 CountdownColor = 0x000000FF;
// Around the board where the window covers the whole screen: black, so that nothing but
// the board catches the eye, and the board looks as the window does on a dark desktop.
constexpr quint32 SurroundColor = 0x00000000;

// A colour value as Qt draws it; a system colour comes from the palette.
QColor toQColor(quint32 value, const QPalette& palette);
