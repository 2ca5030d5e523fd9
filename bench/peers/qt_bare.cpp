// The least a Qt Widgets program does to show the window the start-up figure waits for: its
// size and grey, nothing on it. What Qt itself costs to a first paint on this machine, beside
// the program's own figure.

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "bare_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w(nullptr, Qt::Window | Qt::FramelessWindowHint);
    w.setFixedSize(StartWidth, StartHeight);
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(StartBack));
    w.setPalette(pal);
    w.setAutoFillBackground(true);
    w.show();
    return app.exec();
}
