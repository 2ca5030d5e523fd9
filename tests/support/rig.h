#pragma once

#include <memory>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "fakes.h"
#include "subject.h"
#include "window/form.h"
#include "window/lamp.h"

// One window on the simulated clock with every platform facility faked.
struct Rig {
    // `barWithdrawable` false: a desktop whose bar the window must cover.
    explicit Rig(const Layout& layout = layout4x3(), bool barWithdrawable = true) {
        taskBar.canWithdraw = barWithdrawable;
        form = std::make_unique<Form1>(
            layout, Platform{clock, random, beeper, player, taskBar, host, keyboard, priority});
    }

    // Lamps lit now, as "T3" (target lamp 3) and "D1" (decoy lamp 1).
    QStringList lit() const {
        QStringList out;
        for (int i = 0; i < 8; ++i) {
            if (form->Shape1[i]->fillColor() == LitColor)
                out << QStringLiteral("T%1").arg(i);
        }
        for (int i = 0; i < 8; ++i) {
            if (form->Shape2[i]->fillColor() == LitColor)
                out << QStringLiteral("D%1").arg(i);
        }
        return out;
    }

    // The one lit target lamp, or -1.
    int litTarget() const {
        for (int i = 0; i < 8; ++i) {
            if (form->Shape1[i]->fillColor() == LitColor)
                return i;
        }
        return -1;
    }

    CallLog log;
    SimClock clock;
    ScriptedRandom random;
    FakeBeeper beeper{log};
    FakePlayer player{log};
    FakeTaskBar taskBar{log};
    FakeHost host{log};
    FakeKeyboard keyboard;
    FakePriority priority;
    std::unique_ptr<Form1> form;
};
