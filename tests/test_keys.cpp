// The subject's keys: the key table with and without skill rebuild, and key events
// through the real key preview on the native window, by physical key.

#include <QtTest>

#include "keys/keys.h"
#include "rig.h"

namespace {

void press(Form1& form, int qtKey, quint32 scanCode, quint32 virtualKey, const QString& text,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
    QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, scanCode, virtualKey, 0, text, autoRepeat);
    QCoreApplication::sendEvent(form.windowHandle(), &event);
}

void release(Form1& form, int qtKey, quint32 scanCode) {
    QKeyEvent event(QEvent::KeyRelease, qtKey, Qt::NoModifier, scanCode, 0, 0);
    QCoreApplication::sendEvent(form.windowHandle(), &event);
}

} // namespace

class TestKeys : public QObject {
    Q_OBJECT

private slots:
    void keyTable_data();
    void keyTable();
    void repeatsAndShift();
    void escapeThenKeyInIdle();
    void nativeKeys_data();
    void nativeKeys();
    void keysGoOnToTheFocusedControl();
    void heldKeyRepeats_data();
    void heldKeyRepeats();
    void repeatEnds_data();
    void repeatEnds();
    void heldAcrossARun_data();
    void heldAcrossARun();
    void keyboardHeldDuringRun();
};

void TestKeys::keyTable_data() {
    QTest::addColumn<int>("lamp");
    QTest::addColumn<bool>("rebuild");
    for (int lamp = 0; lamp < 8; ++lamp) {
        QTest::addRow("lamp %d", lamp) << lamp << false;
        QTest::addRow("lamp %d rebuilt", lamp) << lamp << true;
    }
}

void TestKeys::keyTable() {
    QFETCH(int, lamp);
    QFETCH(bool, rebuild);
    Rig rig;
    Form1& form = *rig.form;
    form.Check3->setChecked(rebuild);
    // With skill rebuild a lamp answers its partner's key.
    const qint16 right = keyOf[rebuild ? partnerOf[lamp] : lamp];
    QList<qint16> others(std::begin(keyOf), std::end(keyOf));
    others << 81 /*Q*/ << 17 /*Ctrl*/ << 13 /*Enter*/ << 104 /*keypad 8*/ << 0;
    for (qint16 key : others) {
        if (key == right)
            continue;
        form.Shape1[lamp]->setFillColor(LitColor);
        form.Shape2[partnerOf[lamp]]->setFillColor(LitColor);
        form.Form_KeyDown(key, 0);
        QVERIFY2(form.Shape1[lamp]->fillColor() == LitColor, qPrintable(QString::number(key)));
        QCOMPARE(form.Label4->text(), QStringLiteral("0"));
    }
    form.Form_KeyDown(right, 0);
    QCOMPARE(form.Shape1[lamp]->fillColor(), UnlitColor);
    QCOMPARE(form.Shape2[partnerOf[lamp]]->fillColor(), LitColor); // decoys never answer keys
    QCOMPARE(form.Label4->text(), QStringLiteral("1"));

    // The right key for a lamp that is not lit changes nothing.
    form.Form_KeyDown(right, 0);
    QCOMPARE(form.Label4->text(), QStringLiteral("1"));
    QCOMPARE(rig.lit(), QStringList({QStringLiteral("D%1").arg(partnerOf[lamp])}));
}

void TestKeys::repeatsAndShift() {
    Rig rig;
    Form1& form = *rig.form;
    form.Shape1[2]->setFillColor(LitColor);
    press(form, Qt::Key_J, 0, 0, "j");
    for (int i = 0; i < 5; ++i)
        press(form, Qt::Key_J, 0, 0, "j", Qt::NoModifier, true); // held: auto-repeat
    QCOMPARE(form.Label4->text(), QStringLiteral("1"));
    form.Shape1[2]->setFillColor(LitColor); // a later tick lights it again while J is held
    press(form, Qt::Key_J, 0, 0, "j", Qt::NoModifier, true);
    QCOMPARE(form.Label4->text(), QStringLiteral("2"));
    QCOMPARE(rig.lit(), QStringList());

    // Shift then 8: two key-downs, the shift state plays no part.
    form.Shape1[0]->setFillColor(LitColor);
    press(form, Qt::Key_Shift, 0, 0, {}, Qt::ShiftModifier);
    QCOMPARE(form.Shape1[0]->fillColor(), LitColor);
    press(form, Qt::Key_Asterisk, 0, 0, "*", Qt::ShiftModifier);
    QCOMPARE(form.Shape1[0]->fillColor(), LitColor); // "*" names no physical key here
    form.Form_KeyDown(56, 1);
    QCOMPARE(form.Shape1[0]->fillColor(), UnlitColor);
    form.Shape1[6]->setFillColor(LitColor);
    press(form, Qt::Key_Shift, 0, 0, {}, Qt::ShiftModifier);
    QCOMPARE(form.Shape1[6]->fillColor(), UnlitColor);
    QCOMPARE(form.Label4->text(), QStringLiteral("4"));
}

