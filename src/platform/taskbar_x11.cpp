#include "platform/devices.h"

#include <set>
#include <vector>

#include "platform/docks_x11.h"
#include "platform/exitguard_x11.h"
#include "platform/x11.h"

namespace {

// The desktop's panels, unmapped to hide them and mapped to show them again. Only windows
// this program unmapped are ever mapped: a panel that was hidden before it started stays so.
//
// The handle stands for the docks of the last find(), looked up afresh at every call; it is
// the first of them, or 0 when there is none.
class X11TaskBar : public TaskBar {
public:
    explicit X11TaskBar(xcb_connection_t* c) : m_x(c) {
        exitguard::watchDisplay(x11::displayName());
        exitguard::onEndingSignal([this] { giveBack(); });
    }

    ~X11TaskBar() override { exitguard::onEndingSignal(nullptr); }

    Handle find() override {
        m_found = docks::find(m_x);
        return m_found.empty() ? 0 : m_found.front();
    }

    void show(Handle handle, int command) override {
        if (handle == 0)
            return;
        if (command == Hide) {
            for (const xcb_window_t w : m_found) {
                if (!docks::isViewable(m_x, w))
                    continue;
                exitguard::hiding(w);
                if (docks::unmap(m_x, w))
                    m_hidden.insert(w);
                else
                    exitguard::shown(w);
            }
        } else if (command == Show) {
            for (const xcb_window_t w : m_found) {
                if (m_hidden.erase(w) == 0)
                    continue;
                docks::map(m_x, w);
                exitguard::shown(w);
            }
        }
    }

    // An unmapped window gets neither pointer nor keys, so hiding a panel disables it too and
    // showing it enables it again: nothing is left to do here.
    void enable(Handle, bool) override {}

private:
    // Everything still hidden, whether or not it is a dock still.
    void giveBack() {
        for (const xcb_window_t w : m_hidden) {
            docks::map(m_x, w);
            exitguard::shown(w);
        }
        m_hidden.clear();
    }

    xcb_connection_t* m_x;
    std::vector<xcb_window_t> m_found;
    std::set<xcb_window_t> m_hidden;
};

// No X display (offscreen, Wayland): no panel the program can reach.
class NoTaskBar : public TaskBar {
public:
    Handle find() override { return 0; }
    void show(Handle, int) override {}
    void enable(Handle, bool) override {}
};

} // namespace

std::unique_ptr<TaskBar> createSystemTaskBar() {
    if (xcb_connection_t* c = x11::connection())
        return std::make_unique<X11TaskBar>(c);
    return std::make_unique<NoTaskBar>();
}
