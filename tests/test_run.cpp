// One run from ПУСК to the end or the abort, and the lamp selector behind it,
// on the simulated clock.

#include <QtTest>

#include "rig.h"

namespace {

// Presents a run to its end and returns the lamps in the order they lit.
QList<int> completeRun(Rig& rig) {
    QList<int> lamps;
    rig.form->Command2->click();
    const qint64 t0 = rig.clock.now();
    rig.clock.advanceTo(t0 + 5000);
    // The period is read only after the countdown, because the form takes it from its interval
    // text at the moment the presentation begins.
    const int period = rig.form->Timer8.interval();
    for (int k = 1; k <= 50; ++k) {
        rig.clock.advanceTo(t0 + 5000 + qint64(k) * period);
        lamps << rig.litTarget();
    }
    // The 50th lamp is still lit at this point. The 51st tick puts it out and brings the panel
    // back, so the caller can click Command2 again for another run.
    rig.clock.advanceTo(t0 + 5000 + 51 * qint64(period));
    return lamps;
}

} // namespace

// Each test builds its own Rig, so clock time, scripted random values and logged calls do not
// carry over between tests or data rows. Qt Test calls a slot ending in _data first and then runs
// the slot of the same name once per row.
class TestRun : public QObject {
    Q_OBJECT

private slots:
    void completeRunTimeline();
    void noLampTwiceInARow();
    void nextLamp_data();
    void nextLamp();
    void nextLampRedrawsUntilDifferent();
    void periodRedraws_data();
    void periodRedraws();
    void stepTimersStartWithTheirFirstPeriod();
    void lightInterference_data();
    void lightInterference();
    void escapeDuringCountdown();
    void escapeDuringPresentation();
    void escapeInIdle();
    void endOfRunPaintsLampsOutFirst();
    void priorityFollowsThePanel_data();
    void priorityFollowsThePanel();
    void presentationPeriodFollowsIntervalText_data();
    void presentationPeriodFollowsIntervalText();
};

