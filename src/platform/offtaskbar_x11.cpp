#include "platform/offtaskbar.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QWidget>

#include "platform/x11.h"

// The states go on the window before it is first mapped, where a window manager reads them.
// Qt merges its own states into whatever the property holds when it maps the window, so
// these stay.
void keepOffTaskBar(QWidget& window) {
    xcb_connection_t* c = x11::connection();
    if (!c)
        return;
    const auto w = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = x11::atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states =
        x11::atoms(c, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    xcb_get_property_reply_t* old = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (old && old->type == XCB_ATOM_ATOM && old->format == 32) {
        const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(old));
        const int n = xcb_get_property_value_length(old) / 4;
        for (int i = 0; i < n; ++i) {
            if (held[i] != states[0] && held[i] != states[1])
                states.push_back(held[i]);
        }
    }
    std::free(old);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    xcb_flush(c);
}
