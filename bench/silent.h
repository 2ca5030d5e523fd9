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

// The exit button must not end the benchmark.
class StayingHost : public ProgramHost {
public:
    QString programFolder() override { return QCoreApplication::applicationDirPath(); }
    QChar separator() override { return QLatin1Char('/'); }
    void endProcess() override {}
};
