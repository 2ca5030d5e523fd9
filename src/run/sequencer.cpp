#include <cmath>

#include <QCheckBox>
#include <QLabel>
#include <QRegion>

#include "run/partner.h"
#include "window/form.h"
#include "window/lamp.h"
#include "window/numbertext.h"

// The first four steps are those of "СБРОС" (Command4_Click), written out in both: each
// handler reads as its own sequence of steps, and a change to one button leaves the other be.
void Form1::StartRun() {
    tickCount = 0;
    Label3->setText(QStringLiteral("0"));
    Label4->setText(QStringLiteral("0"));
    PutOutAllLamps();
    HidePanel();
    Timer7.setEnabled(true);
}

void Form1::Timer7_Timer() {
    tickCount = 0;
    // Kept on purpose: the countdown's state is its caption, read back and compared.
    const QString caption = Label1->text();
    if (caption == QStringLiteral("СТАРТ")) {
        Timer7.setEnabled(false);
        // Kept on purpose: nearbyint rounds a half to the even neighbour.
        Timer8.setInterval(int(std::nearbyint(readNumberText(Label2->text()) * 1000)));
        Timer8.setEnabled(true);
        Label1->setText(QString());
        if (Check2->isChecked())
            StartNoise();
    } else if (caption.isEmpty()) {
        Label1->setText(QStringLiteral("3"));
    } else {
        const double n = readNumberText(caption);
        if (n == 3)
            Label1->setText(QStringLiteral("2"));
        else if (n == 2)
            Label1->setText(QStringLiteral("1"));
        else if (n == 1)
            Label1->setText(QStringLiteral("СТАРТ"));
    }
}

void Form1::Timer8_Timer() {
    tickCount = qint16(tickCount + 1);
    PutOutAllLamps();
    if (tickCount == 51) {
        EndRun();
        return;
    }
    NextLamp();
    Shape1[currentLamp]->setFillColor(LitColor);
    if (Check1->isChecked())
        Shape2[Partner[currentLamp]]->setFillColor(LitColor);
    Label3->setText(plusOne(Label3->text()));
}

void Form1::EndRun() {
    // The subject sees the lamps go out on the tick, in a frame of their own: the panel's
    // return repaints most of the window and comes a millisecond later.
    PaintLastLampsNow();
    m_platform.beeper.beep();
    Timer8.setEnabled(false);
    ShowPanel();
    StopNoise();
}

void Form1::PaintLastLampsNow() {
    repaint(QRegion(Shape1[currentLamp]->geometry()) + Shape2[Partner[currentLamp]]->geometry());
}

void Form1::AbortRun() {
    Timer7.setEnabled(false);
    Label1->setText(QString());
    Timer8.setEnabled(false);
    ShowPanel();
    StopNoise();
}
