#include "platform/taskbar_win.h"

#include <set>

#include <QCoreApplication>

#include "platform/exitguard_win.h"
#include "platform/traywindow_win.h"

namespace {

// The task bar through user32, looked up afresh at every call. What it hid is also told to the
// exit guard's watcher, and given back when the session ends (Windows ends the process right
// after it has said so).
class WindowsTaskBar : public TaskBar {
public:
    WindowsTaskBar() {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             [this] { giveBack(); });
    }

    Handle find() override { return traywindow::find(); }

    void show(Handle handle, int command) override {
        if (command == Hide && handle != 0) {
            exitguard::hiding(handle);
            m_hidden.insert(handle);
        }
        traywindow::show(handle, command);
    }

    void enable(Handle handle, bool enable) override {
        traywindow::enable(handle, enable);
        if (enable && m_hidden.erase(handle) != 0)
            exitguard::shown(handle);
    }

private:
    void giveBack() {
        for (const Handle handle : m_hidden) {
            traywindow::show(handle, Show);
            traywindow::enable(handle, true);
            exitguard::shown(handle);
        }
        m_hidden.clear();
    }

    std::set<Handle> m_hidden;
};

} // namespace

std::unique_ptr<TaskBar> openWindowsTaskBar() {
    return std::make_unique<WindowsTaskBar>();
}
