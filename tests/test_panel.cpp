// The operator's commands: the interval text under "+" and "-", reset, exit, and the
// task bar calls around start-up and exit. Run under several locales by CTest.

#include <clocale>
#include <random>

#include <QtTest>

#include "rig.h"
#include "window/numbertext.h"

namespace {

// The 17 interval texts run from the lower to the upper limit in steps of 0,05, without trailing
// zeros. Their order matters, because randomWalkStaysOnTheGrid moves an index through them.
const QStringList grid = {"0,4",  "0,45", "0,5",  "0,55", "0,6",  "0,65", "0,7",  "0,75", "0,8",
                          "0,85", "0,9",  "0,95", "1",    "1,05", "1,1",  "1,15", "1,2"};

} // namespace

class TestPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void numberText_data();
    void numberText();
    void plusAndMinusWalkTheGrid();
    void randomWalkStaysOnTheGrid();
    void nextRunUsesTheText();
    void reset_data();
    void reset();
    void exitRestoresTaskBarThenEnds_data();
    void exitRestoresTaskBarThenEnds();
};

// Qt Test calls this once before the other tests, and a failure here keeps them from running under
// the wrong locale.
void TestPanel::initTestCase() {
    // Under a locale whose decimal point is the comma or the point alike.
    const char* wanted = std::getenv("LAMPOMER_TEST_LOCALE");
    // Without the variable the check is skipped and the tests run under whatever locale is active.
    // setlocale with a null pointer only asks for the current name and changes nothing.
    if (wanted) {
        QVERIFY2(QByteArray(std::setlocale(LC_ALL, nullptr)).contains(wanted),
                 "locale not active: run localedef for it");
    }
    qInfo() << "C locale" << std::setlocale(LC_ALL, nullptr) << "decimal point"
            << std::localeconv()->decimal_point << "Qt locale" << QLocale().name();
}

// Sums such as 0.8 + 0.05 are binary fractions that can miss the decimal value in their last bits.
// Writing 15 significant digits hides that, so the text is "0,85" with no tail.
void TestPanel::numberText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.8 + 0.05") << 0.8 + 0.05 << "0,85";
    QTest::newRow("0.95 + 0.05") << 0.95 + 0.05 << "1";
    QTest::newRow("1.15 + 0.05") << 1.15 + 0.05 << "1,2";
    QTest::newRow("0.45 - 0.05") << 0.45 - 0.05 << "0,4";
    QTest::newRow("whole") << 50.0 << "50";
    QTest::newRow("count") << 9.0 + 1 << "10";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("15 digits") << 1.0 / 3 << "0,333333333333333";
    QTest::newRow("large") << 123456.0 << "123456";
}

void TestPanel::numberText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(writeNumberText(value), text);
    // The expected number comes from the text, not from value, since 1.0 / 3 loses digits when
    // written. The C locale wants a point, so the comma is replaced first.
    QCOMPARE(readNumberText(text), QLocale::c().toDouble(QString(text).replace(',', '.')));
}

void TestPanel::plusAndMinusWalkTheGrid() {
    Rig rig;
    Form1& form = *rig.form;
    QStringList up;
    // Eight steps lead from 0,8 to 1,2; the ninth click must leave the text at the limit.
    for (int i = 0; i < 9; ++i) {
        form.Command1->click();
        up << form.Label2->text();
    }
    QCOMPARE(up, QStringList({"0,85", "0,9", "0,95", "1", "1,05", "1,1", "1,15", "1,2", "1,2"}));
    // A single step back gives 1,15 at once, so the click at the limit left no hidden surplus
    // behind.
    form.Command3->click();
    QCOMPARE(form.Label2->text(), QStringLiteral("1,15"));

    // Setting the label alone is enough to move the starting point, because the buttons work from
    // its text.
    form.Label2->setText(QStringLiteral("0,8"));
    QStringList down;
    for (int i = 0; i < 9; ++i) {
        form.Command3->click();
        down << form.Label2->text();
    }
    QCOMPARE(down,
             QStringList({"0,75", "0,7", "0,65", "0,6", "0,55", "0,5", "0,45", "0,4", "0,4"}));
    form.Command1->click();
    QCOMPARE(form.Label2->text(), QStringLiteral("0,45"));

    // Sixteen up from 0,4 and sixteen down again land exactly on the limits.
    form.Label2->setText(QStringLiteral("0,4"));
    for (int i = 0; i < 16; ++i)
        form.Command1->click();
    QCOMPARE(form.Label2->text(), QStringLiteral("1,2"));
    QCOMPARE(readNumberText(form.Label2->text()), 1.2);
    for (int i = 0; i < 16; ++i)
        form.Command3->click();
    QCOMPARE(form.Label2->text(), QStringLiteral("0,4"));
    QCOMPARE(readNumberText(form.Label2->text()), 0.4);
}

void TestPanel::randomWalkStaysOnTheGrid() {
    Rig rig;
    Form1& form = *rig.form;
    // A fixed seed makes a failing walk repeatable, and mt19937 yields the same numbers with every
    // standard library. Taking the low bit avoids the distributions, whose results may differ
    // between libraries.
    std::mt19937 coin(7);
    int index = grid.indexOf(QStringLiteral("0,8"));
    for (int i = 0; i < 10000; ++i) {
        if (coin() & 1) {
            form.Command1->click();
            // The index follows the same limits as the buttons, 0 to 16, so a click at either end
            // leaves both where they were.
            index = std::min(index + 1, int(grid.size()) - 1);
        } else {
            form.Command3->click();
            index = std::max(index - 1, 0);
        }
        QCOMPARE(form.Label2->text(), grid[index]);
    }
}

