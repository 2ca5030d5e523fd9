#pragma once

// The real facilities of the desktop the program runs on.

#include <memory>
#include <random>

#include "platform/platform.h"

class SystemRandom : public RandomSource {
public:
    SystemRandom();
    double next() override;

private:
    std::mt19937_64 m_engine;
};

class SystemHost : public ProgramHost {
public:
    QString programFolder() override;
    QChar separator() override;
    void endProcess() override;
};

// The platform's default alert sound: libcanberra's "bell" on Linux, MessageBeep on Windows.
// beep() only starts it and returns at once.
class SystemBeeper : public Beeper {
public:
    SystemBeeper();
    ~SystemBeeper() override;
    void beep() override;

private:
    struct Bell; // the platform's own
    std::unique_ptr<Bell> m_bell;
};
