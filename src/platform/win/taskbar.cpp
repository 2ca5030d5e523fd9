#include "platform/win/taskbar.h"

#include <set>

#include <QCoreApplication>
#include <QTimer>

#include "platform/win/copies.h"
#include "platform/win/exitguard.h"
#include "platform/win/traywindow.h"

namespace {

// The task bar through user32, looked up afresh at every call, and with it the task bars of
// the further monitors: hidden and disabled with it, and given back with it. While they are
// hidden, a task bar that appears (a monitor plugged in, the shell started again) is hidden
// and disabled too. What it hid is also told to the exit guard's watcher, and given back when
// the session ends (Windows ends the process right after it has said so). They stay hidden
// while any copy of the program runs: only the last one to end shows and enables them.
class WindowsTaskBar : public TaskBar {
public:
    WindowsTaskBar() {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             [this] { giveBack(); });
        // Windows tells no other process of a new window; looking costs a few microseconds.
        m_watch.setInterval(250);
        QObject::connect(&m_watch, &QTimer::timeout, [this] { hideNew(); });
    }

    Handle find() override { return traywindow::find(); }

    void show(Handle handle, int command) override {
        const copies::Lock lock;
        if (command == Hide) {
            m_marker.join();
            if (handle != 0) {
                exitguard::hiding(handle);
                m_hidden.insert(handle);
            }
            traywindow::show(handle, command);
            for (const Handle other : traywindow::findSecondary())
                hideOther(other);
            m_watch.start();
            return;
        }
        m_watch.stop();
        m_last = leave();
        if (m_last) {
            // Enabled here too, under the lock: a copy starting now finds it as it will stay.
            traywindow::show(handle, command);
            traywindow::enable(handle, true);
        }
        // The others now; the one asked for is given back by enable().
        for (auto it = m_hidden.begin(); it != m_hidden.end();) {
            if (*it == handle) {
                ++it;
                continue;
            }
            if (m_last) {
                traywindow::show(*it, Show);
                traywindow::enable(*it, true);
            }
            exitguard::shown(*it);
            it = m_hidden.erase(it);
        }
    }

    void enable(Handle handle, bool enable) override {
        if (!enable || m_last)
            traywindow::enable(handle, enable);
        // Given back, or left to the copy that ends last.
        if (enable && m_hidden.erase(handle) != 0)
            exitguard::shown(handle);
    }

private:
    // A task bar besides the one asked for: hidden and disabled at once, reported first. One
    // already held that showed itself again is hidden again.
    void hideOther(Handle handle) {
        if (m_hidden.insert(handle).second)
            exitguard::hiding(handle);
        else if (!traywindow::shownOrEnabled(handle))
            return;
        traywindow::show(handle, Hide);
        traywindow::enable(handle, false);
    }

    void hideNew() {
        // Under the lock, as at start: a copy ending now must see what this one holds.
        const copies::Lock lock;
        if (const Handle primary = traywindow::find(); primary != 0)
            hideOther(primary);
        for (const Handle other : traywindow::findSecondary())
            hideOther(other);
    }

    // Under the copies' lock: whether this copy was the last one running.
    bool leave() {
        const bool last = !copies::othersRunning(&m_marker);
        m_marker.leave();
        return last;
    }

    void giveBack() {
        m_watch.stop();
        const copies::Lock lock;
        const bool last = leave();
        for (const Handle handle : m_hidden) {
            if (last) {
                traywindow::show(handle, Show);
                traywindow::enable(handle, true);
            }
            exitguard::shown(handle);
        }
        m_hidden.clear();
    }

    std::set<Handle> m_hidden;
    QTimer m_watch;
    copies::Marker m_marker;
    bool m_last = false;
};

} // namespace

std::unique_ptr<TaskBar> openWindowsTaskBar() {
    return std::make_unique<WindowsTaskBar>();
}
