#pragma once

// The platform's facilities that the window uses, handed to it as one bundle:
// the real ones in the programs, fakes in the tests.

#include <cstdint>
#include <vector>

#include <QString>

class Clock;
class QWindow;

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Uniform in [0, 1), one stream for the whole program.
    virtual double next() = 0;
};

class Beeper {
public:
    virtual ~Beeper() = default;
    // The platform's default alert sound.
    virtual void beep() = 0;
};

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;
    // Plays the file once from its start at half volume, without waiting.
    virtual void setSource(const QString& path) = 0;
    // Silences whatever plays, at once.
    virtual void stop() = 0;
};

class TaskBar {
public:
    using Handle = std::uintptr_t; // 0: no task bar found
    static constexpr int Hide = 0; // SW_HIDE
    static constexpr int Show = 5; // SW_SHOW

    virtual ~TaskBar() = default;
    // False where the desktop draws a bar that no program can take away (a Wayland
    // compositor's, or one an X11 compositor draws itself): the window then covers the whole
    // screen instead, for as long as the program runs.
    virtual bool withdrawable() { return true; }
    virtual Handle find() = 0;
    virtual void show(Handle handle, int command) = 0;
    virtual void enable(Handle handle, bool enable) = 0;
};

// No task bar the program can reach (no X display; the benchmarks): nothing to hide.
class NoTaskBar : public TaskBar {
public:
    Handle find() override { return 0; }
    void show(Handle, int) override {}
    void enable(Handle, bool) override {}
};

// How the platform repeats held keys: those it leaves unrepeated (by native code, as the key
// preview reads it) get repeated key-downs at its own delay and interval.
struct KeyRepeat {
    std::vector<quint32> unrepeated;
    int delayMs = 0;
    int intervalMs = 0;
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Until release(), the keys stay with this window: no other window, nor the desktop's
    // own shortcuts, can take them; and where the platform lets it, the pointer stays within
    // it, so that no click reaches the desktop.
    virtual void grab(QWindow& window) = 0;
    virtual void release() = 0;
    virtual KeyRepeat repeat() = 0;
};

// No keyboard to hold and no repeat to add (no X display; the benchmarks).
class NoKeyboard : public Keyboard {
public:
    void grab(QWindow&) override {}
    void release() override {}
    KeyRepeat repeat() override { return {}; }
};

class ProgramHost {
public:
    virtual ~ProgramHost() = default;
    // Folder of the running program file, in the platform's own notation.
    virtual QString programFolder() = 0;
    virtual QChar separator() = 0;
    // Ends the process at once; no further handler runs.
    virtual void endProcess() = 0;
};

// How soon the window's thread runs when it wakes. During a run it is raised, so that the
// lamps keep their time on a busy machine; wherever the system grants nothing, nothing
// changes and nothing is said.
class Priority {
public:
    virtual ~Priority() = default;
    // Raises the calling thread (the window's); may be granted a little later.
    virtual void raise() = 0;
    // Back to normal once the window has painted what it was just told (the panel's return),
    // within a fraction of a second; harmless when not raised.
    virtual void lower() = 0;
};

// Never raised (the benchmarks' comparison, tests of other things).
class NoPriority : public Priority {
public:
    void raise() override {}
    void lower() override {}
};

struct Platform {
    Clock& clock;
    RandomSource& random;
    Beeper& beeper;
    MediaPlayer& player;
    TaskBar& taskBar;
    ProgramHost& host;
    Keyboard& keyboard;
    Priority& priority;
};
