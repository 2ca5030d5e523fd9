#include "platform/devices.h"

namespace {

// A desktop without a task bar that the program can reach.
class NoTaskBar : public TaskBar {
public:
    Handle find() override { return 0; }
    void show(Handle, int) override {}
    void enable(Handle, bool) override {}
};

} // namespace

std::unique_ptr<TaskBar> createSystemTaskBar() {
    return std::make_unique<NoTaskBar>();
}
