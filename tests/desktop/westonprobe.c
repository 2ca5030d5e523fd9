/* Hands and eyes of the Wayland test: a Weston plug-in that adds a seat of its own (keyboard
 * and pointer) and answers commands, one a line, from the FIFO named by WESTONPROBE_IN on the
 * FIFO named by WESTONPROBE_OUT. Weston's headless back end has no input devices, and no
 * Wayland client may send input to another, so the keys come from inside the compositor.
 *
 *   window APP_ID          X Y W H of the toplevel with that app id, or "none"
 *   pixel X Y              R G B of one screen pixel
 *   hash X Y W H           digest of a screen rectangle: equal pictures, equal digests
 *   lit X,Y...             bit mask of the points showing a lit lamp's colour
 *   tap CODE...            press and release each key (Linux input codes: by position)
 *   click X Y              move the pointer there and click the left button
 *
 * Loaded with weston --modules=/path/westonprobe.so. Weston 10 keeps the input entry points
 * below out of its installed headers; their declarations are copied from its sources. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>
#include <wayland-server-core.h>

void weston_seat_init(struct weston_seat* seat, struct weston_compositor* ec,
                      const char* seat_name);
int weston_seat_init_keyboard(struct weston_seat* seat, struct xkb_keymap* keymap);
void weston_seat_init_pointer(struct weston_seat* seat);
void notify_key(struct weston_seat* seat, const struct timespec* time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);
void notify_motion_absolute(struct weston_seat* seat, const struct timespec* time, double x,
                            double y);
void notify_button(struct weston_seat* seat, const struct timespec* time, int32_t button,
                   enum wl_pointer_button_state state);
void notify_pointer_frame(struct weston_seat* seat);

struct probe {
    struct weston_compositor* compositor;
    struct weston_seat seat;
    int in, out;
    char pending[4096];
    size_t used;
};

static void reply(struct probe* p, const char* text) {
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t n = write(p->out, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= (size_t)n;
    }
}

static struct weston_output* first_output(struct probe* p) {
    struct weston_output* output;
    wl_list_for_each(output, &p->compositor->output_list, link) return output;
    return NULL;
}

/* ARGB pixels of a screen rectangle, or NULL. */
static uint32_t* read_rect(struct probe* p, int x, int y, int w, int h) {
    struct weston_output* output = first_output(p);
    if (!output || w <= 0 || h <= 0 || x < output->x || y < output->y ||
        x + w > output->x + output->width || y + h > output->y + output->height)
        return NULL;
    uint32_t* pixels = calloc((size_t)w * (size_t)h, sizeof *pixels);
    if (pixels && p->compositor->renderer->read_pixels(
                      output, PIXMAN_a8r8g8b8, pixels, (uint32_t)(x - output->x),
                      (uint32_t)(y - output->y), (uint32_t)w, (uint32_t)h) < 0) {
        free(pixels);
        return NULL;
    }
    return pixels;
}

static void cmd_window(struct probe* p, const char* app_id) {
    struct weston_view* view;
    char line[128];
    wl_list_for_each(view, &p->compositor->view_list, link) {
        struct weston_desktop_surface* ds = weston_surface_get_desktop_surface(view->surface);
        const char* id = ds ? weston_desktop_surface_get_app_id(ds) : NULL;
        if (id && strcmp(id, app_id) == 0 && weston_surface_is_mapped(view->surface)) {
            snprintf(line, sizeof line, "%d %d %d %d\n", (int)view->geometry.x,
                     (int)view->geometry.y, view->surface->width, view->surface->height);
            reply(p, line);
            return;
        }
    }
    reply(p, "none\n");
}

static void cmd_pixel(struct probe* p, int x, int y) {
    uint32_t* px = read_rect(p, x, y, 1, 1);
    char line[64];
    if (!px) {
        reply(p, "error\n");
        return;
    }
    snprintf(line, sizeof line, "%u %u %u\n", (px[0] >> 16) & 0xFF, (px[0] >> 8) & 0xFF,
             px[0] & 0xFF);
    free(px);
    reply(p, line);
}