void TestKeys::escapeThenKeyInIdle() {
    Rig rig;
    Form1& form = *rig.form;
    form.Command2->click();
    rig.clock.advance(5000 + 800 * 4 + 100);
    const int lamp = rig.litTarget();
    QVERIFY(lamp >= 0);
    form.Form_KeyDown(Escape, 0);
    QCOMPARE(rig.litTarget(), lamp); // no row answers Escape
    QVERIFY(!form.Timer8.enabled());

    // Skill rebuild ticked in Idle: the lamp now answers its partner's key only.
    form.Check3->setChecked(true);
    form.Form_KeyDown(keyOf[lamp], 0);
    QCOMPARE(rig.litTarget(), lamp);
    form.Check3->setChecked(false);
    form.Form_KeyDown(keyOf[partnerOf[lamp]], 0);
    QCOMPARE(rig.litTarget(), lamp);
    form.Form_KeyDown(keyOf[lamp], 0);
    QCOMPARE(rig.litTarget(), -1);
    QCOMPARE(form.Label4->text(), QStringLiteral("1"));
    QCOMPARE(form.Label3->text(), QStringLiteral("4"));
}

void TestKeys::nativeKeys_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<uint>("virtualKey");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lamp"); // put out, or -1 for none

    const int xkb = int(NativeKeys::XkbKeycode), win = int(NativeKeys::WindowsScanCode),
              none = int(NativeKeys::None);
    const int keypad = int(Qt::KeypadModifier);
    // X11 keycodes, US layout: the key's own letter.
    QTest::newRow("xkb us 8") << xkb << int(Qt::Key_8) << 0 << 17u << 0x38u << "8" << 0;
    QTest::newRow("xkb us P") << xkb << int(Qt::Key_P) << 0 << 33u << 0x70u << "p" << 1;
    QTest::newRow("xkb us J") << xkb << int(Qt::Key_J) << 0 << 44u << 0x6au << "j" << 2;
    QTest::newRow("xkb us T") << xkb << int(Qt::Key_T) << 0 << 28u << 0x74u << "t" << 3;
    QTest::newRow("xkb Alt_L") << xkb << int(Qt::Key_Alt) << 0 << 64u << 0xffe9u << "" << 4;
    QTest::newRow("xkb Alt_R") << xkb << int(Qt::Key_Alt) << 0 << 108u << 0xffeau << "" << 4;
    QTest::newRow("xkb Space") << xkb << int(Qt::Key_Space) << 0 << 65u << 0x20u << " " << 5;
    QTest::newRow("xkb Shift_L") << xkb << int(Qt::Key_Shift) << 0 << 50u << 0xffe1u << "" << 6;
    QTest::newRow("xkb Shift_R") << xkb << int(Qt::Key_Shift) << 0 << 62u << 0xffe2u << "" << 6;
    QTest::newRow("xkb Tab") << xkb << int(Qt::Key_Tab) << 0 << 23u << 0xff09u << "\t" << 7;
    // Russian layout: same keycodes, Cyrillic keys and text.
    QTest::newRow("xkb ru P=з") << xkb << 0x417 << 0 << 33u << 0x6c7u << "з" << 1;
    QTest::newRow("xkb ru J=о") << xkb << 0x41e << 0 << 44u << 0x6cfu << "о" << 2;
    QTest::newRow("xkb ru T=е") << xkb << 0x415 << 0 << 28u << 0x6c5u << "е" << 3;
    QTest::newRow("xkb ru 8") << xkb << int(Qt::Key_8) << 0 << 17u << 0x38u << "8" << 0;
    // Not the key's place: keypad 8, and a layout where another key types "p".
    QTest::newRow("xkb keypad 8") << xkb << int(Qt::Key_8) << keypad << 80u << 0xffb8u << "8" << -1;
    QTest::newRow("xkb p elsewhere") << xkb << int(Qt::Key_P) << 0 << 27u << 0x70u << "p" << -1;
    QTest::newRow("xkb Q") << xkb << int(Qt::Key_Q) << 0 << 24u << 0x71u << "q" << -1;
    QTest::newRow("xkb Ctrl") << xkb << int(Qt::Key_Control) << 0 << 37u << 0xffe3u << "" << -1;
    // Windows scan codes (0x100: extended), whatever the virtual key and the text say.
    QTest::newRow("win 8") << win << int(Qt::Key_8) << 0 << 0x09u << 0x38u << "8" << 0;
    QTest::newRow("win ru P=з") << win << 0x417 << 0 << 0x19u << 0x50u << "з" << 1;
    QTest::newRow("win dvorak P=l") << win << int(Qt::Key_L) << 0 << 0x19u << 0x4cu << "l" << 1;
    QTest::newRow("win dvorak J=h") << win << int(Qt::Key_H) << 0 << 0x24u << 0x48u << "h" << 2;
    QTest::newRow("win dvorak T=y") << win << int(Qt::Key_Y) << 0 << 0x14u << 0x59u << "y" << 3;
    QTest::newRow("win dvorak R=p") << win << int(Qt::Key_P) << 0 << 0x13u << 0x50u << "p" << -1;
    QTest::newRow("win LAlt") << win << int(Qt::Key_Alt) << 0 << 0x38u << 0x12u << "" << 4;
    QTest::newRow("win RAlt") << win << int(Qt::Key_Alt) << 0 << 0x138u << 0xa5u << "" << 4;
    QTest::newRow("win Space") << win << int(Qt::Key_Space) << 0 << 0x39u << 0x20u << " " << 5;
    QTest::newRow("win LShift") << win << int(Qt::Key_Shift) << 0 << 0x2au << 0xa0u << "" << 6;
    QTest::newRow("win RShift") << win << int(Qt::Key_Shift) << 0 << 0x36u << 0xa1u << "" << 6;
    QTest::newRow("win Tab") << win << int(Qt::Key_Tab) << 0 << 0x0fu << 0x09u << "\t" << 7;
    QTest::newRow("win numpad 8") << win << int(Qt::Key_8) << keypad << 0x48u << 0x68u << "8" << -1;
    // The arrow up is the extended key at the keypad 8's scan code.
    QTest::newRow("win arrow up") << win << int(Qt::Key_Up) << 0 << 0x148u << 0x26u << "" << -1;
    QTest::newRow("win RCtrl") << win << int(Qt::Key_Control) << 0 << 0x11du << 0xa3u << "" << -1;
    // No scan code (a key sent by a program): the virtual key.
    QTest::newRow("win vk P") << win << int(Qt::Key_P) << 0 << 0u << 0x50u << "p" << 1;
    QTest::newRow("win vk RMenu") << win << int(Qt::Key_Alt) << 0 << 0u << 0xa5u << "" << 4;
    QTest::newRow("win vk numpad 8") << win << int(Qt::Key_8) << keypad << 0u << 0x68u << "8" << -1;
    // No native codes: the Qt key.
    QTest::newRow("qt P") << none << int(Qt::Key_P) << 0 << 0u << 0u << "p" << 1;
    QTest::newRow("qt 8") << none << int(Qt::Key_8) << 0 << 0u << 0u << "8" << 0;
    QTest::newRow("qt keypad 8") << none << int(Qt::Key_8) << keypad << 0u << 0u << "8" << -1;
    QTest::newRow("qt Backtab") << none << int(Qt::Key_Backtab) << 0 << 0u << 0u << "" << 7;
    QTest::newRow("qt AltGr") << none << int(Qt::Key_AltGr) << 0 << 0u << 0u << "" << 4;
}

