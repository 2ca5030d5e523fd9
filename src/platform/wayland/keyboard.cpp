/*
 * Asks the compositor once for its key repeat settings, then on request keeps its shortcuts from
 * taking keys meant for a window. Construction does the asking in a fixed order: round trips find
 * the seat and the inhibit manager, learn the seat's capabilities, then read a short-lived
 * keyboard whose callbacks fill a shared record. repeat() later returns from that record without
 * further traffic. grab() and release() create and destroy a single inhibitor, and grab() does
 * nothing where the seat or the manager was not offered.
 */
#include "platform/wayland/keyboard.h"

#include <algorithm>
#include <cstring>

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "shortcuts-inhibit-client.h"

namespace {

// A keyboard of our own on the toolkit's connection, asked once what the compositor tells
// every keyboard: its keymap (which keys repeat) and its repeat rate and delay.
struct KeyboardInfo {
    KeyRepeat repeat;
    // Set by repeatInfo() even when nothing repeats; it ends the constructor's wait early.
    bool done = false;
};

// The descriptor belongs to this callback, so each path closes it. On failure the list of
// unrepeated keys stays as it was.
void keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* info = static_cast<KeyboardInfo*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (text == MAP_FAILED)
        return;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // strnlen stops at the terminating null, or at the end of the mapping if there is none.
    xkb_keymap* map =
        context ? xkb_keymap_new_from_buffer(context, static_cast<const char*>(text),
                                             strnlen(static_cast<const char*>(text), size),
                                             XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                : nullptr;
    munmap(text, size);
    if (map) {
        // The toolkit repeats a held key only where the keymap says it repeats: the
        // modifiers never.
        info->repeat.unrepeated.clear();
        // XKB keycodes are the kernel's key codes plus 8, and the scan is held to 8 to 255: a
        // keymap spanning 9 to 708 is read from 9 to 255.
        for (xkb_keycode_t code = std::max<xkb_keycode_t>(8, xkb_keymap_min_keycode(map));
             code <= std::min<xkb_keycode_t>(255, xkb_keymap_max_keycode(map)); ++code) {
            // Codes without a name have no key behind them; they would count as not repeating and
            // fill the list with noise.
            if (xkb_keymap_key_get_name(map, code) && !xkb_keymap_key_repeats(map, code))
                info->repeat.unrepeated.push_back(code);
        }
        xkb_keymap_unref(map);
    }
    xkb_context_unref(context);
}

void repeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay) {
    auto* info = static_cast<KeyboardInfo*>(data);
    info->done = true;
    if (rate <= 0) { // the compositor repeats nothing
        info->repeat.delayMs = info->repeat.intervalMs = 0;
        return;
    }
    info->repeat.delayMs = delay;
    // The rate is in keys per second: 25 gives 40 ms. Above 1000 the division gives 0, which here
    // means no repeat, so it is raised to 1.
    info->repeat.intervalMs = std::max(1, 1000 / rate);
}

// libwayland aborts on an event whose listener slot is null, so events of no interest still need
// an empty handler.
void enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
// The slots are positional and follow the protocol's order of events.
const wl_keyboard_listener keyboardListener = {keymap, enter, leave, key, modifiers, repeatInfo};