static void cmd_hash(struct probe* p, int x, int y, int w, int h) {
    uint32_t* px = read_rect(p, x, y, w, h);
    char line[64];
    if (!px) {
        reply(p, "error\n");
        return;
    }
    uint64_t hash = 1469598103934665603ull; /* FNV-1a over the RGB bytes */
    for (int i = 0; i < w * h; ++i) {
        for (int shift = 16; shift >= 0; shift -= 8) {
            hash ^= (px[i] >> shift) & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    free(px);
    snprintf(line, sizeof line, "%016llx\n", (unsigned long long)hash);
    reply(p, line);
}

static void cmd_lit(struct probe* p, char* points) {
    unsigned mask = 0, bit = 1;
    char line[32];
    for (char* tok = strtok(points, " "); tok; tok = strtok(NULL, " "), bit <<= 1) {
        int x, y;
        if (sscanf(tok, "%d,%d", &x, &y) != 2) {
            reply(p, "error\n");
            return;
        }
        uint32_t* px = read_rect(p, x, y, 1, 1);
        if (!px) {
            reply(p, "error\n");
            return;
        }
        if ((px[0] & 0xFFFFFF) == 0xFF8000)
            mask |= bit;
        free(px);
    }
    snprintf(line, sizeof line, "%u\n", mask);
    reply(p, line);
}

static void cmd_tap(struct probe* p, char* codes) {
    struct timespec now;
    for (char* tok = strtok(codes, " "); tok; tok = strtok(NULL, " ")) {
        const uint32_t code = (uint32_t)strtoul(tok, NULL, 10);
        weston_compositor_get_time(&now);
        notify_key(&p->seat, &now, code, WL_KEYBOARD_KEY_STATE_PRESSED, STATE_UPDATE_AUTOMATIC);
        weston_compositor_get_time(&now);
        notify_key(&p->seat, &now, code, WL_KEYBOARD_KEY_STATE_RELEASED, STATE_UPDATE_AUTOMATIC);
    }
    reply(p, "ok\n");
}

static void cmd_click(struct probe* p, int x, int y) {
    struct timespec now;
    weston_compositor_get_time(&now);
    notify_motion_absolute(&p->seat, &now, x, y);
    notify_pointer_frame(&p->seat);
    notify_button(&p->seat, &now, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    notify_pointer_frame(&p->seat);
    weston_compositor_get_time(&now);
    notify_button(&p->seat, &now, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    notify_pointer_frame(&p->seat);
    reply(p, "ok\n");
}

static void run_command(struct probe* p, char* line) {
    int x, y, w, h;
    char word[16] = "";
    int used = 0;
    if (sscanf(line, "%15s %n", word, &used) < 1)
        return;
    char* rest = line + used;
    if (strcmp(word, "window") == 0)
        cmd_window(p, rest);
    else if (strcmp(word, "pixel") == 0 && sscanf(rest, "%d %d", &x, &y) == 2)
        cmd_pixel(p, x, y);
    else if (strcmp(word, "hash") == 0 && sscanf(rest, "%d %d %d %d", &x, &y, &w, &h) == 4)
        cmd_hash(p, x, y, w, h);
    else if (strcmp(word, "lit") == 0)
        cmd_lit(p, rest);
    else if (strcmp(word, "tap") == 0)
        cmd_tap(p, rest);
    else if (strcmp(word, "click") == 0 && sscanf(rest, "%d %d", &x, &y) == 2)
        cmd_click(p, x, y);
    else
        reply(p, "error\n");
}

static int on_input(int fd, uint32_t mask, void* data) {
    struct probe* p = data;
    (void)mask;
    for (;;) {
        const ssize_t n = read(fd, p->pending + p->used, sizeof p->pending - 1 - p->used);
        if (n <= 0)
            break;
        p->used += (size_t)n;
        char* end;
        while ((end = memchr(p->pending, '\n', p->used))) {
            *end = '\0';
            run_command(p, p->pending);
            p->used -= (size_t)(end + 1 - p->pending);
            memmove(p->pending, end + 1, p->used);
        }
        if (p->used == sizeof p->pending - 1)
            p->used = 0; /* a line that long is no command */
    }
    return 0;
}

WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[]) {
    (void)argc;
    (void)argv;
    const char* in = getenv("WESTONPROBE_IN");
    const char* out = getenv("WESTONPROBE_OUT");
    if (!in || !out) {
        weston_log("westonprobe: WESTONPROBE_IN and WESTONPROBE_OUT must name FIFOs\n");
        return -1;
    }
    struct probe* p = calloc(1, sizeof *p);
    if (!p)
        return -1;
    p->compositor = compositor;
    /* Read-write opens: neither end ever sees the other gone, nor blocks on opening. */
    p->in = open(in, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    p->out = open(out, O_RDWR | O_CLOEXEC);
    if (p->in < 0 || p->out < 0) {
        weston_log("westonprobe: cannot open %s or %s\n", in, out);
        return -1;
    }
    weston_seat_init(&p->seat, compositor, "westonprobe");
    weston_seat_init_pointer(&p->seat);
    if (weston_seat_init_keyboard(&p->seat, NULL) < 0) {
        weston_log("westonprobe: no keyboard\n");
        return -1;
    }
    wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), p->in,
                         WL_EVENT_READABLE, on_input, p);
    weston_log("westonprobe: reading %s\n", in);
    return 0;
}