void TestKeys::nativeKeys() {
    QFETCH(int, kind);
    QFETCH(int, qtKey);
    QFETCH(int, modifiers);
    QFETCH(uint, scanCode);
    QFETCH(uint, virtualKey);
    QFETCH(QString, text);
    QFETCH(int, lamp);
    Rig rig;
    Form1& form = *rig.form;
    form.installKeyPreview(NativeKeys(kind));
    for (Lamp* l : form.Shape1)
        l->setFillColor(LitColor);
    press(form, qtKey, scanCode, virtualKey, text, Qt::KeyboardModifiers(modifiers));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(form.Shape1[i]->fillColor() == UnlitColor, i == lamp);
    QCOMPARE(form.Label4->text(), lamp < 0 ? QStringLiteral("0") : QStringLiteral("1"));
}

void TestKeys::keysGoOnToTheFocusedControl() {
    Rig rig;
    Form1& form = *rig.form;
    form.installKeyPreview(NativeKeys::XkbKeycode);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    form.Command2->setFocus();
    QCOMPARE(QApplication::focusWidget(), form.Command2);

    // Tab with the panel shown: counted for lamp 7 and then moves the focus as usual.
    form.Shape1[7]->setFillColor(LitColor);
    press(form, Qt::Key_Tab, 23, 0xff09, "\t");
    QCOMPARE(form.Shape1[7]->fillColor(), UnlitColor);
    QCOMPARE(QApplication::focusWidget(), form.Command1);

    // During a run nothing can take the focus; Escape from the native window aborts.
    form.Command2->click();
    rig.clock.advance(1000);
    for (QWidget* w : form.findChildren<QWidget*>())
        QVERIFY(!(w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)));
    press(form, Qt::Key_Tab, 23, 0xff09, "\t");
    press(form, Qt::Key_Escape, 9, 0xff1b, "\x1b");
    QVERIFY(!form.Timer7.enabled());
    QCOMPARE(form.Label1->text(), QString());
    QVERIFY(form.Command2->isVisible());
}

