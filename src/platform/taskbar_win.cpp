#include "platform/taskbar_win.h"
#include "platform/copies_win.h"
#include "platform/traywindow_win.h"

namespace {

// The task bar through user32, looked up afresh at every call. It stays hidden while any
// copy of the program runs: only the last one to end shows and enables it.
class WindowsTaskBar : public TaskBar {
public:
    Handle find() override { return traywindow::find(); }

    void show(Handle handle, int command) override {
        const copies::Lock lock;
        if (command == Hide) {
            m_marker.join();
            traywindow::show(handle, command);
            return;
        }
        m_last = !copies::othersRunning(&m_marker);
        m_marker.leave();
        if (m_last) {
            // Enabled here too, under the lock: a copy starting now finds it as it will stay.
            traywindow::show(handle, command);
            traywindow::enable(handle, true);
        }
    }

    void enable(Handle handle, bool enable) override {
        if (!enable)
            traywindow::enable(handle, false);
        else if (m_last)
            traywindow::enable(handle, true);
    }

private:
    copies::Marker m_marker;
    bool m_last = false;
};

} // namespace

std::unique_ptr<TaskBar> openWindowsTaskBar() {
    return std::make_unique<WindowsTaskBar>();
}
