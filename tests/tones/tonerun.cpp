// tonerun DIR MAX_LATE_MS MAX_PEAK_MB: one whole run of the real window with sound
// interference at "0,4", the tones played by the real player from DIR (whatever lies there),
// on the real clock. Every lamp's onset is taken as the benchmark takes it: when the event
// that turned it lit has been handled, against the presentation start plus k intervals.
// Prints the figures; fails if a lamp is missing, an onset or the end of the run is more than
// MAX_LATE_MS off its schedule, or the process's peak resident memory passes MAX_PEAK_MB.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "noise/tones.h"
#include "platform/files.h"
#include "platform/linux/beeper.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "sound/player.h"
#include "window/form.h"
#include "window/lamp.h"

namespace {

class FolderHost : public ProgramHost {
public:
    explicit FolderHost(QString folder) : m_folder(std::move(folder)) {}
    QString programFolder() override { return m_folder; }
    QChar separator() override { return QLatin1Char('/'); }
    void endProcess() override {}

private:
    QString m_folder;
};

// Watches the window after every event, without touching it.
class WatchingApp : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        const qint64 begin = clock.nsecsElapsed();
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 end = clock.nsecsElapsed();
        if (form)
            look(begin, end);
        return r;
    }

    void look(qint64 begin, qint64 end) {
        if (start >= 0 && panelBack < 0)
            longestEvent = std::max(longestEvent, end - begin);
        const QString caption = form->Label1->text();
        if (start < 0 && caption.isEmpty() && lastCaption == QStringLiteral("СТАРТ")) {
            start = begin;
            interval = form->Timer8.interval();
        }
        lastCaption = caption;
        for (int i = 0; i < 8; ++i) {
            const bool lit = form->Shape1[i]->fillColor() == LitColor;
            if (lit && !wasLit[i] && start >= 0 && panelBack < 0)
                onsets.push_back(end);
            wasLit[i] = lit;
        }
        const bool hidden = form->Frame1->isHidden();
        if (panelHidden && !hidden && start >= 0 && panelBack < 0) {
            panelBack = end;
            quit();
        }
        panelHidden = hidden;
    }

    QElapsedTimer clock;
    Form1* form = nullptr;
    QString lastCaption;
    bool wasLit[8] = {};
    bool panelHidden = false;
    qint64 start = -1, panelBack = -1, longestEvent = 0;
    int interval = 0;
    std::vector<qint64> onsets;

private:
    int m_depth = 0;
};

double statusMb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return NAN;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return NAN;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tonerun DIR MAX_LATE_MS MAX_PEAK_MB\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    WatchingApp app(argc, argv);
    const QString dir = fileNameText(argv[1]);
    const double maxLate = std::atof(argv[2]);
    const double maxPeak = std::atof(argv[3]);

    QtClock clock(Qt::PreciseTimer);
    SystemRandom random;
    CanberraBeeper beeper;
    NoTaskBar taskBar;
    NoKeyboard keyboard;
    NoPriority priority;
    FolderHost host(dir);
    Mpg123Player player(toneFiles(host)); // as the program makes it
    Form1 form(layout4x3(), {clock, random, beeper, player, taskBar, host, keyboard, priority});
    form.show();
    app.clock.start();

    QTimer::singleShot(300, &form, [&] {
        form.Check2->click();
        for (int i = 0; i < 8; ++i)
            form.Command3->click(); // "-": 0,8 -> 0,4
        app.form = &form;
        app.panelHidden = form.Frame1->isHidden();
        form.Command2->click();
    });
    // A frozen window ends the run too, as a failure.
    QTimer::singleShot(5000 + 51 * 1200 + 60000, &app, &QCoreApplication::quit);
    app.exec();
    app.form = nullptr;

    std::vector<double> errors;
    for (size_t k = 0; k < app.onsets.size(); ++k)
        errors.push_back(
            std::abs((app.onsets[k] - app.start) / 1e6 - double(k + 1) * app.interval));
    std::vector<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) {
        return sorted.empty() ? NAN
                              : sorted[std::min(sorted.size() - 1, size_t(q * sorted.size()))];
    };
    const double endError = app.panelBack >= 0 && app.start >= 0
                                ? (app.panelBack - app.start) / 1e6 - 51.0 * app.interval
                                : NAN;
    const double peak = statusMb("VmHWM:");
    std::printf(
        "lamps %zu/50, onset |error| median %.3f p99 %.3f max %.3f ms, end of run %+.3f ms\n",
        errors.size(), at(0.5), at(0.99), sorted.empty() ? NAN : sorted.back(), endError);
    std::printf("longest window-thread event during the run %.3f ms\n", app.longestEvent / 1e6);
    std::printf("resident memory now %.1f MB, peak %.1f MB\n", statusMb("VmRSS:"), peak);

    bool ok = true;
    if (errors.size() != 50) {
        std::printf("FAIL: %zu lamps seen, not 50\n", errors.size());
        ok = false;
    }
    for (size_t k = 0; k < errors.size(); ++k) {
        if (errors[k] > maxLate) {
            std::printf("FAIL: lamp %zu %.3f ms off its schedule (bound %.0f ms)\n", k + 1,
                        errors[k], maxLate);
            ok = false;
        }
    }
    if (!(std::abs(endError) <= maxLate)) {
        std::printf("FAIL: end of run %+.3f ms off (bound %.0f ms)\n", endError, maxLate);
        ok = false;
    }
    if (!(peak <= maxPeak)) {
        std::printf("FAIL: peak resident memory %.1f MB over %.0f MB\n", peak, maxPeak);
        ok = false;
    }
    return ok ? 0 : 1;
}