// Checks the whole schedule to the millisecond by looking 1 ms before and exactly at each tick:
// five countdown ticks of 1000 ms, then ticks of 800 ms, of which 50 light a lamp and the 51st
// ends the run.
void TestRun::completeRunTimeline() {
    Rig rig;
    Form1& form = *rig.form;
    bool panelHiddenAtBeep = false;
    // The panel is back by the time the run is over, so its state during the beep can only be
    // caught from inside the call.
    rig.log.onCall = [&](const QString& call) {
        if (call == QLatin1String("beep"))
            panelHiddenAtBeep = form.Command2->isHidden() && form.Frame1->isHidden();
    };
    rig.clock.advanceTo(12345); // the selector has been running for a while
    // Drops what was logged before the click, so that the later check for an empty log speaks for
    // this run alone.
    rig.log.calls.clear();

    form.Command2->click();
    const qint64 t0 = rig.clock.now();
    QVERIFY(form.Command2->isHidden() && form.Frame1->isHidden());
    QVERIFY(form.Timer7.enabled());

    // Entry s is the caption from second s on, and entry 0 is what shows before the first tick.
    // The fifth tick clears the label again.
    const char* captions[] = {"", "3", "2", "1", "СТАРТ", ""};
    for (int s = 1; s <= 5; ++s) {
        rig.clock.advanceTo(t0 + 1000 * s - 1);
        QCOMPARE(form.Label1->text(), QString::fromUtf8(captions[s - 1]));
        rig.clock.advanceTo(t0 + 1000 * s);
        QCOMPARE(form.Label1->text(), QString::fromUtf8(captions[s]));
        QCOMPARE(rig.lit(), QStringList());
        QCOMPARE(form.tickCount, qint16(0));
    }
    // The fifth countdown tick hands over: Timer7 stops and Timer8 starts with the 0.8 s period.
    QVERIFY(!form.Timer7.enabled() && form.Timer8.enabled());
    QCOMPARE(form.Timer8.interval(), 800);

    int previous = -1;
    for (int k = 1; k <= 50; ++k) {
        // The first lamp comes one full period after the countdown, at 5800 ms, and the 50th at
        // 45000 ms.
        const qint64 t = t0 + 5000 + 800 * k;
        rig.clock.advanceTo(t - 1);
        // A lamp stays lit until the very tick that lights the next one, so only the first tick is
        // preceded by darkness.
        QCOMPARE(rig.lit().size(), k == 1 ? 0 : 1);
        rig.clock.advanceTo(t);
        const QStringList lit = rig.lit();
        QCOMPARE(lit.size(), 1); // one target lamp, no decoy
        QVERIFY(lit.first().startsWith('T'));
        QVERIFY(rig.litTarget() != previous);
        previous = rig.litTarget();
        QCOMPARE(form.currentLamp, qint16(previous));
        QCOMPARE(form.Label3->text(), QString::number(k));
        QCOMPARE(form.tickCount, qint16(k));
    }

    // 5000 + 51 * 800 = 45800, so the 50th lamp also gets its full 800 ms before the run ends.
    rig.clock.advanceTo(t0 + 45800 - 1);
    QVERIFY(rig.log.calls.isEmpty());
    rig.clock.advanceTo(t0 + 45800);
    QCOMPARE(rig.lit(), QStringList());
    QCOMPARE(rig.log.calls, QStringList({"beep", "stop"})); // the noise is stopped as well
    QVERIFY(panelHiddenAtBeep);
    QVERIFY(!form.Command2->isHidden() && form.Command2->isEnabled());
    // The closing tick is counted but shows no lamp, which is why tickCount ends at 51 while
    // Label3 stays at 50.
    QCOMPARE(form.tickCount, qint16(51));
    QVERIFY(!form.Timer7.enabled() && !form.Timer8.enabled());
    QCOMPARE(form.Label3->text(), QStringLiteral("50"));
    QCOMPARE(form.Label4->text(), QStringLiteral("0"));

    // Another minute on the clock would bring out a timer left running, as a second beep or a
    // changed count.
    rig.clock.advance(60000);
    QCOMPARE(rig.log.calls.count(QStringLiteral("beep")), 1);
    QCOMPARE(form.Label3->text(), QStringLiteral("50"));
}

void TestRun::noLampTwiceInARow() {
    Rig rig;
    QList<int> lamps = completeRun(rig);

    // An aborted run, then another complete one: the selector remembers across both.
    rig.form->Command2->click();
    // 5000 + 800 * 7 is the moment the seventh lamp lights. It is still the current lamp when
    // Escape comes, so the first lamp of the next run has to differ from it.
    rig.clock.advance(5000 + 800 * 7);
    lamps << rig.litTarget();
    rig.form->Form_KeyDown(Escape, 0);
    rig.clock.advance(3000);
    lamps << completeRun(rig);

    // 50 lamps from the first run, one from the aborted run and 50 from the last.
    QCOMPARE(lamps.size(), 101);
    for (int i = 1; i < lamps.size(); ++i) {
        QVERIFY(lamps[i] >= 0 && lamps[i] < 8);
        QVERIFY2(lamps[i] != lamps[i - 1], qPrintable(QStringLiteral("lamp %1").arg(i)));
    }
}

// The expected lamp is the mean of the three counters rounded to the nearest whole number: a sum
// of 7 gives 2.33 and lamp 2, a sum of 11 gives 3.67 and lamp 4. A third of a whole number never
// ends in one half, so there are no ties, and the largest sum, 21, gives 7.
void TestRun::nextLamp_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("lamp");
    QTest::newRow("0 0 0") << 0 << 0 << 0 << 0;
    QTest::newRow("1 0 0") << 1 << 0 << 0 << 0;
    QTest::newRow("1 1 0") << 1 << 1 << 0 << 1;
    QTest::newRow("0 7 0") << 0 << 7 << 0 << 2;
    QTest::newRow("4 4 3") << 4 << 4 << 3 << 4;
    QTest::newRow("7 7 6") << 7 << 7 << 6 << 7;
    QTest::newRow("7 7 7") << 7 << 7 << 7 << 7;
    // The rows named by their sum s come mostly in pairs on either side of a rounding step: 4 / 3
    // rounds down to 1, 5 / 3 rounds up to 2.
    QTest::newRow("s=4") << 2 << 1 << 1 << 1;
    QTest::newRow("s=5") << 2 << 2 << 1 << 2;
    QTest::newRow("s=10") << 4 << 3 << 3 << 3;
    QTest::newRow("s=11") << 4 << 4 << 3 << 4;
    QTest::newRow("s=16") << 6 << 5 << 5 << 5;
    QTest::newRow("s=17") << 6 << 6 << 5 << 6;
    QTest::newRow("s=20") << 7 << 7 << 6 << 7;
}

