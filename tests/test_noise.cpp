// Sound interference on the simulated clock: which tone is set when, the rotation step
// carried from run to run, and the stops at every end and abort.

#include <QtTest>

#include "rig.h"

namespace {

// The order of the calls is kept while "stop" and "beep" drop out; mid(7) cuts "source " with its
// space, so "source /opt/lampomer/3000.mp3" becomes the bare path.
QStringList sources(const QStringList& calls) {
    QStringList out;
    for (const QString& c : calls) {
        if (c.startsWith(QLatin1String("source ")))
            out << c.mid(7);
    }
    return out;
}

} // namespace

// Each test function builds its own Rig, so no rotation step or log entry passes from one test or
// data row to the next.
class TestNoise : public QObject {
    Q_OBJECT

private slots:
    void rotationAcrossTwoRuns();
    void stopsAtEveryEndAndAbort_data();
    void stopsAtEveryEndAndAbort();
    void resetAndStartLeaveTheNoiseAlone();
    void tonePath_data();
    void tonePath();
};

void TestNoise::rotationAcrossTwoRuns() {
    Rig rig;
    Form1& form = *rig.form;
    form.Check2->setChecked(true);
    // Building the form has already logged its task bar calls, which would otherwise head the list
    // compared below.
    rig.log.calls.clear();
    QStringList atStart;
    // The log holds no times, so this hook notes the clock at the moment of each call, in entries
    // such as "9000 1000.mp3".
    rig.log.onCall = [&](const QString& call) {
        if (call.startsWith(QLatin1String("source")))
            atStart << QStringLiteral("%1 %2").arg(rig.clock.now()).arg(call.section('/', -1));
    };
    form.Command2->click();
    const qint64 t0 = rig.clock.now();
    rig.clock.advanceTo(t0 + 4999);
    QVERIFY(rig.log.calls.isEmpty());
    rig.clock.advanceTo(t0 + 5000);
    QCOMPARE(rig.log.calls, QStringList({"stop", "source /opt/lampomer/3000.mp3"}));
    QVERIFY(form.Timer9.enabled());

    // 45800 is the 5000 ms countdown plus 51 ticks of 800 ms. The tenth rotation tick falls at
    // 45000; an eleventh would come at 49000, after the end.
    rig.clock.advanceTo(t0 + 45800);
    // Ten rotation ticks, 4 s apart, each after a stop; then the stop at the end.
    QStringList expected = {"5000 3000.mp3"};
    const char* rotation[] = {"1000.mp3", "4000.mp3", "3000.mp3"};
    // Tick 1 at 9000 gives 1000.mp3, tick 3 at 17000 gives 3000.mp3, and tick 4 at 21000 begins
    // the cycle again. These times leave out t0, so they rely on a clock that starts at 0.
    for (int k = 1; k <= 10; ++k)
        expected << QStringLiteral("%1 %2").arg(5000 + 4000 * k).arg(rotation[(k - 1) % 3]);
    QCOMPARE(atStart, expected);
    // The start tone and ten rotation tones log two calls each, 22 entries with "stop" at the even
    // indexes; the end adds two more.
    QCOMPARE(rig.log.calls.size(), 2 * 11 + 2);
    for (int i = 0; i < 22; i += 2)
        QCOMPARE(rig.log.calls[i], QStringLiteral("stop"));
    QCOMPARE(rig.log.calls.mid(22), QStringList({"beep", "stop"}));
    // Ten ticks from step 0 leave 10 % 3 = 1.
    QCOMPARE(form.noiseStep, qint16(1));
    QVERIFY(!form.Timer9.enabled());

    // The next run starts with the start tone again and goes on where the rotation stopped.
    rig.log.calls.clear();
    atStart.clear();
    form.Command2->click();
    const qint64 t1 = rig.clock.now();
    // Step 1 plays 4000.mp3 at 9000, then step 2 plays 3000.mp3 at 13000 and wraps to 0. The start
    // tone at 5000 does not move the step.
    rig.clock.advanceTo(t1 + 5000 + 8000);
    QCOMPARE(atStart, QStringList({QStringLiteral("%1 3000.mp3").arg(t1 + 5000),
                                   QStringLiteral("%1 4000.mp3").arg(t1 + 9000),
                                   QStringLiteral("%1 3000.mp3").arg(t1 + 13000)}));
    QCOMPARE(form.noiseStep, qint16(0));
}

