#include <QCheckBox>
#include <QLabel>

#include "keys/keys.h"
#include "run/partner.h"
#include "window/form.h"
#include "window/lamp.h"
#include "window/numbertext.h"

namespace {

// The key of each lamp with skill rebuild unticked.
constexpr int keyOfLamp[8] = {'8', 'P', 'J', 'T', vk::Alt, vk::Space, vk::Shift, vk::Tab};

} // namespace

void Form1::Form_KeyDown(qint16 KeyCode, qint16 /*Shift*/) {
    if (KeyCode == vk::Escape)
        AbortRun();
    for (int lamp = 0; lamp < 8; ++lamp) {
        // Skill rebuild ticked: the key answers for the partner lamp.
        const int index = Check3->isChecked() ? Partner[lamp] : lamp;
        if (KeyCode == keyOfLamp[lamp] && Shape1[index]->fillColor() == LitColor) {
            Shape1[index]->setFillColor(UnlitColor);
            Label4->setText(plusOne(Label4->text()));
        }
    }
}