void TestRun::nextLamp() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, lamp);
    Rig rig;
    Form1& form = *rig.form;
    form.counterA = qint16(a);
    form.counterB = qint16(b);
    form.counterC = qint16(c);
    // Five places on, modulo 8, is never the expected lamp itself, so the mean is accepted at
    // once. For lamp 4 the current lamp is set to 1, and that 1 must then turn up in previousLamp.
    form.currentLamp = qint16((lamp + 5) % 8);
    form.NextLamp();
    QCOMPARE(form.currentLamp, qint16(lamp));
    QCOMPARE(form.previousLamp, qint16((lamp + 5) % 8));
    QCOMPARE(rig.random.drawn, 0); // the mean lamp needs no random value
}

void TestRun::nextLampRedrawsUntilDifferent() {
    {
        // Mean lamp 3 is the lamp lit last: draws of 3 are thrown away, each costing a value.
        Rig rig;
        Form1& form = *rig.form;
        form.counterA = form.counterB = form.counterC = 3;
        form.currentLamp = 3;
        // A draw r stands for lamp floor(r * 8): 0.375 gives 3, 0.49 gives 3.92 and so 3 again,
        // 0.9 gives 7.2 and so 7. The first two repeat the current lamp, so three values are used
        // up.
        rig.random.script = {0.375, 0.49, 0.9};
        form.NextLamp();
        QCOMPARE(form.currentLamp, qint16(7));
        QCOMPARE(form.previousLamp, qint16(3));
        QCOMPARE(rig.random.drawn, 3);
    }
    {
        // First lamp after start-up: counters and currentLamp are all 0, so never lamp 0.
        Rig rig;
        // 0.0 and 0.124 both fall to lamp 0 (0.124 * 8 = 0.992); 0.2 gives 1.6 and so lamp 1.
        rig.random.script = {0.0, 0.124, 0.2};
        rig.form->NextLamp();
        QCOMPARE(rig.form->currentLamp, qint16(1));
        QCOMPARE(rig.random.drawn, 3);
    }
    {
        // Likewise through a real first run straight after start-up, many times over.
        for (int seed = 0; seed < 20; ++seed) {
            Rig rig;
            // Using up a different number of values beforehand starts each pass at another place
            // in the random sequence.
            for (int i = 0; i < seed; ++i)
                rig.random.next();
            rig.form->Command2->click();
            // 5000 ms of countdown and one period of 800 ms: the first lamp has just been lit.
            rig.clock.advance(5800);
            QVERIFY(rig.litTarget() > 0);
        }
    }
}

// The expected periods fit the low end of the range plus the whole part of r * 51, so both ends
// can occur. For Timer4, r = 0.5 gives 25.5, cut to 25, and 50 + 25 = 75.
void TestRun::periodRedraws_data() {
    QTest::addColumn<int>("redraw"); // 4, 5 or 6
    QTest::addColumn<double>("r");
    QTest::addColumn<int>("period");
    // The largest double below 1 stands for the top of a draw that can be 0 but not 1.
    const double below1 = std::nextafter(1.0, 0.0);
    QTest::newRow("Timer4 r=0") << 4 << 0.0 << 50;
    QTest::newRow("Timer4 r<1") << 4 << below1 << 100;
    QTest::newRow("Timer4 r=0.5") << 4 << 0.5 << 75;
    QTest::newRow("Timer5 r=0") << 5 << 0.0 << 100;
    QTest::newRow("Timer5 r<1") << 5 << below1 << 150;
    QTest::newRow("Timer6 r=0") << 6 << 0.0 << 150;
    QTest::newRow("Timer6 r<1") << 6 << below1 << 200;
    QTest::newRow("Timer6 r=1/51") << 6 << 1.0 / 51 << 151;
}

