#include "platform/win/taskbar.h"

#include <set>

#include <QCoreApplication>

#include "platform/win/copies.h"
#include "platform/win/exitguard.h"
#include "platform/win/traywindow.h"

namespace {

// The task bar through user32, looked up afresh at every call. What it hid is also told to the
// exit guard's watcher, and given back when the session ends (Windows ends the process right
// after it has said so). It stays hidden while any copy of the program runs: only the last
// one to end shows and enables it.
class WindowsTaskBar : public TaskBar {
public:
    WindowsTaskBar() {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             [this] { giveBack(); });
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
            return;
        }
        m_last = leave();
        if (m_last) {
            // Enabled here too, under the lock: a copy starting now finds it as it will stay.
            traywindow::show(handle, command);
            traywindow::enable(handle, true);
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
    // Under the copies' lock: whether this copy was the last one running.
    bool leave() {
        const bool last = !copies::othersRunning(&m_marker);
        m_marker.leave();
        return last;
    }

    void giveBack() {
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
    copies::Marker m_marker;
    bool m_last = false;
};

} // namespace

std::unique_ptr<TaskBar> openWindowsTaskBar() {
    return std::make_unique<WindowsTaskBar>();
}
