/* A GTK 3 program lighting one of eight rectangles on an absolute schedule: each
 * g_timeout_add is armed for the time left to the next due moment.
 * bench_peer_gtk [ONSETS [PERIOD_MS]] */

#include <gtk/gtk.h>
#include <stdlib.h>

#include "peer.h"

static int onsets = 50, period = 800, k = 0, lit = -1, mark = 1;
static gint64 t0;
static GtkWidget* area;

static void rgb(cairo_t* cr, unsigned c) {
    cairo_set_source_rgb(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0,
                         (c & 255) / 255.0);
}

static gboolean draw(GtkWidget* w, cairo_t* cr, gpointer data) {
    (void)w;
    (void)data;
    rgb(cr, PeerBack);
    cairo_paint(cr);
    for (int i = 0; i < 8; ++i) {
        rgb(cr, i == lit ? PeerLit : PeerUnlit);
        cairo_rectangle(cr, PeerRectLeft + i * PeerRectStep, PeerRectTop, PeerRectWidth,
                        PeerRectHeight);
        cairo_fill(cr);
    }
    if (mark) {
        rgb(cr, PeerMark);
        cairo_rectangle(cr, PeerMarkLeft, PeerRectTop, PeerRectWidth, PeerRectHeight);
        cairo_fill(cr);
    }
    return TRUE;
}

static gboolean quit(gpointer data) {
    (void)data;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

static void arm(void);

static gboolean tick(gpointer data) {
    (void)data;
    if (mark) {
        mark = 0;
    } else {
        ++k;
        lit = k <= onsets ? k % 8 : -1;
    }
    gtk_widget_queue_draw(area);
    if (k > onsets)
        g_timeout_add(500, quit, NULL);
    else
        arm();
    return G_SOURCE_REMOVE;
}

/* The next due moment is t0 + (k + 1) * period. */
static void arm(void) {
    const gint64 due = t0 + (gint64)(k + 1) * period * 1000;
    gint64 left = (due - g_get_monotonic_time() + 500) / 1000;
    g_timeout_add(left > 0 ? (guint)left : 0, tick, NULL);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc > 1)
        onsets = atoi(argv[1]);
    if (argc > 2)
        period = atoi(argv[2]);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), PeerWidth, PeerHeight);
    gtk_window_move(GTK_WINDOW(window), PeerLeft, PeerTop);
    area = gtk_drawing_area_new();
    g_signal_connect(area, "draw", G_CALLBACK(draw), NULL);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_widget_show_all(window);
    t0 = g_get_monotonic_time() + (gint64)LeadInMs * 1000;
    /* The mark goes off at t0 itself: k stays 0 until then. */
    const gint64 left = (t0 - g_get_monotonic_time()) / 1000;
    g_timeout_add((guint)left, tick, NULL);
    gtk_main();
    return 0;
}
