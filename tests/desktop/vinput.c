/* A keyboard and a pointer of the tests' own for wlroots compositors (sway): the compositor
 * takes them for devices plugged in, the keyboard with the layouts given, and their input
 * goes wherever a real device's would, through the compositor's own bindings first. Keys by
 * Linux input code, clicks of the left button at a place on the screen; one command a line
 * on stdin, each answered "ok" once the compositor has handled it:
 *   down CODE | up CODE | tap CODE | move X Y | click X Y
 *   vinput LAYOUTS WIDTH HEIGHT      (e.g. "ru,us 1920 1080"; WAYLAND_DISPLAY names the
 *                                     compositor, WIDTH x HEIGHT its screen) */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-client.h"
#include "virtual-pointer-client.h"

static struct wl_seat* seat;
static struct zwp_virtual_keyboard_manager_v1* manager;
static struct zwlr_virtual_pointer_manager_v1* pointers;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    (void)version;
    if (!seat && strcmp(interface, wl_seat_interface.name) == 0)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointers = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static void key(struct zwp_virtual_keyboard_v1* keyboard, struct xkb_state* state, unsigned code,
                int down) {
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                     : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (xkb_state_update_key(state, code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP))
        zwp_virtual_keyboard_v1_modifiers(
            keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
}

int main(int argc, char** argv) {
    const char* layouts = argc > 1 ? argv[1] : "us";
    const unsigned width = argc > 3 ? (unsigned)atoi(argv[2]) : 1920;
    const unsigned height = argc > 3 ? (unsigned)atoi(argv[3]) : 1080;
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "vinput: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!seat || !manager || !pointers) {
        fprintf(stderr, "vinput: the compositor offers no virtual keyboard or pointer\n");
        return 1;
    }

    struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const struct xkb_rule_names names = {"evdev", "pc105", layouts, "", ""};
    struct xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, 0);
    if (!keymap) {
        fprintf(stderr, "vinput: no keymap for %s\n", layouts);
        return 1;
    }
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = strlen(text) + 1;
    int fd = memfd_create("vinput-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
        fprintf(stderr, "vinput: cannot hand over the keymap\n");
        return 1;
    }
    struct zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
    // The compositor leaves the modifiers to the virtual keyboard: they follow its keys here.
    struct xkb_state* state = xkb_state_new(keymap);
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    wl_display_roundtrip(display);
    puts("ready");
    fflush(stdout);

    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        char verb[16];
        unsigned a = 0, b = 0;
        const int n = sscanf(line, "%15s %u %u", verb, &a, &b);
        int ok = 1;
        if (n == 3 && strcmp(verb, "move") == 0) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), a, b, width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (n == 3 && strcmp(verb, "click") == 0) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), a, b, width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
            wl_display_roundtrip(display);
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), 0x110,
                                           WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            wl_display_roundtrip(display);
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), 0x110,
                                           WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (n == 2 && (strcmp(verb, "down") == 0 || strcmp(verb, "tap") == 0)) {
            key(keyboard, state, a, 1);
            if (verb[0] == 't') {
                wl_display_roundtrip(display);
                key(keyboard, state, a, 0);
            }
        } else if (n == 2 && strcmp(verb, "up") == 0) {
            key(keyboard, state, a, 0);
        } else {
            ok = 0;
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
        puts(ok ? "ok" : "error");
        fflush(stdout);
    }
    return 0;
}
