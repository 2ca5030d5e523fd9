/* A stand-in for a desktop panel, and small X requests the desktop tests need.
 *
 *   dockwindow [--unmapped]  a top-level _NET_WM_WINDOW_TYPE_DOCK window along the bottom of
 *                            the screen; prints its id, then stays until killed
 *   dockwindow state ID      prints "mapped" (viewable), "unmapped" or "gone"
 *   dockwindow close ID      asks the window to close as a window manager does
 *                            (WM_DELETE_WINDOW), which works without one
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

static int ignoreErrors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

static Display* openDisplay(void) {
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "dockwindow: cannot open the X display\n");
        exit(2);
    }
    return display;
}

static void runDock(int mapped) {
    Display* display = openDisplay();
    const int screen = DefaultScreen(display);
    const unsigned width = (unsigned)DisplayWidth(display, screen);
    const unsigned height = 40;
    XSetWindowAttributes attributes;
    attributes.background_pixel = 0x3366cc;
    const Window window = XCreateWindow(
        display, RootWindow(display, screen), 0, DisplayHeight(display, screen) - (int)height,
        width, height, 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace,
                    (const unsigned char*)&dock, 1);
    XClassHint hint = {"dockwindow", "lampomer-test-panel"};
    XSetClassHint(display, window, &hint);
    if (mapped)
        XMapWindow(display, window);
    XSync(display, False);
    printf("0x%lx\n", (unsigned long)window);
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

static int state(Window window) {
    Display* display = openDisplay();
    XSetErrorHandler(ignoreErrors);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        puts("gone");
    else
        puts(attributes.map_state == IsViewable ? "mapped" : "unmapped");
    XCloseDisplay(display);
    return 0;
}

static int closeWindow(Window window) {
    Display* display = openDisplay();
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 1 || (argc == 2 && strcmp(argv[1], "--unmapped") == 0)) {
        runDock(argc == 1);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "state") == 0)
        return state((Window)strtoul(argv[2], NULL, 0));
    if (argc == 3 && strcmp(argv[1], "close") == 0)
        return closeWindow((Window)strtoul(argv[2], NULL, 0));
    fprintf(stderr, "usage: dockwindow [--unmapped] | state ID | close ID\n");
    return 2;
}
