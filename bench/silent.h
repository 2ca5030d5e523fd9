#pragma once

// The platform pieces the benchmark does not measure: they do nothing, at once.

#include <QCoreApplication>

#include "platform/platform.h"

class SilentBeeper : public Beeper {
public:
    void beep() override {}
};

class SilentPlayer : public MediaPlayer {
public:
    void setSource(const QString&) override {}
    void stop() override {}
};

class NoTaskBar : public TaskBar {
public:
    Handle find() override { return 0; }
    void show(Handle, int) override {}
    void enable(Handle, bool) override {}
};

// The benchmark's key storm comes from inside the program: nothing to grab or repeat.
class FreeKeyboard : public Keyboard {
public:
    void grab(QWindow&) override {}
    void release() override {}
    KeyRepeat repeat() override { return {}; }
};

// The exit button must not end the benchmark.
class StayingHost : public ProgramHost {
public:
    QString programFolder() override { return QCoreApplication::applicationDirPath(); }
    QChar separator() override { return QLatin1Char('/'); }
    void endProcess() override {}
};
