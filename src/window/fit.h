#pragma once

#include <QRect>

// A window larger than the screen's available area is shrunk as a whole until it fits:
// every place, size, font and line by one factor, so that all of it stays in view.

// The factor for a window of that size on that area, both in logical pixels: 1 wherever the
// window fits as it is, never more; 1 for an empty area (no screen known).
double fitScale(QSize window, QSize available);

// A rectangle at that factor, edge by edge, so that neighbours stay neighbours.
QRect scaledRect(const QRect& r, double scale);
