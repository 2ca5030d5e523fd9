#pragma once

// The offscreen runs: the real window in this process, looked at after every event it is
// sent. The product is not touched.

#include <functional>
#include <vector>

#include <QApplication>
#include <QString>

class Form1;

// The countdown before the first lamp ("", 3, 2, 1, СТАРТ at one a second).
constexpr long long CountdownNs = 5000000000LL;

// What one run looked like from outside the window, in CLOCK_MONOTONIC ns.
struct RunRecord {
    int intervalMs = 0;
    long long start = -1;         // presentation start: the tick that clears the countdown
    std::vector<long long> onset; // a target lamp's colour has turned lit
    std::vector<long long> paint; // that lamp's next paint event
    long long end = -1;           // the panel is back
    int keys = 0;                 // key presses delivered to the window
    double cpuSeconds = 0;        // of the GUI thread, ПУСК to the panel's return
};

// A lamp's colour, the countdown caption and the panel's flag are read when the event that
// changed them has been handled.
class Observer {
public:
    explicit Observer(Form1& form);
    void sync();
    void before(QObject* receiver, QEvent* event, long long t);
    void after(long long end);

    RunRecord* rec = nullptr;
    std::function<void()> onEnd;
    std::function<void(int)> onLamp;

private:
    Form1& m_form;
    bool m_lit[8] = {};
    QString m_caption;
    bool m_panelHidden = false;
    int m_waitingPaint = -1;
};

// Hands every event to the observer, before and after it is handled.
class BenchApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
    Observer* observer = nullptr;

private:
    int m_depth = 0;
};

// CPU time of the calling thread, in seconds.
double threadCpuSeconds();
// Runs the event loop for `ms`.
void pump(int ms);