void TestRun::periodRedraws() {
    QFETCH(int, redraw);
    QFETCH(double, r);
    QFETCH(int, period);
    Rig rig;
    Form1& form = *rig.form;
    rig.random.script = {r};
    // Timer4, Timer5 and Timer6 set the periods of Timer1, Timer2 and Timer3 in that order, hence
    // the index redraw - 4.
    Timer* step[] = {&form.Timer1, &form.Timer2, &form.Timer3};
    if (redraw == 4)
        form.Timer4_Timer();
    else if (redraw == 5)
        form.Timer5_Timer();
    else
        form.Timer6_Timer();
    QCOMPARE(step[redraw - 4]->interval(), period);
    // A redraw must also leave the step timer running, not just change its period.
    QVERIFY(step[redraw - 4]->enabled());
    QCOMPARE(rig.random.drawn, 1);
}

void TestRun::stepTimersStartWithTheirFirstPeriod() {
    Rig rig;
    Form1& form = *rig.form;
    rig.random.script = {0.0}; // Timer4's first draw: Timer1 gets 50 ms
    // Timer1 has interval 0 and makes no step until its first period is drawn at 111 ms. Its first
    // step then follows 50 ms later, at 161 ms.
    rig.clock.advanceTo(110);
    QCOMPARE(form.Timer1.interval(), 0);
    QCOMPARE(form.counterA, qint16(0));
    rig.clock.advanceTo(111);
    QCOMPARE(form.Timer1.interval(), 50);
    rig.clock.advanceTo(160);
    QCOMPARE(form.counterA, qint16(0));
    rig.clock.advanceTo(161);
    QCOMPARE(form.counterA, qint16(1));

    // counterB runs down and wraps from 0 to 7 on its first step.
    QCOMPARE(form.counterB, qint16(0));
    rig.clock.advanceTo(479);
    // Only the first draw is scripted, so this period is read back from the timer and checked
    // against its range before it is used to predict the step.
    const int periodB = form.Timer2.interval();
    QVERIFY(periodB >= 100 && periodB <= 150);
    rig.clock.advanceTo(479 + periodB - 1);
    QCOMPARE(form.counterB, qint16(0));
    rig.clock.advanceTo(479 + periodB);
    QCOMPARE(form.counterB, qint16(7));

    // Long afterwards every period stays in its range and every counter in 0..7.
    for (int i = 0; i < 2000; ++i) {
        // 2000 steps of 37 ms cover 74 s. As 37 ms is less than the shortest period of 50 ms, the
        // checks lie closer together than the counter steps.
        rig.clock.advance(37);
        QVERIFY(form.Timer1.interval() >= 50 && form.Timer1.interval() <= 100);
        QVERIFY(form.Timer2.interval() >= 100 && form.Timer2.interval() <= 150);
        // Timer3 is held to its range only after 800 ms, leaving time for its first period to be
        // set.
        if (rig.clock.now() > 800)
            QVERIFY(form.Timer3.interval() >= 150 && form.Timer3.interval() <= 200);
        for (qint16 c : {form.counterA, form.counterB, form.counterC})
            QVERIFY(c >= 0 && c <= 7);
    }
}

void TestRun::lightInterference_data() {
    QTest::addColumn<int>("lamp");
    QTest::addColumn<int>("decoy");
    // The decoys pair the lamps both ways: 0 with 2, 1 with 3, 4 with 5 and 6 with 7.
    const int decoys[] = {2, 3, 0, 1, 5, 4, 7, 6};
    for (int i = 0; i < 8; ++i)
        QTest::addRow("lamp %d", i) << i << decoys[i];
}

