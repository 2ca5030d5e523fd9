#include <QCheckBox>
#include <QLabel>

#include "panel/numbertext.h"
#include "window/form.h"
#include "window/lamp.h"

namespace {

struct KeyRow {
    qint16 keyCode;
    int lamp;        // skill rebuild unticked
    int rebuiltLamp; // skill rebuild ticked: the partner lamp
};

// 8, P, J, T, Alt, Space, Shift, Tab.
constexpr KeyRow keyTable[] = {
    {56, 0, 2}, {80, 1, 3}, {74, 2, 0}, {84, 3, 1}, {18, 4, 5}, {32, 5, 4}, {16, 6, 7}, {9, 7, 6},
};

constexpr qint16 EscapeKey = 27;

} // namespace

void Form1::Form_KeyDown(qint16 KeyCode, qint16 /*Shift*/) {
    if (KeyCode == EscapeKey)
        AbortRun();
    for (const KeyRow& row : keyTable) {
        const int index = Check3->isChecked() ? row.rebuiltLamp : row.lamp;
        if (KeyCode == row.keyCode && Shape1[index]->fillColor() == LitColor) {
            Shape1[index]->setFillColor(UnlitColor);
            Label4->setText(plusOne(Label4->text()));
        }
    }
}
