// A client that keeps the desktop busy with windows, and times how long the X server keeps
// it waiting meanwhile.
//   churn RATE SECONDS   (on $DISPLAY)
// Maps RATE small top-level windows a second, each gone a quarter of a second later, and
// after each one asks the server a question and waits for the answer. Prints one line:
//   windows N  wait_ms median M p99 P max X
// A server grabbed by another client holds every such answer until the grab ends.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <xcb/xcb.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int byValue(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: churn RATE SECONDS\n");
        return 2;
    }
    const int rate = atoi(argv[1]);
    const double seconds = atof(argv[2]);
    if (rate <= 0 || seconds <= 0) {
        fprintf(stderr, "churn: RATE and SECONDS must be positive\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "churn: no X display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int total = (int)(rate * seconds);
    const int lifetime = rate / 4 > 0 ? rate / 4 : 1; // windows alive at once
    xcb_window_t* alive = calloc((size_t)lifetime, sizeof *alive);
    double* waits = calloc((size_t)total, sizeof *waits);
    const double start = nowMs();
    for (int i = 0; i < total; ++i) {
        // Keep to the rate: window i is due at start + i / rate.
        const double due = start + 1e3 * i / rate;
        for (double t = nowMs(); t < due; t = nowMs()) {
            const double left = due - t;
            struct timespec pause = {0, (long)(left * 1e6)};
            nanosleep(&pause, NULL);
        }
        xcb_window_t* slot = &alive[i % lifetime];
        if (*slot)
            xcb_destroy_window(c, *slot);
        *slot = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, *slot, screen->root, 20 + i % 400, 20 + i % 300,
                          40, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        xcb_map_window(c, *slot);
        const double asked = nowMs();
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
        waits[i] = nowMs() - asked;
        if (xcb_connection_has_error(c)) {
            fprintf(stderr, "churn: the X connection broke\n");
            return 1;
        }
    }
    for (int i = 0; i < lifetime; ++i) {
        if (alive[i])
            xcb_destroy_window(c, alive[i]);
    }
    xcb_flush(c);
    qsort(waits, (size_t)total, sizeof *waits, byValue);
    const int p99 = total * 99 / 100 < total ? total * 99 / 100 : total - 1;
    printf("windows %d  wait_ms median %.2f p99 %.2f max %.2f\n", total, waits[total / 2],
           waits[p99], waits[total - 1]);
    xcb_disconnect(c);
    return 0;
}