void capabilities(void* data, wl_seat*, uint32_t caps) {
    *static_cast<uint32_t*>(data) = caps;
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {capabilities, seatName};

void active(void*, zwp_keyboard_shortcuts_inhibitor_v1*) {}
void inactive(void*, zwp_keyboard_shortcuts_inhibitor_v1*) {}
const zwp_keyboard_shortcuts_inhibitor_v1_listener inhibitorListener = {active, inactive};

// During a run the compositor's own shortcuts (Alt+Tab, Super) are inhibited for the
// window: while it has the focus, every key goes to it. Everything of ours lives on a queue
// of its own, so the toolkit's dispatching never sees it.
class WaylandKeyboard : public Keyboard {
public:
    explicit WaylandKeyboard(wl_display* display) : m_display(display) {
        m_queue = wl_display_create_queue(display);
        // New objects inherit the queue of the proxy that creates them. Going through a wrapper
        // puts the registry on our queue from birth, without moving the toolkit's display proxy
        // off its own.
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), m_queue);
        m_registry = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        // Static because the registry keeps only a pointer to the listener.
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
                static_cast<WaylandKeyboard*>(data)->global(registry, name, interface, version);
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(m_registry, &listener, this);
        wl_display_roundtrip_queue(display, m_queue); // the globals
        if (m_seat) {
            wl_seat_add_listener(m_seat, &seatListener, &m_caps);
            wl_display_roundtrip_queue(display, m_queue); // the seat's capabilities
        }
        // Repeat info exists from version 4 of the seat on, and asking for a keyboard the seat
        // lacks is a protocol error.
        if (m_seat && (m_caps & WL_SEAT_CAPABILITY_KEYBOARD) && m_seatVersion >= 4) {
            wl_keyboard* keyboard = wl_seat_get_keyboard(m_seat);
            wl_keyboard_add_listener(keyboard, &keyboardListener, &m_info);
            // Stops as soon as the repeat info is in; the limit of two keeps a compositor that
            // never sends it from blocking the start.
            for (int i = 0; i < 2 && !m_info.done; ++i)
                wl_display_roundtrip_queue(display, m_queue);
            // Its keys would pile up on our queue: only what it told at first was wanted.
            wl_keyboard_release(keyboard);
            wl_display_flush(display);
        }
    }

    ~WaylandKeyboard() override {
        // The inhibitor goes first, and the queue last, after the proxies attached to it.
        release();
        if (m_inhibits)
            zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(m_inhibits);
        if (m_seat)
            wl_seat_destroy(m_seat);
        wl_registry_destroy(m_registry);
        wl_display_flush(m_display);
        wl_event_queue_destroy(m_queue);
    }

    // One inhibitor at a time: a second for the same surface and seat is a protocol error, so
    // another grab() has no effect until release().
    void grab(QWindow& window) override {
        if (m_inhibitor || !m_inhibits || !m_seat)
            return;
        auto* surface = static_cast<wl_surface*>(
            QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface",
                                                                                &window));
        if (!surface)
            return;
        m_inhibitor = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(m_inhibits,
                                                                                  surface, m_seat);
        zwp_keyboard_shortcuts_inhibitor_v1_add_listener(m_inhibitor, &inhibitorListener, this);
        // Sends the request now instead of whenever the toolkit next flushes the shared
        // connection.
        wl_display_flush(m_display);
    }

    void release() override {
        if (!m_inhibitor)
            return;
        zwp_keyboard_shortcuts_inhibitor_v1_destroy(m_inhibitor);
        // Cleared so that a second release() returns early and a later grab() can inhibit again.
        m_inhibitor = nullptr;
        // Its active and inactive events are of no use: let them go.
        wl_display_dispatch_queue_pending(m_display, m_queue);
        wl_display_flush(m_display);
    }

    // Fixed at construction: the keyboard that reported it is gone, so later changes in the
    // compositor are not seen.
    KeyRepeat repeat() override { return m_info.repeat; }

private:
    // Runs during the constructor's first round trip; the first seat announced is kept and further
    // ones are ignored.
    void global(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        if (!m_seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
            // Capped at the version the listeners cover: an offer of 9 binds 5, while an offer of
            // 3 binds 3 and then gets no repeat info.
            m_seatVersion = std::min<uint32_t>(version, 5);
            m_seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, m_seatVersion));
        } else if (!m_inhibits &&
                   std::strcmp(interface,
                               zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) == 0) {
            m_inhibits = static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1*>(wl_registry_bind(
                registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
        }
    }

    wl_display* m_display;
    wl_event_queue* m_queue = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    uint32_t m_seatVersion = 0;
    uint32_t m_caps = 0;
    zwp_keyboard_shortcuts_inhibit_manager_v1* m_inhibits = nullptr;
    zwp_keyboard_shortcuts_inhibitor_v1* m_inhibitor = nullptr;
    KeyboardInfo m_info;
};

} // namespace

// Without a Wayland display from the toolkit, the caller still gets a keyboard object, never null.
std::unique_ptr<Keyboard> openWaylandKeyboard() {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
               : nullptr;
    if (display)
        return std::make_unique<WaylandKeyboard>(display);
    return std::make_unique<NoKeyboard>();
}
