/* A stand-in for a desktop panel, and small X requests the desktop tests need.
 *
 *   dockwindow [--unmapped]  a top-level _NET_WM_WINDOW_TYPE_DOCK window along the bottom of
 *                            the screen; prints its id, then stays until killed
 *   dockwindow --normal      an ordinary application window, 200x200 at the right edge of the
 *                            screen (clear of a centred program window), likewise
 *   dockwindow docks         prints "ID mapped|unmapped" for every dock window anywhere in
 *                            the tree (under a window manager they sit inside its frames)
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

/* Takes the place of Xlib's default handler, which prints the error and exits the process. A
   window can vanish between being found and being queried; with this installed, the failed call
   merely returns a zero status or no property, and docks() and state() carry on from that. */
static int ignoreErrors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

/* Never returns NULL, so callers use the result unchecked; failure ends the process with status 2,
   the same as a usage error. */
static Display* openDisplay(void) {
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "dockwindow: cannot open the X display\n");
        exit(2);
    }
    return display;
}

static void runNormal(void) {
    Display* display = openDisplay();
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes;
    attributes.background_pixel = 0xcc6633;
    /* On a 1920x1080 screen this gives 1710,820: the window ends 10 pixels short of the right edge
       and at y 1020, 20 pixels above the strip that runDock() covers. */
    const int x = DisplayWidth(display, screen) - 210, y = DisplayHeight(display, screen) - 260;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), x, y, 200, 200, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XSizeHints size = {0};
    /* The US flags mark position and size as chosen by the user, which window managers generally
       honour instead of placing the window themselves. The hints go on before mapping because that
       is when they are read. */
    size.flags = USPosition | USSize;
    size.x = x;
    size.y = y;
    size.width = size.height = 200;
    XSetWMNormalHints(display, window, &size);
    XClassHint hint = {"otherwindow", "lampomer-test-other"};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, "other window");
    XWMHints wm = {0};
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(display, window, &wm);
    XMapWindow(display, window);
    /* Waits until the server has processed the requests, so the id printed next names a window
       that already exists there. */
    XSync(display, False);
    printf("0x%lx\n", (unsigned long)window);
    /* Output to a pipe is block buffered and the loop below never ends, so without the flush a
       reader would wait for the id forever. */
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

/* The property is a list of types, so a match at any place among the first 32 atoms counts. */
static int isDock(Display* display, Window w, Atom type, Atom dock) {
    Atom actual = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = NULL;
    int found = 0;
    /* A window without the property also yields Success, but with an actual type of None, hence
       the type check. Xlib returns format 32 items as longs, which is why the data can be read as
       an Atom array. */
    if (XGetWindowProperty(display, w, type, 0, 32, False, XA_ATOM, &actual, &format, &n, &after,
                           &data) == Success &&
        actual == XA_ATOM && format == 32) {
        for (unsigned long i = 0; i < n; ++i)
            found |= ((Atom*)data)[i] == dock;
    }
    if (data)
        XFree(data);
    return found;
}

/* Depth 0 looks at the children of the root, so the limit reaches windows seven levels down. The
   search does not descend into a dock once found, and a window whose attributes can't be read is
   left out. */
static void listDocks(Display* display, Window w, Atom type, Atom dock, int depth) {
    Window root = 0, parent = 0, *children = NULL;
    unsigned n = 0;
    if (depth > 6 || !XQueryTree(display, w, &root, &parent, &children, &n))
        return;
    for (unsigned i = 0; i < n; ++i) {
        if (isDock(display, children[i], type, dock)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, children[i], &a))
                printf("0x%lx %s\n", (unsigned long)children[i],
                       a.map_state == IsViewable ? "mapped" : "unmapped");
        } else {
            listDocks(display, children[i], type, dock, depth + 1);
        }
    }
    if (children)
        XFree(children);
}

static int docks(void) {
    Display* display = openDisplay();
    XSetErrorHandler(ignoreErrors);
    listDocks(display, DefaultRootWindow(display),
              XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
              XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False), 0);
    XCloseDisplay(display);
    return 0;
}

static void runDock(int mapped) {
    Display* display = openDisplay();
    const int screen = DefaultScreen(display);
    const unsigned width = (unsigned)DisplayWidth(display, screen);
    const unsigned height = 40;
    XSetWindowAttributes attributes;
    attributes.background_pixel = 0x3366cc;
    /* On a 1920x1080 screen this is a 1920x40 strip starting at y 1040. */
    const Window window = XCreateWindow(
        display, RootWindow(display, screen), 0, DisplayHeight(display, screen) - (int)height,
        width, height, 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    /* Set before mapping, so a window manager sees a dock from the start; it is set with
       --unmapped too, which lets docks() list that window as "unmapped". */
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

/* The exit status is 0 for all three answers, so callers must read the text. A window that is
   mapped inside an unmapped parent is not viewable and counts as "unmapped". */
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
    /* With an empty event mask the server delivers the event to the client that created the
       window, whatever events it selected. */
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
    if (argc == 2 && strcmp(argv[1], "--normal") == 0) {
        runNormal();
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "docks") == 0)
        return docks();
    /* Base 0 lets strtoul accept the 0x form in which the other modes print ids, as well as
       decimal. */
    if (argc == 3 && strcmp(argv[1], "state") == 0)
        return state((Window)strtoul(argv[2], NULL, 0));
    if (argc == 3 && strcmp(argv[1], "close") == 0)
        return closeWindow((Window)strtoul(argv[2], NULL, 0));
    fprintf(stderr, "usage: dockwindow [--unmapped] | --normal | docks | state ID | close ID\n");
    return 2;
}
