// A plain Qt Widgets program lighting one of eight rectangles on an absolute schedule: a
// repeating QTimer, which keeps its own grid. bench_peer_qt coarse|precise [ONSETS [PERIOD]]

#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "peer.h"

// The timers in main set lit and mark and then ask for an update; paintEvent redraws the whole
// window from these two fields. A lit of -1 matches no index, so the eight rectangles are dark.
class Lamps : public QWidget {
public:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgb(PeerBack));
        for (int i = 0; i < 8; ++i)
            p.fillRect(PeerRectLeft + i * PeerRectStep, PeerRectTop, PeerRectWidth, PeerRectHeight,
                       QColor::fromRgb(i == lit ? PeerLit : PeerUnlit));
        if (mark)
            p.fillRect(PeerMarkLeft, PeerRectTop, PeerRectWidth, PeerRectHeight,
                       QColor::fromRgb(PeerMark));
    }
    int lit = -1;
    bool mark = true;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const Qt::TimerType type =
        argc > 1 && std::strcmp(argv[1], "precise") == 0 ? Qt::PreciseTimer : Qt::CoarseTimer;
    const int onsets = argc > 2 ? std::atoi(argv[2]) : 50;
    const int period = argc > 3 ? std::atoi(argv[3]) : 800;

    Lamps w;
    // Qt does not clear the background first, so paintEvent has to cover the full rect itself,
    // which its first fill does.
    w.setAttribute(Qt::WA_OpaquePaintEvent);
    w.setGeometry(PeerLeft, PeerTop, PeerWidth, PeerHeight);
    w.show();

    int k = 0;
    QTimer tick;
    tick.setTimerType(type);
    tick.setInterval(period);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++k;
        // With 50 onsets, k = 50 lights rectangle 2 and k = 51 gives -1: one tick more than the
        // onsets, to put the last one out.
        w.lit = k <= onsets ? k % 8 : -1;
        w.update();
        if (k > onsets) {
            tick.stop();
            QTimer::singleShot(500, &app, &QApplication::quit);
        }
    });
    QTimer lead;
    lead.setTimerType(type);
    lead.setSingleShot(true);
    QObject::connect(&lead, &QTimer::timeout, [&] {
        w.mark = false;
        w.update();
        // Started only here, so its first timeout, k = 1, comes one period after the mark goes
        // off.
        tick.start();
    });
    lead.start(LeadInMs);
    return app.exec();
}
