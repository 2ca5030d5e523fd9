#pragma once

#include <deque>
#include <functional>
#include <random>

#include <QString>
#include <QStringList>

#include "platform/platform.h"
#include "simclock.h"

// Scripted values first; after them a fixed-seed stream, so long runs stay repeatable.
class ScriptedRandom : public RandomSource {
public:
    double next() override {
        ++drawn;
        if (!script.empty()) {
            const double r = script.front();
            script.pop_front();
            return r;
        }
        return std::generate_canonical<double, 53>(m_engine) * 0.999999;
    }
    std::deque<double> script;
    int drawn = 0;

private:
    std::mt19937_64 m_engine{12345};
};

// Everything the fakes are asked to do, in order, as short texts: "beep", "stop",
// "source /x/3000.mp3", "find", "show 0", "enable 0", "end".
struct CallLog {
    QStringList calls;
    std::function<void(const QString&)> onCall; // lets a test look at the window at that moment
    void add(const QString& call) {
        calls << call;
        if (onCall)
            onCall(call);
    }
};

class FakeBeeper : public Beeper {
public:
    explicit FakeBeeper(CallLog& log) : m_log(log) {}
    void beep() override { m_log.add(QStringLiteral("beep")); }

private:
    CallLog& m_log;
};

class FakePlayer : public MediaPlayer {
public:
    explicit FakePlayer(CallLog& log) : m_log(log) {}
    void setSource(const QString& path) override { m_log.add(QStringLiteral("source ") + path); }
    void stop() override { m_log.add(QStringLiteral("stop")); }

private:
    CallLog& m_log;
};

class FakeTaskBar : public TaskBar {
public:
    explicit FakeTaskBar(CallLog& log) : m_log(log) {}
    bool withdrawable() override { return canWithdraw; }
    Handle find() override {
        m_log.add(QStringLiteral("find"));
        return handle;
    }
    void show(Handle h, int command) override {
        m_log.add(QStringLiteral("show %1 %2").arg(h).arg(command));
    }
    void enable(Handle h, bool enable) override {
        m_log.add(QStringLiteral("enable %1 %2").arg(h).arg(enable ? 1 : 0));
    }
    Handle handle = 0x1234; // 0: a desktop without a task bar
    bool canWithdraw = true;

private:
    CallLog& m_log;
};

class FakeHost : public ProgramHost {
public:
    explicit FakeHost(CallLog& log) : m_log(log) {}
    QString programFolder() override { return folder; }
    QChar separator() override { return sep; }
    void endProcess() override { m_log.add(QStringLiteral("end")); }
    QString folder = QStringLiteral("/opt/lampomer");
    QChar sep = QLatin1Char('/');

private:
    CallLog& m_log;
};

// Remembers the grab on its own, out of the call log; repeats as an X server does by
// default: every key but the modifiers, after 660 ms, then every 40 ms.
class FakeKeyboard : public Keyboard {
public:
    void grab(QWindow& window) override {
        grabbedBy = &window;
        ++grabs;
    }
    void release() override {
        grabbedBy = nullptr;
        ++releases;
    }
    KeyRepeat repeat() override { return settings; }

    QWindow* grabbedBy = nullptr;
    int grabs = 0;
    int releases = 0;
    // Shift_L, Shift_R, Alt_L, Alt_R, Ctrl_L by XKB keycode.
    KeyRepeat settings{{50, 62, 64, 108, 37}, 660, 40};
};

// Keeps its own list ("raise", "lower"), apart from the other calls: a run's sound and task
// bar calls read the same with or without it.
class FakePriority : public Priority {
public:
    void raise() override {
        calls << QStringLiteral("raise");
        raised = true;
    }
    void lower() override {
        calls << QStringLiteral("lower");
        raised = false;
    }
    QStringList calls;
    bool raised = false;
};
