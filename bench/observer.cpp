/*
 * Records when a run starts, when its lamps light and are painted, and when it ends, by comparing
 * the form's state around Qt events. BenchApp::notify calls before ahead of each delivery and
 * after once the outermost one returns; after compares the widgets with the state kept from last
 * time. Nothing is recorded while rec is null, so sync exists to take a fresh state.
 */
#include "observer.h"

#include <sys/resource.h>

#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QWindow>

#include "stats.h"
#include "window/form.h"
#include "window/lamp.h"

Observer::Observer(Form1& form) : m_form(form) {
    sync();
}

// Takes the present state as the baseline, so that a lamp already lit or a panel already shown
// does not count as a change.
void Observer::sync() {
    for (int i = 0; i < 8; ++i)
        m_lit[i] = m_form.Shape1[i]->fillColor() == LitColor;
    m_caption = m_form.Label1->text();
    m_panelHidden = m_form.Frame1->isHidden();
}

void Observer::before(QObject* receiver, QEvent* event, long long t) {
    if (!rec)
        return;
    // Only the first paint of the lamp lit last counts, stamped before the widget handles it.
    if (event->type() == QEvent::Paint && m_waitingPaint >= 0 &&
        receiver == m_form.Shape1[m_waitingPaint]) {
        rec->paint.push_back(t);
        m_waitingPaint = -1;
    } else if (event->type() == QEvent::KeyPress && receiver == m_form.windowHandle()) {
        ++rec->keys;
    }
}

void Observer::after(long long end) {
    if (!rec)
        return;
    const QString caption = m_form.Label1->text();
    // Handled, as the onsets are: the lamps' clock waits out the last 0.4 ms of a period
    // inside the tick's event, so its beginning is not the tick's time.
    if (caption.isEmpty() && m_caption == QStringLiteral("СТАРТ") && rec->start < 0) {
        rec->start = end;
        rec->intervalMs = m_form.Timer8.interval();
    }
    m_caption = caption;
    for (int i = 0; i < 8; ++i) {
        const bool lit = m_form.Shape1[i]->fillColor() == LitColor;
        if (lit && !m_lit[i] && rec->start >= 0 && rec->end < 0) {
            rec->onset.push_back(end);
            // Keeps the two lists in step: the earlier onset still lacks its paint, so -1 fills
            // its place before the new lamp starts waiting.
            if (m_waitingPaint >= 0)
                rec->paint.push_back(-1); // never painted while lit
            m_waitingPaint = i;
            if (onLamp)
                onLamp(int(rec->onset.size()));
        }
        m_lit[i] = lit;
    }
    const bool hidden = m_form.Frame1->isHidden();
    if (m_panelHidden && !hidden && rec->start >= 0 && rec->end < 0) {
        rec->end = end;
        if (onEnd)
            onEnd();
    }
    m_panelHidden = hidden;
}

bool BenchApp::notify(QObject* receiver, QEvent* event) {
    const long long begin = nowNs();
    if (observer)
        observer->before(receiver, event, begin);
    ++m_depth;
    const bool result = QApplication::notify(receiver, event);
    --m_depth;
    // An event sent from inside a handler raises the depth to 2 and is back at 1 here, so the
    // state is compared only when the outermost event is done.
    if (observer && m_depth == 0)
        observer->after(nowNs());
    return result;
}

double threadCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
