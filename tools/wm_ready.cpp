// wm_ready: whether a window manager runs on the display and answers, for the sessions of
// the checks (tests/player): a manager that has named itself on the root window
// (_NET_SUPPORTING_WM_CHECK) may still drop a map request that comes in the moment after
// (openbox does while it finishes its start), and a program that maps its window then
// waits for nothing. So a throw-away window of its own is mapped, and the manager counts
// as up once it has managed it: the window shown, and framed (given another parent) or
// told its state (WM_STATE), as a manager does with every window it takes.
//
// Exit code 0 when the manager answered; 1 when none has named itself, or the window was
// not managed within the wait (a tenth of the window's looks, of 20 ms each: the caller
// tries again, with a new window); 2 without a connection to the X server. With --named
// it only asks whether a manager has named itself (for managers that hold map requests
// on purpose).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <cstring>

namespace {

int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The window that a window's _NET_SUPPORTING_WM_CHECK names, 0 when none.
Window Supporting(Display* display, Window of) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, of, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        named = Window(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return named;
}

bool Named(Display* display) {
    const Window named = Supporting(display, DefaultRootWindow(display));
    return named != 0 && Supporting(display, named) == named;
}

bool Managed(Display* display, Window window) {
    XWindowAttributes now;
    if (!XGetWindowAttributes(display, window, &now) || now.map_state != IsViewable) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) XFree(children);
    if (parent != 0 && parent != root) return true;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom state = XInternAtom(display, "WM_STATE", False);
    const bool told = XGetWindowProperty(display, window, state, 0, 2, False, AnyPropertyType, &type, &format, &items,
                                         &after, &data) == Success &&
                      type != None && items > 0;
    if (data) XFree(data);
    return told;
}

}  // namespace

int main(int argc, char** argv) {
    const bool namedOnly = argc == 2 && std::strcmp(argv[1], "--named") == 0;
    if (argc > 2 || (argc == 2 && !namedOnly)) {
        std::fprintf(stderr, "usage: wm_ready [--named]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    XSetErrorHandler(IgnoreError);
    if (!Named(display)) return 1;
    if (namedOnly) return 0;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
    XStoreName(display, window, "wm_ready");
    XMapWindow(display, window);
    XFlush(display);
    constexpr int kLooks = 100, kLookMs = 20;
    bool managed = false;
    for (int i = 0; i < kLooks && !managed; ++i) {
        managed = Managed(display, window);
        if (!managed) poll(nullptr, 0, kLookMs);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return managed ? 0 : 1;
}