void TestPanel::nextRunUsesTheText() {
    Rig rig;
    Form1& form = *rig.form;
    // Eight steps down from 0,8 give 0,4, which becomes a Timer8 interval of 400 ms once the
    // countdown is over.
    for (int i = 0; i < 8; ++i)
        form.Command3->click();
    form.Command2->click();
    rig.clock.advance(5000);
    QCOMPARE(form.Timer8.interval(), 400);
    // Escape ends the first run early; the step up to 0,45 must then show in the second run as 450
    // ms.
    form.Form_KeyDown(27, 0);
    form.Command1->click();
    form.Command2->click();
    rig.clock.advance(5000);
    QCOMPARE(form.Timer8.interval(), 450);
    // The run takes 51 intervals but Label3 stops at 50: the last tick ends the run and is not
    // counted.
    rig.clock.advance(450 * 51);
    QCOMPARE(form.Label3->text(), QStringLiteral("50"));
}

void TestPanel::reset_data() {
    QTest::addColumn<bool>("aborted");
    QTest::newRow("after a complete run") << false;
    QTest::newRow("after an abort with lamps lit") << true;
}

void TestPanel::reset() {
    QFETCH(bool, aborted);
    Rig rig;
    Form1& form = *rig.form;
    form.Check1->setChecked(true);
    form.Check3->setChecked(true);
    // One step up from 0,8 gives 0,85, hence the 850 ms ticks below. The aborted row stops 10 ms
    // after the third tick, the other after all 51.
    form.Command1->click();
    form.Command2->click();
    rig.clock.advance(aborted ? 5000 + 850 * 3 + 10 : 5000 + 850 * 51);
    if (aborted) {
        form.Form_KeyDown(27, 0);
        QCOMPARE(rig.lit().size(), 2); // a target lamp and its decoy
    }
    // Nonzero values are planted so that the reset has a count to clear and a rotation step it
    // must leave alone.
    form.Label4->setText(QStringLiteral("2"));
    form.noiseStep = 2;

    // Takes a snapshot of everything the reset must keep, as text so that one comparison covers it
    // all. tickCount, Label3, Label4 and the lamps are left out because the reset changes them.
    // The lambda captures by reference, so a second call reads the state after the click.
    auto untouched = [&] {
        QStringList s = {form.Label2->text(), form.Label1->text()};
        for (QCheckBox* c : {form.Check1, form.Check2, form.Check3})
            s << QString::number(c->isChecked());
        for (const Timer* t : {&form.Timer1, &form.Timer2, &form.Timer3, &form.Timer4, &form.Timer5,
                               &form.Timer6, &form.Timer7, &form.Timer8, &form.Timer9})
            s << QStringLiteral("%1/%2").arg(t->enabled()).arg(t->interval());
        for (qint16 v : {form.counterA, form.counterB, form.counterC, form.currentLamp,
                         form.previousLamp, form.noiseStep})
            s << QString::number(v);
        return s;
    };
    const QStringList before = untouched();
    // The lamp is noted for the key check at the end. Skill rebuild is ticked, so that check has
    // to send the partner's key; the lamp's own key would prove nothing.
    const int lamp = form.currentLamp;
    rig.log.calls.clear();

    form.Command4->click();
    QCOMPARE(form.tickCount, qint16(0));
    QCOMPARE(form.Label3->text(), QStringLiteral("0"));
    QCOMPARE(form.Label4->text(), QStringLiteral("0"));
    QCOMPARE(rig.lit(), QStringList());
    QCOMPARE(untouched(), before);
    QCOMPARE(rig.log.calls, QStringList()); // no player, no task bar

    // The lamp put out by the reset is not counted by its key afterwards.
    form.Form_KeyDown(keyOf[partnerOf[lamp]], 0);
    QCOMPARE(form.Label4->text(), QStringLiteral("0"));
}

void TestPanel::exitRestoresTaskBarThenEnds_data() {
    QTest::addColumn<quintptr>("handle");
    QTest::newRow("task bar") << quintptr(0x1234);
    QTest::newRow("no task bar") << quintptr(0);
}

void TestPanel::exitRestoresTaskBarThenEnds() {
    QFETCH(quintptr, handle);
    Rig rig;
    // A desktop with no task bar: the same calls with the null handle, nothing else.
    rig.taskBar.handle = handle;
    // The Rig's first form was built before the handle was changed, so a second one is needed to
    // run the start-up calls with it.
    rig.form = std::make_unique<Form1>(layout4x3(),
                                       Platform{rig.clock, rig.random, rig.beeper, rig.player,
                                                rig.taskBar, rig.host, rig.keyboard, rig.priority});
    const QString h = QString::number(handle);
    // The first three entries belong to the Rig's own form and are skipped; the rest must be
    // exactly the new form's calls.
    QCOMPARE(rig.log.calls.mid(3), QStringList({"find", "show " + h + " 0", "enable " + h + " 0"}));
    rig.log.calls.clear();
    rig.form->Command5->click();
    // The task bar is looked up again and restored before "end", since nothing could restore it
    // after the program has ended. Here "end" is only logged, so the test goes on to compare the
    // order.
    QCOMPARE(rig.log.calls, QStringList({"find", "show " + h + " 5", "enable " + h + " 1", "end"}));
}

QTEST_MAIN(TestPanel)
#include "test_panel.moc"
