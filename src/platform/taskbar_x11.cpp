#include "platform/devices.h"

#include <set>
#include <vector>

#include "platform/docks_x11.h"
#include "platform/exitguard_x11.h"
#include "platform/instances_x11.h"
#include "platform/x11.h"

namespace {

// The desktop's panels, unmapped to hide them and mapped to show them again. Only windows
// the program's copies unmapped are ever mapped: a panel that was hidden before any of them
// started stays so.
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
        if (command == Hide)
            hide(handle);
        else if (command == Show)
            giveBack();
    }

    // An unmapped window gets neither pointer nor keys, so hiding a panel disables it too and
    // showing it enables it again: nothing is left to do here.
    void enable(Handle, bool) override {}

private:
    // Joins the running copies of the program, even with nothing to hide: a panel that
    // another copy hid stays hidden while this one runs.
    void hide(Handle handle) {
        const instances::Serialized serialized(m_x);
        if (m_marker == 0) {
            m_marker = instances::join(m_x);
            exitguard::running(m_marker);
        }
        if (handle == 0)
            return;
        for (const xcb_window_t w : m_found) {
            if (!docks::isViewable(m_x, w))
                continue;
            exitguard::hiding(w);
            instances::listHidden(m_x, w);
            if (docks::unmap(m_x, w))
                m_hidden.insert(w);
            else
                exitguard::shown(w);
        }
    }

    // The last running copy gives back every panel that any copy hid, if it is a panel
    // still; the others leave theirs to it. Whichever way the program ends, once.
    void giveBack() {
        const instances::Serialized serialized(m_x);
        const bool last = !instances::othersRunning(m_x, m_marker);
        instances::leave(m_x, m_marker);
        m_marker = 0;
        exitguard::running(0);
        if (last) {
            std::set<xcb_window_t> all = m_hidden;
            for (const xcb_window_t w : instances::takeHidden(m_x))
                all.insert(w);
            for (const xcb_window_t w : all) {
                if (docks::isDock(m_x, w))
                    docks::map(m_x, w);
            }
        }
        for (const xcb_window_t w : m_hidden)
            exitguard::shown(w);
        m_hidden.clear();
    }

    xcb_connection_t* m_x;
    std::vector<xcb_window_t> m_found;
    std::set<xcb_window_t> m_hidden;
    xcb_window_t m_marker = 0;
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
