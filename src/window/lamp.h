#pragma once

#include <QPixmap>
#include <QWidget>

// A round lamp: a filled circle with a border. Its only state is its fill colour.
// Readers see it as an image named by its place, "горит" (lit) or "погашена" (unlit).
class Lamp : public QWidget {
public:
    Lamp(quint32 fillColor, quint32 borderColor, QWidget* parent);

    quint32 fillColor() const { return m_fill; }
    void setFillColor(quint32 color);
    quint32 borderColor() const { return m_border; }
    bool isLit() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap picture() const;

    quint32 m_fill;
    quint32 m_border;
};
