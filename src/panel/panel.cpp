#include <QLabel>

#include "window/form.h"
#include "window/numbertext.h"

namespace {

constexpr double Step = 0.05;
constexpr double Longest = 1.2;
constexpr double Shortest = 0.4;

} // namespace

// "+": exact comparison is enough, every written value reads back on the 0,05 grid.
void Form1::Command1_Click() {
    if (readNumberText(Label2->text()) == Longest)
        return;
    Label2->setText(writeNumberText(readNumberText(Label2->text()) + Step));
}

// "-"
void Form1::Command3_Click() {
    if (readNumberText(Label2->text()) == Shortest)
        return;
    Label2->setText(writeNumberText(readNumberText(Label2->text()) - Step));
}

// "СБРОС": its steps begin StartRun too, written out there (see why there).
void Form1::Command4_Click() {
    tickCount = 0;
    Label3->setText(QStringLiteral("0"));
    Label4->setText(QStringLiteral("0"));
    PutOutAllLamps();
}

// "ВЫХОД"
void Form1::Command5_Click() {
    ApplicationBar(true);
    m_platform.priority.lower();
    m_platform.host.endProcess();
}
