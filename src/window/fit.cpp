/*
 * Picks the shrink factor from the tighter dimension and applies it to rectangles, rounding to
 * whole pixels.
 */
#include "window/fit.h"

#include <algorithm>
#include <cmath>

double fitScale(QSize window, QSize available) {
    if (available.isEmpty() || window.isEmpty())
        return 1;
    const double across = double(available.width()) / window.width();
    const double down = double(available.height()) / window.height();
    return std::min({1.0, across, down});
}

QRect scaledRect(const QRect& r, double scale) {
    const auto at = [scale](int v) { return int(std::lround(v * scale)); };
    const int left = at(r.left()), top = at(r.top());
    // At 0.5, left 3 and width 3 become 2 and 1; rounding the width itself would give 2 and
    // overlap the next.
    return QRect(left, top, at(r.left() + r.width()) - left, at(r.top() + r.height()) - top);
}
