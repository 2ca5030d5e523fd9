#include "window/lamp.h"

#include <algorithm>

#include <QPainter>

#include "window/colors.h"

namespace {
constexpr int BorderWidth = 3;
// The lamp's size in pixels at which its border is BorderWidth; a window shrunk to fit the
// screen shrinks the border with the lamp.
constexpr int Diameter = 33;
} // namespace

Lamp::Lamp(quint32 fillColor, quint32 borderColor, QWidget* parent)
    : QWidget(parent), m_fill(fillColor), m_border(borderColor) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void Lamp::setFillColor(quint32 color) {
    if (color == m_fill)
        return;
    m_fill = color;
    update();
}

void Lamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal border = BorderWidth * qreal(std::min(width(), height())) / Diameter;
    QPen pen(toQColor(m_border, palette()), border);
    p.setPen(pen);
    p.setBrush(toQColor(m_fill, palette()));
    const qreal inset = border / 2.0;
    p.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}
