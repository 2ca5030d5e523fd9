#include "platform/taskbar_win.h"
#include "platform/traywindow_win.h"

namespace {

class WindowsTaskBar : public TaskBar {
public:
    Handle find() override { return traywindow::find(); }
    void show(Handle handle, int command) override { traywindow::show(handle, command); }
    void enable(Handle handle, bool enable) override { traywindow::enable(handle, enable); }
};

} // namespace

std::unique_ptr<TaskBar> openWindowsTaskBar() {
    return std::make_unique<WindowsTaskBar>();
}