void TestKeys::heldKeyRepeats_data() {
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<int>("lamp");
    QTest::addColumn<bool>("synthesized");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("interval");
    QTest::newRow("left Shift") << int(Qt::Key_Shift) << 50u << 6 << true << 660 << 40;
    QTest::newRow("right Shift") << int(Qt::Key_Shift) << 62u << 6 << true << 660 << 40;
    QTest::newRow("left Alt") << int(Qt::Key_Alt) << 64u << 4 << true << 660 << 40;
    QTest::newRow("right Alt") << int(Qt::Key_Alt) << 108u << 4 << true << 660 << 40;
    QTest::newRow("left Shift, the platform's own delay and interval")
        << int(Qt::Key_Shift) << 50u << 6 << true << 250 << 100;
    // The platform repeats P itself: nothing is added, or a held P would count twice.
    QTest::newRow("P") << int(Qt::Key_P) << 33u << 1 << false << 660 << 40;
}

// A held key that the platform leaves unrepeated: key-downs after its delay, then at its
// interval, into the same handler as real ones; none after the release.
void TestKeys::heldKeyRepeats() {
    QFETCH(int, qtKey);
    QFETCH(uint, scanCode);
    QFETCH(int, lamp);
    QFETCH(bool, synthesized);
    QFETCH(int, delay);
    QFETCH(int, interval);
    Rig rig;
    Form1& form = *rig.form;
    rig.keyboard.settings.delayMs = delay;
    rig.keyboard.settings.intervalMs = interval;
    form.installKeyPreview(NativeKeys::XkbKeycode);
    Lamp* target = form.Shape1[lamp];
    target->setFillColor(LitColor);
    press(form, qtKey, scanCode, 0, QString());
    QCOMPARE(target->fillColor(), UnlitColor);

    target->setFillColor(LitColor);
    rig.clock.advance(delay - 1);
    QCOMPARE(target->fillColor(), LitColor);
    rig.clock.advance(1);
    QCOMPARE(target->fillColor(), synthesized ? UnlitColor : LitColor);
    if (synthesized) {
        target->setFillColor(LitColor);
        rig.clock.advance(interval - 1);
        QCOMPARE(target->fillColor(), LitColor);
        rig.clock.advance(1);
        QCOMPARE(target->fillColor(), UnlitColor);
        target->setFillColor(LitColor);
        rig.clock.advance(interval);
        QCOMPARE(target->fillColor(), UnlitColor);
    }
    const QString count = form.Label4->text();
    QCOMPARE(count, synthesized ? QStringLiteral("4") : QStringLiteral("1"));

    release(form, qtKey, scanCode);
    target->setFillColor(LitColor);
    rig.clock.advance(5000);
    QCOMPARE(target->fillColor(), LitColor);
    QCOMPARE(form.Label4->text(), count);
}