// Escape at 9100 comes 100 ms after the first rotation tick, hence two sources in the row with
// sound. At 2500 the countdown is still running, so there is a stop but no tone.
void TestNoise::stopsAtEveryEndAndAbort_data() {
    QTest::addColumn<bool>("sound");
    QTest::addColumn<int>("escapeAt"); // ms after ПУСК, 0: a complete run
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("complete, no sound") << false << 0 << QStringList({"beep", "stop"});
    QTest::newRow("escape in countdown, sound") << true << 2500 << QStringList({"stop"});
    QTest::newRow("escape in presentation, no sound") << false << 9100 << QStringList({"stop"});
    QTest::newRow("escape in presentation, sound")
        << true << 9100
        << QStringList({"stop", "source /opt/lampomer/3000.mp3", "stop",
                        "source /opt/lampomer/1000.mp3", "stop"});
}

void TestNoise::stopsAtEveryEndAndAbort() {
    QFETCH(bool, sound);
    QFETCH(int, escapeAt);
    QFETCH(QStringList, calls);
    Rig rig;
    Form1& form = *rig.form;
    form.Check2->setChecked(sound);
    form.noiseStep = 0;
    rig.log.calls.clear();
    form.Command2->click();
    if (escapeAt) {
        rig.clock.advance(escapeAt);
        form.Form_KeyDown(27, 0);
    }
    // Two minutes outlast a complete run of 45800 ms, so this also carries the rows without Escape
    // to their end.
    rig.clock.advance(120000); // no rotation tick after the end
    QCOMPARE(rig.log.calls, calls);
    QVERIFY(!form.Timer9.enabled());
    // Only a rotation tick moves the step, so it is 1 just where a second source was logged.
    QCOMPARE(form.noiseStep, qint16(sources(calls).size() > 1 ? 1 : 0));
}

void TestNoise::resetAndStartLeaveTheNoiseAlone() {
    Rig rig;
    Form1& form = *rig.form;
    form.Check2->setChecked(true);
    form.noiseStep = 2;
    rig.log.calls.clear();
    form.Command4->click();
    form.Command2->click();
    rig.clock.advance(4999);
    QCOMPARE(rig.log.calls, QStringList());
    QCOMPARE(form.noiseStep, qint16(2));
    // From step 2 the first rotation tick plays the start tone a second time.
    rig.clock.advance(1 + 4000);
    QCOMPARE(sources(rig.log.calls),
             QStringList({"/opt/lampomer/3000.mp3", "/opt/lampomer/3000.mp3"}));
    QCOMPARE(form.noiseStep, qint16(0));
}

// Folder, separator and file name are joined as they stand: a folder that already ends in its
// separator, such as "/", gives a doubled one.
void TestNoise::tonePath_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("path");
    QTest::newRow("linux") << "/usr/lib/lampomer"
                           << "/"
                           << "/usr/lib/lampomer/3000.mp3";
    QTest::newRow("linux root") << "/"
                                << "/"
                                << "//3000.mp3";
    QTest::newRow("windows") << "C:\\Лампомер"
                             << "\\"
                             << "C:\\Лампомер\\3000.mp3";
    QTest::newRow("windows drive root") << "D:\\"
                                        << "\\"
                                        << "D:\\\\3000.mp3";
    QTest::newRow("spaces") << "/home/a b/x"
                            << "/"
                            << "/home/a b/x/3000.mp3";
}

void TestNoise::tonePath() {
    QFETCH(QString, folder);
    QFETCH(QString, separator);
    QFETCH(QString, path);
    Rig rig;
    // The form already exists when the folder changes, so the path has to be built at the time
    // StartNoise is called.
    rig.host.folder = folder;
    rig.host.sep = separator.at(0);
    rig.form->StartNoise();
    QCOMPARE(sources(rig.log.calls), QStringList({path}));
}

QTEST_MAIN(TestNoise)
#include "test_noise.moc"
