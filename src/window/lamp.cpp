#include "window/lamp.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include "window/colors.h"

namespace {
constexpr int BorderWidth = 3;
// The lamp's size in pixels at which its border is BorderWidth; a window shrunk to fit the
// screen shrinks the border with the lamp.
constexpr int Diameter = 33;

// The lamp as readers see it: an image, its place as the name (set where the lamp is made),
// lit as the checked state and, in words, as the description.
class AccessibleLamp : public QAccessibleWidget {
public:
    explicit AccessibleLamp(Lamp* lamp) : QAccessibleWidget(lamp, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description)
            return lamp()->isLit() ? QStringLiteral("горит") : QStringLiteral("погашена");
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = lamp()->isLit();
        return s;
    }

private:
    Lamp* lamp() const { return static_cast<Lamp*>(widget()); }
};

QAccessibleInterface* accessibleLamp(const QString&, QObject* object) {
    if (auto* lamp = dynamic_cast<Lamp*>(object))
        return new AccessibleLamp(lamp);
    return nullptr;
}

} // namespace

Lamp::Lamp(quint32 fillColor, quint32 borderColor, QWidget* parent)
    : QWidget(parent), m_fill(fillColor), m_border(borderColor) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    static const bool accessible = (QAccessible::installFactory(accessibleLamp), true);
    Q_UNUSED(accessible);
}

bool Lamp::isLit() const {
    return m_fill == LitColor;
}

void Lamp::setFillColor(quint32 color) {
    if (color == m_fill)
        return;
    const bool wasLit = isLit();
    m_fill = color;
    update();
    if (isLit() != wasLit) {
        // A reader hears the lamp go on and off.
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent state(this, changed);
        QAccessible::updateAccessibility(&state);
        QAccessibleEvent description(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&description);
    }
}

void Lamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, picture());
}

// Drawn once for each colour and size and kept: an antialiased ring takes tens of
// microseconds, and every onset waits for its lamps.
QPixmap Lamp::picture() const {
    const QColor fill = toQColor(m_fill, palette());
    const QColor border = toQColor(m_border, palette());
    const qreal ratio = devicePixelRatioF();
    const QString key = QStringLiteral("lamp %1 %2 %3x%4@%5")
                            .arg(fill.rgba())
                            .arg(border.rgba())
                            .arg(width())
                            .arg(height())
                            .arg(ratio);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    picture = QPixmap(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = BorderWidth * qreal(std::min(width(), height())) / Diameter;
    p.setPen(QPen(border, pen));
    p.setBrush(fill);
    const qreal inset = pen / 2.0;
    p.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    p.end();
    QPixmapCache::insert(key, picture);
    return picture;
}
