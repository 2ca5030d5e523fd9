/*
 * Tells callers that this bar cannot be withdrawn and leaves everything else to NoTaskBar.
 */
#include "platform/wayland/taskbar.h"

namespace {

class WaylandTaskBar : public NoTaskBar {
public:
    bool withdrawable() override { return false; }
};

} // namespace

std::unique_ptr<TaskBar> openWaylandTaskBar() {
    return std::make_unique<WaylandTaskBar>();
}
