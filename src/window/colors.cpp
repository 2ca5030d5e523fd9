#include "window/colors.h"

#include <QColor>
#include <QPalette>

namespace {
constexpr quint32 SystemColorFlag = 0x80000000;
constexpr quint32 Color3dDarkShadow = 21;
} // namespace

QColor toQColor(quint32 value, const QPalette& palette) {
    if (value & SystemColorFlag) {
        // Only the dark shadow colour is used; the palette's shadow role is its match.
        if ((value & 0xFF) == Color3dDarkShadow)
            return palette.color(QPalette::Shadow);
        return palette.color(QPalette::WindowText);
    }
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}