void TestKeys::repeatEnds_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("ends");
    QTest::newRow("another key pressed") << "press P" << true;
    QTest::newRow("the other Shift pressed") << "press Shift_R" << true;
    QTest::newRow("focus lost") << "focus out" << true;
    QTest::newRow("another key released") << "release Alt" << false;
    QTest::newRow("the other Shift released") << "release Shift_R" << false;
}

// Only the key pressed last repeats, as on every platform; the window losing the focus
// will not see the release, so it ends the repeats too.
void TestKeys::repeatEnds() {
    QFETCH(QString, what);
    QFETCH(bool, ends);
    Rig rig;
    Form1& form = *rig.form;
    form.installKeyPreview(NativeKeys::XkbKeycode);
    Lamp* shiftLamp = form.Shape1[6];
    press(form, Qt::Key_Shift, 50, 0, QString());
    rig.clock.advance(700);
    shiftLamp->setFillColor(LitColor);
    rig.clock.advance(40);
    QCOMPARE(shiftLamp->fillColor(), UnlitColor); // repeating

    if (what == QLatin1String("press P")) {
        press(form, Qt::Key_P, 33, 0, QStringLiteral("p"));
        release(form, Qt::Key_P, 33);
    } else if (what == QLatin1String("press Shift_R")) {
        press(form, Qt::Key_Shift, 62, 0, QString());
        release(form, Qt::Key_Shift, 62);
    } else if (what == QLatin1String("focus out")) {
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(form.windowHandle(), &out);
    } else if (what == QLatin1String("release Alt")) {
        release(form, Qt::Key_Alt, 64);
    } else if (what == QLatin1String("release Shift_R")) {
        release(form, Qt::Key_Shift, 62);
    }
    shiftLamp->setFillColor(LitColor);
    rig.clock.advance(2000);
    QCOMPARE(shiftLamp->fillColor(), ends ? LitColor : UnlitColor);
}

void TestKeys::heldAcrossARun_data() {
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<int>("lamp");
    QTest::newRow("left Shift") << int(Qt::Key_Shift) << 50u << 6;
    QTest::newRow("right Alt") << int(Qt::Key_Alt) << 108u << 4;
}

// Held from the countdown to the end of a run, the key puts out its lamp every time it
// lights, as a held key that the platform repeats does.
void TestKeys::heldAcrossARun() {
    QFETCH(int, qtKey);
    QFETCH(uint, scanCode);
    QFETCH(int, lamp);
    Rig rig;
    Form1& form = *rig.form;
    form.installKeyPreview(NativeKeys::XkbKeycode);
    form.Command2->click();
    press(form, qtKey, scanCode, 0, QString());
    int shown = 0;
    bool wasLit = false;
    for (int t = 0; t < 5000 + 51 * 800 + 100; t += 10) {
        rig.clock.advance(10);
        const bool lit = form.Shape1[lamp]->fillColor() == LitColor;
        if (lit && !wasLit)
            ++shown;
        wasLit = lit;
    }
    QVERIFY(!form.Timer8.enabled());
    QVERIFY2(shown >= 3, qPrintable(QStringLiteral("lamp %1 lit %2 times").arg(lamp).arg(shown)));
    QCOMPARE(form.Label4->text(), QString::number(shown));
}

// From HidePanel to ShowPanel the keys stay with the window; between runs they are free.
void TestKeys::keyboardHeldDuringRun() {
    Rig rig;
    Form1& form = *rig.form;
    form.installKeyPreview(NativeKeys::XkbKeycode);
    QCOMPARE(rig.keyboard.grabs, 0);
    form.Command2->click();
    QCOMPARE(rig.keyboard.grabbedBy, form.windowHandle());
    rig.clock.advance(7000);
    QCOMPARE(rig.keyboard.grabbedBy, form.windowHandle());
    press(form, Qt::Key_Escape, 9, 0, QStringLiteral("\x1b"));
    QCOMPARE(rig.keyboard.grabbedBy, nullptr);
    QCOMPARE(rig.keyboard.releases, 1);

    form.Command2->click();
    QCOMPARE(rig.keyboard.grabs, 2);
    rig.clock.advance(5000 + 51 * 800);
    QVERIFY(!form.Timer8.enabled());
    QCOMPARE(rig.keyboard.grabbedBy, nullptr);
    QCOMPARE(rig.keyboard.releases, 2);
}

QTEST_MAIN(TestKeys)
#include "test_keys.moc"