void TestRun::lightInterference() {
    QFETCH(int, lamp);
    QFETCH(int, decoy);
    Rig rig;
    Form1& form = *rig.form;
    form.Check1->setChecked(true);
    form.Command2->click();
    rig.clock.advance(5000);
    // Steer the selector: equal counters make their own value the mean lamp.
    form.currentLamp = qint16((lamp + 1) % 8);
    // The current lamp was set to a different one just above, so NextLamp takes this mean without
    // drawing at random.
    form.counterA = form.counterB = form.counterC = qint16(lamp);
    // Calling the handler directly keeps the clock still, so the step timers cannot move the
    // counters in between.
    form.Timer8_Timer();
    QCOMPARE(rig.lit(),
             QStringList({QStringLiteral("T%1").arg(lamp), QStringLiteral("D%1").arg(decoy)}));

    // Four places on always differs from the lamp just lit, so this mean is accepted too. The
    // exact list below also shows that the earlier pair went out: after T1 and D3 only T5 and D4
    // are lit.
    const int next = (lamp + 4) % 8;
    form.counterA = form.counterB = form.counterC = qint16(next);
    form.Timer8_Timer();
    QCOMPARE(rig.lit(), QStringList({QStringLiteral("T%1").arg(next),
                                     QStringLiteral("D%1").arg(partnerOf[next])}));

    // Unticked between runs: a whole run shows no decoy at all.
    form.Form_KeyDown(Escape, 0);
    form.Check1->setChecked(false);
    form.Command2->click();
    const qint64 t0 = rig.clock.now();
    // Looks every 100 ms up to the closing tick, so each 800 ms lamp period is sampled several
    // times.
    for (qint64 t = t0; t <= t0 + 45800; t += 100) {
        rig.clock.advanceTo(t);
        for (const QString& l : rig.lit())
            QVERIFY(l.startsWith('T'));
    }
}

void TestRun::escapeDuringCountdown() {
    Rig rig;
    Form1& form = *rig.form;
    rig.log.calls.clear();
    form.Command2->click();
    // Halfway between the second and third countdown ticks, while the caption is "2".
    rig.clock.advance(2500);
    QCOMPARE(form.Label1->text(), QStringLiteral("2"));
    form.Form_KeyDown(Escape, 0);
    QCOMPARE(form.Label1->text(), QString());
    QVERIFY(!form.Timer7.enabled() && !form.Timer8.enabled());
    QVERIFY(!form.Frame1->isHidden() && form.Command2->isEnabled());
    QCOMPARE(rig.log.calls, QStringList({"stop"}));
    // 600 * 100 ms is a minute, longer than the 45.8 s of a whole run, so a countdown or
    // presentation that went on after Escape would show.
    for (int i = 0; i < 600; ++i) {
        rig.clock.advance(100);
        QCOMPARE(rig.lit(), QStringList());
        QCOMPARE(form.Label1->text(), QString());
    }
    QCOMPARE(form.Label3->text(), QStringLiteral("0"));
    QCOMPARE(form.Label4->text(), QStringLiteral("0"));
}

void TestRun::escapeDuringPresentation() {
    Rig rig;
    Form1& form = *rig.form;
    form.Check1->setChecked(true);
    form.Command2->click();
    // 7800 ms is halfway through the third lamp, with its decoy lit beside it.
    rig.clock.advance(5000 + 800 * 3 + 400);
    const QStringList lit = rig.lit();
    QCOMPARE(lit.size(), 2);
    rig.log.calls.clear();

    form.Form_KeyDown(Escape, 0);
    // Unlike the normal end of a run, Escape leaves the lamps as they are; the next click on
    // Command2 puts them out.
    QCOMPARE(rig.lit(), lit);
    QCOMPARE(form.Label3->text(), QStringLiteral("3"));
    QCOMPARE(form.tickCount, qint16(3));
    QCOMPARE(rig.log.calls, QStringList({"stop"})); // no beep
    QVERIFY(!form.Frame1->isHidden() && form.Check1->isEnabled());
    rig.clock.advance(60000);
    QCOMPARE(rig.lit(), lit);
    QCOMPARE(form.Label3->text(), QStringLiteral("3"));

    // The next run starts clean: lamps out, both counts zero.
    form.Label4->setText(QStringLiteral("2"));
    form.Command2->click();
    QCOMPARE(rig.lit(), QStringList());
    QCOMPARE(form.Label3->text(), QStringLiteral("0"));
    QCOMPARE(form.Label4->text(), QStringLiteral("0"));
    QCOMPARE(form.tickCount, qint16(0));
}

