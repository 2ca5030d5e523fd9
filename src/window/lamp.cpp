#include "window/lamp.h"

#include <QPainter>

#include "window/colors.h"

namespace {
constexpr int BorderWidth = 3;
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
    QPen pen(toQColor(m_border, palette()), BorderWidth);
    p.setPen(pen);
    p.setBrush(toQColor(m_fill, palette()));
    const qreal inset = BorderWidth / 2.0;
    p.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}
