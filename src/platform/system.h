#pragma once

// The real facilities of the desktop the program runs on, owned in one place.

#include <memory>
#include <random>

#include "platform/platform.h"
#include "platform/timer.h"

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

// Every real facility, made for the operating system the program was built for (each
// system's folder makes its own: linux/system.cpp, win/system.cpp). Made after the
// application object, which the task bar, the player and the bell ask about the desktop.
// The player comes from the caller, which knows what it plays.
class SystemPlatform {
public:
    explicit SystemPlatform(std::unique_ptr<MediaPlayer> player);
    ~SystemPlatform();
    SystemPlatform(const SystemPlatform&) = delete;
    SystemPlatform& operator=(const SystemPlatform&) = delete;

    // The bundle the window is given; valid while this object lives.
    Platform platform();

private:
    QtClock m_clock{Qt::PreciseTimer};
    SystemRandom m_random;
    std::unique_ptr<Beeper> m_beeper;
    SystemHost m_host;
    std::unique_ptr<MediaPlayer> m_player;
    std::unique_ptr<TaskBar> m_taskBar;
    std::unique_ptr<Keyboard> m_keyboard;
    std::unique_ptr<Priority> m_priority;
};