void TestRun::escapeInIdle() {
    Rig rig;
    Form1& form = *rig.form;
    // One shape is lit by hand, so that there is something for Escape to change if it wrongly
    // acted while no run is on.
    form.Shape2[5]->setFillColor(LitColor);
    // Gathers the state into one list that can be compared as a whole. findChildren also reaches
    // nested widgets, so labels and buttons added later are covered.
    auto look = [&] {
        QStringList s = rig.lit();
        for (QLabel* l : form.findChildren<QLabel*>())
            s << l->text() << QString::number(l->isVisible());
        for (QAbstractButton* b : form.findChildren<QAbstractButton*>())
            s << QString::number(b->isHidden()) << QString::number(b->isEnabled());
        s << QString::number(form.tickCount) << QString::number(form.currentLamp);
        return s;
    };
    const QStringList before = look();
    form.Form_KeyDown(Escape, 0);
    QCOMPARE(look(), before);
    QVERIFY(!form.Timer7.enabled() && !form.Timer8.enabled());
}

// The subject sees the lamps go out on the 51st tick, before the panel's controls come back,
// and the panel's return leaves the mouse as it found it.
void TestRun::endOfRunPaintsLampsOutFirst() {
    Rig rig;
    Form1& form = *rig.form;
    form.show();
    // Paint events are only delivered once the window is exposed, and the checks below rest on
    // them.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    struct Paints : QObject {
        QList<std::pair<bool, bool>> seen; // lamp lit, panel shown
        Form1* form = nullptr;
        // The filter sees the event before the lamp paints itself. Returning false lets the
        // painting go ahead as usual.
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                seen.append({static_cast<Lamp*>(o)->isLit(), form->Frame1->isVisible()});
            return false;
        }
    };

    QWidget holder; // a grab already held when the run ends
    for (QWidget* grabber : {static_cast<QWidget*>(nullptr), &holder}) {
        form.Command2->click();
        const qint64 t0 = rig.clock.now();
        rig.clock.advanceTo(t0 + 5000 + 50 * 800);
        // Delivers the paint still pending for the 50th lamp before the filter is installed;
        // otherwise that one could be recorded first, with the lamp still lit.
        QCoreApplication::processEvents();
        Paints paints;
        paints.form = &form;
        // The lamp must be looked up while it is lit, as litTarget finds it by its light.
        Lamp* lamp = form.Shape1[rig.litTarget()];
        lamp->installEventFilter(&paints);
        if (grabber)
            grabber->grabMouse();

        // No events are processed after this step, so the recorded paint must happen within the
        // closing tick itself.
        rig.clock.advanceTo(t0 + 5000 + 51 * 800);
        QVERIFY(!form.Frame1->isHidden());
        QVERIFY(!paints.seen.isEmpty());
        // The first paint must find the lamp out and the panel not yet visible.
        QCOMPARE(paints.seen.first(), std::make_pair(false, false));
        QCOMPARE(QWidget::mouseGrabber(), grabber);
        lamp->removeEventFilter(&paints);
        if (grabber)
            grabber->releaseMouse();
    }
}

void TestRun::priorityFollowsThePanel_data() {
    QTest::addColumn<int>("endAfterMs"); // from ПУСК
    QTest::addColumn<QString>("how");
    QTest::newRow("run to its end") << 45800 << "end";
    QTest::newRow("Escape in the countdown") << 2500 << "escape";
    QTest::newRow("Escape among the lamps") << 5000 + 800 * 3 + 400 << "escape";
    QTest::newRow("window closed during a run") << 5000 + 800 * 10 << "close";
}

