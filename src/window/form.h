#pragma once

#include <array>

#include <QWidget>

#include "platform/platform.h"
#include "platform/timer.h"
#include "window/layout.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class KeyPreview;
class Lamp;
enum class NativeKeys;

// The test window: every control, the nine timers and the test state.
// Its handlers are defined in the folder of the subsystem that owns them.
class Form1 : public QWidget {
public:
    Form1(const Layout& layout, const Platform& platform, QWidget* parent = nullptr);
    ~Form1() override;

    // Controls, in the order of the window's stacking (topmost first).
    QPushButton* Command5;
    QPushButton* Command4;
    QCheckBox* Check3;
    QCheckBox* Check2;
    QCheckBox* Check1;
    QPushButton* Command3;
    QPushButton* Command1;
    QPushButton* Command2;
    QGroupBox* Frame1;
    QLabel* Label4;
    QLabel* Label3;
    QLabel* Label7;
    QLabel* Label6;
    QLabel* Label5;
    QLabel* Label2;
    QWidget* WindowsMediaPlayer1;
    QLabel* Label1;
    std::array<Lamp*, 8> Shape2;
    std::array<Lamp*, 8> Shape1;

    // The nine timers: what each tick does, and its period.
    //   Timer1-3  step the selector's counters A (up), B (down), C (up);
    //             drawn anew 50-100, 100-150, 150-200 ms (loose)
    //   Timer4-6  draw the periods of Timer1-3; 111, 479, 800 ms, from creation (loose)
    //   Timer7    the countdown "3", "2", "1", "СТАРТ", then starts Timer8; 1000 ms
    //   Timer8    puts out the lamps and lights the next (50 lamps), the 51st tick ends the
    //             run; the interval under "+" and "-"
    //   Timer9    the next tone of the sound interference; 4000 ms
    Timer Timer1, Timer2, Timer3, Timer4, Timer5, Timer6, Timer7, Timer8, Timer9;

    // Test state.
    qint16 counterA = 0;
    qint16 counterB = 0;
    qint16 counterC = 0;
    qint16 currentLamp = 0;
    qint16 previousLamp = 0;
    qint16 tickCount = 0;
    qint16 noiseStep = 0;

    // window/
    void Form_Load();
    void HidePanel();
    void ShowPanel();
    void ApplicationBar(bool Visible);

    // run/
    void StartRun();
    void Timer7_Timer();
    void Timer8_Timer();
    void EndRun();
    // Paints the target lamp lit last and its decoy partner now, not when the event loop next
    // paints the window. Every other lamp went out at an earlier tick and was painted then.
    void PaintLastLampsNow();
    void AbortRun();
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer();
    void Timer4_Timer();
    void Timer5_Timer();
    void Timer6_Timer();
    void NextLamp();
    void Form_KeyDown(qint16 KeyCode, qint16 Shift);

    // panel/
    void Command1_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();

    // noise/
    void StartNoise();
    void StopNoise();
    void Timer9_Timer();

    // Installs key preview on the native window for native codes of this kind.
    void installKeyPreview(NativeKeys kind);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class ControlMaker;
    void createControls(const Layout& layout);
    void createButtonsAndCheckBoxes(const Layout& layout, ControlMaker& maker);
    void createFrame(const Layout& layout, ControlMaker& maker);
    void createPlaceholder(const Layout& layout);
    void createCountdown(const Layout& layout, ControlMaker& maker);
    void createLamps(const Layout& layout);
    // Every caption in one face, then the texts.
    void setCaptions(const ControlMaker& maker);
    void nameForReaders();
    void stackControls();
    void orderTabs();
    void connectHandlers();
    // The window made as large as the screen, full screen, with the board in its middle.
    void coverScreen(const QRect& screen);
    // Every target lamp in index order, then every decoy lamp.
    void PutOutAllLamps();
    // The 22 settings of HidePanel and ShowPanel, in their order.
    void SetPanel(bool shown);

    Platform m_platform;
    // Where the program put the window: it is not movable, so it goes back there if moved.
    QPoint m_placement;
    KeyPreview* m_keyPreview = nullptr;
    // Holds the mouse grab while the panel's controls are shown; it is never shown itself.
    QWidget m_pointerHold;
    // Below 1 where the screen is too small for the window.
    double m_scale = 1;
    // Where the window covers the screen: the board's place in it; null otherwise.
    QRect m_board;
};
