// Reports every map of a top-level window on the X server as the server announces it, one line per map on
// standard output: "map <pid> <CLOCK_MONOTONIC ns> <window>", pid being the window's _NET_WM_PID (0 when it
// has none), and every window that a tray takes in from the top level as "dock <pid> <ns> <window>". Prints
// "ready" once it listens. The start-up benchmark runs it beside the programs it starts.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <ctime>

namespace {

// A window may be gone by the time its property is asked for: that is no reason to stop watching.
int ignoreErrors(Display *, XErrorEvent *) {
    return 0;
}

long windowPid(Display *display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        pid = long(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

} // namespace

int main() {
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "mapwatch: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        const char *kind = nullptr;
        Window window = 0;
        if (event.type == MapNotify && !event.xmap.override_redirect) {
            kind = "map"; // menus and tooltips are not the program's windows
            window = event.xmap.window;
        } else if (event.type == ReparentNotify && event.xreparent.parent != DefaultRootWindow(display)) {
            kind = "dock"; // a tray icon taken into the tray
            window = event.xreparent.window;
        }
        if (!kind)
            continue;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
        std::printf("%s %ld %lld %lu\n", kind, windowPid(display, window, pidAtom), ns,
                    static_cast<unsigned long>(window));
        std::fflush(stdout);
    }
}