// Raised from HidePanel to ShowPanel, whichever way the run ends, and never left raised
// when the process ends.
void TestRun::priorityFollowsThePanel() {
    QFETCH(int, endAfterMs);
    QFETCH(QString, how);
    Rig rig;
    Form1& form = *rig.form;
    QCOMPARE(rig.priority.calls, QStringList());
    // Starts as true, so the check further down can only pass if "end" was called with the
    // priority already lowered.
    bool raisedAtEnd = true;
    rig.log.onCall = [&](const QString& call) {
        if (call == QLatin1String("end"))
            raisedAtEnd = rig.priority.raised;
    };

    // The second run shows that the priority is raised anew after it has been lowered.
    for (int run = 0; run < 2; ++run) {
        rig.priority.calls.clear();
        form.Command2->click();
        QCOMPARE(rig.priority.calls, QStringList({"raise"}));
        const qint64 t0 = rig.clock.now();
        // Stops short of the end time, because in the row that runs to its end the step to 45800
        // ms itself finishes the run and lowers the priority.
        for (qint64 t = t0; t < t0 + endAfterMs; t += 100) {
            rig.clock.advanceTo(t);
            QVERIFY(rig.priority.raised);
        }
        rig.clock.advanceTo(t0 + endAfterMs);
        if (how == QLatin1String("escape"))
            form.Form_KeyDown(Escape, 0);
        else if (how == QLatin1String("close"))
            form.close();
        QVERIFY(!rig.priority.raised);
        QCOMPARE(rig.priority.calls.first(), QStringLiteral("raise"));
        QCOMPARE(rig.priority.calls.last(), QStringLiteral("lower"));
        // Exactly one raise per run, with a lower as the last call; how often it is lowered is
        // left open.
        QCOMPARE(rig.priority.calls.count(QStringLiteral("raise")), 1);
        if (how == QLatin1String("close")) {
            QVERIFY(rig.log.calls.contains(QStringLiteral("end")));
            QVERIFY(!raisedAtEnd);
            // The window is closed, so there is no second run to start.
            return;
        }
        QVERIFY(!form.Frame1->isHidden());
        rig.clock.advance(10000);
        QVERIFY(!rig.priority.raised);
    }
}

// The text holds seconds with a decimal comma and the period is in milliseconds: "0,85" becomes
// 850.
void TestRun::presentationPeriodFollowsIntervalText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("period");
    QTest::newRow("0,4") << "0,4" << 400;
    QTest::newRow("0,8") << "0,8" << 800;
    QTest::newRow("1,2") << "1,2" << 1200;
    QTest::newRow("0,85") << "0,85" << 850;
    QTest::newRow("1,15") << "1,15" << 1150;
}

void TestRun::presentationPeriodFollowsIntervalText() {
    QFETCH(QString, text);
    QFETCH(int, period);
    Rig rig;
    Form1& form = *rig.form;
    form.Command2->click();
    const qint64 t0 = rig.clock.now();
    rig.clock.advance(2500);
    form.Label2->setText(text); // read when the presentation begins, not at the click
    rig.clock.advanceTo(t0 + 5000);
    QCOMPARE(form.Timer8.interval(), period);
    rig.clock.advanceTo(t0 + 5000 + period - 1);
    QCOMPARE(rig.lit(), QStringList());
    rig.clock.advanceTo(t0 + 5000 + period);
    QCOMPARE(rig.lit().size(), 1);
    // The end scales with the period as well: at 400 ms the 51st tick comes 5000 + 20400 = 25400
    // ms after the click, and 1 ms earlier the run is still on.
    rig.clock.advanceTo(t0 + 5000 + 51 * period - 1);
    QCOMPARE(form.Label3->text(), QStringLiteral("50"));
    QVERIFY(form.Timer8.enabled());
    rig.clock.advanceTo(t0 + 5000 + 51 * period);
    QVERIFY(!form.Timer8.enabled());
    QCOMPARE(rig.lit(), QStringList());
}

// The test class is declared in a .cpp file, so the moc output has to be included after it;
// without it the meta-object code that Q_OBJECT declares would be undefined at link time.
QTEST_MAIN(TestRun)
#include "test_run.moc"
