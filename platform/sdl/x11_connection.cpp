/*
 * Finds the X display and X window behind an SDL window and talks to the X server through Xlib,
 * past SDL's own calls. The functions that take a window look both up afresh through XWindowOf, so
 * nothing is kept from a window SDL has made anew or that is gone. The one state kept between
 * calls is g_display: ConnectionFd sets it and QueuedEvents, which takes no window, counts on it,
 * so ConnectionFd has to come first. Requests that wait for no reply are flushed before returning,
 * since they would otherwise sit in Xlib's buffer.
 */
#include "platform/sdl/x11_connection.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <string>
#include <utility>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(QLIB_HAVE_X11)
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/sdl/x11_error_trap.h"
#endif
#include "platform/sdl/x11_errors.h"
#if defined(SDL_VIDEO_DRIVER_X11)
#include "platform/sdl/x11_window_of.h"
#endif

namespace platform::x11 {
namespace {
#if defined(SDL_VIDEO_DRIVER_X11)
Display* g_display = nullptr;  // of the window asked last

// The window's display and X window; false when it does not draw through X11, or no
// longer (another program destroyed it, the connection is lost).
bool XWindowOf(SDL_Window* window, Display** display, Window* xwindow) {
    // The gone check comes first, so that callers stop before sending requests about a destroyed
    // window or over a lost connection.
    return !WindowGone(window) && SdlXWindow(window, display, xwindow);
}
#endif
}  // namespace

int ConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    g_display = nullptr;
    Window xwindow = 0;
    // A failed lookup resets the pointer whatever was written to it, so QueuedEvents then answers
    // 0 instead of reading an earlier window's connection.
    if (!XWindowOf(window, &g_display, &xwindow)) g_display = nullptr;
    return g_display ? ConnectionNumber(g_display) : -1;
#else
    (void)window;
    return -1;
#endif
}

uint64_t XWindowId(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window xwindow = 0;
    // 0 can stand for "none" because X gives no window that id.
    return XWindowOf(window, &display, &xwindow) ? uint64_t(xwindow) : 0;
#else
    (void)window;
    return 0;
#endif
}

int QueuedEvents() {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(QLIB_HAVE_X11)
    // Not Xlib's queue alone: a reply taken straight through the connection's XCB side (as
    // the GL driver takes its own) reads the events ahead of it into XCB's queue, where
    // Xlib sees them only when asked to read, and the descriptor has nothing more. Asked so,
    // Xlib also reads what the descriptor has, without blocking or flushing.
    return g_display ? XEventsQueued(g_display, QueuedAfterReading) : 0;
#elif defined(SDL_VIDEO_DRIVER_X11)
    // QLength looks at Xlib's own queue alone and reads nothing from the descriptor.
    return g_display ? QLength(g_display) : 0;
#else
    return 0;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11) && defined(QLIB_HAVE_X11)

namespace {

// A window's display, X window and attributes: false when it is not on X11 (or gone).
bool WindowAttributes(SDL_Window* window, Display** display, Window* xwindow, XWindowAttributes* attributes) {
    // The attributes cost a round trip to the server. Callers use their screen field to find the
    // root window, which need not be the default screen's.
    return XWindowOf(window, display, xwindow) && XGetWindowAttributes(*display, *xwindow, attributes);
}

}  // namespace

uint64_t ActiveWindow(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    XWindowAttributes attributes;
    if (!WindowAttributes(window, &display, &xwindow, &attributes)) return 0;
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    uint64_t id = 0;
    // Asks for one 32-bit item from offset 0 without deleting the property. Success alone proves
    // little: a missing property, or one of another type, also returns it, with no usable data,
    // hence the checks on type, format and count.
    if (XGetWindowProperty(display, RootWindowOfScreen(attributes.screen), active, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        id = *reinterpret_cast<unsigned long*>(data);  // format 32 comes as longs
    // Xlib may have allocated the data even when the checks above refused it.
    if (data) XFree(data);
    return id;
}

void Activate(SDL_Window* window, uint64_t id) {
    Display* display = nullptr;
    Window xwindow = 0;
    XWindowAttributes attributes;
    // The comparison with xwindow stands last because WindowAttributes fills it in.
    if (id == 0 || !WindowAttributes(window, &display, &xwindow, &attributes) || id == xwindow) return;
    // The id may belong to another program and vanish at any moment. The trap lives to the end of
    // the function, and its destructor syncs before restoring the old handler: that sends the
    // message below, with no XFlush needed, and catches an error it draws.
    ErrorTrap trap(display);
    XWindowAttributes target;
    if (!XGetWindowAttributes(display, Window(id), &target) || trap.Failed()) return;  // gone
    XEvent event{};
    event.xclient.type = ClientMessage;
    // The message goes to the root window, but this field names the window to activate.
    event.xclient.window = Window(id);
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // source: a pager, acting for the user
    event.xclient.data.l[1] = CurrentTime;
    // The sender's own window, given as the one active until now.
    event.xclient.data.l[2] = long(xwindow);
    XSendEvent(display, RootWindowOfScreen(attributes.screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

namespace {
// The window that a window's _NET_SUPPORTING_WM_CHECK names, 0 when none.
Window SupportingWindow(Display* display, Window of, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, of, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        named = Window(*reinterpret_cast<unsigned long*>(data));  // format 32 comes as longs
    if (data) XFree(data);
    return named;
}
}  // namespace

bool HasWindowManager(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    XWindowAttributes attributes;
    if (!WindowAttributes(window, &display, &xwindow, &attributes)) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window named = SupportingWindow(display, RootWindowOfScreen(attributes.screen), check);
    if (named == 0) return false;
    // A window manager that ended may leave the root's property behind: its own window
    // is gone then (the read fails) or no longer names itself.
    ErrorTrap trap(display);
    // The same property is read again, now from the window the root named. If the root names
    // 0x400001, that window must name 0x400001 too; a failed read gives 0, which cannot match
    // because named is not 0 here.
    const Window self = SupportingWindow(display, named, check);
    return !trap.Failed() && self == named;
}

void SetLegacyTitle(SDL_Window* window, const char* utf8) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!utf8 || !XWindowOf(window, &display, &xwindow)) return;
    // Xlib's signature wants non-const strings, though the conversion just reads them.
    char* list[] = {const_cast<char*>(utf8)};
    XTextProperty property{};
    int status = Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property);
    // Failures are negative, and a positive status counts the characters that could not be
    // converted: a title with two such characters gives 2 and goes to UTF8_STRING as well.
    if (status != Success) {
        // A partial conversion can leave an allocated value, which the second conversion would
        // overwrite and leak.
        if (property.value) XFree(property.value);
        property = XTextProperty{};
        status = Xutf8TextListToTextProperty(display, list, 1, XUTF8StringStyle, &property);
    }
    if (status == Success) XSetTextProperty(display, xwindow, &property, XA_WM_NAME);
    if (property.value) XFree(property.value);
    XFlush(display);
}

bool RequestSize(SDL_Window* window, int32_t width, int32_t height) {
    Display* display = nullptr;
    Window xwindow = 0;
    const Uint32 flags = window ? SDL_GetWindowFlags(window) : 0;
    if ((flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) || !XWindowOf(window, &display, &xwindow))
        return false;
    // X refuses a width or height of 0 with an error, so 0 or -5 becomes 1.
    const unsigned w = unsigned(width > 1 ? width : 1), h = unsigned(height > 1 ? height : 1);
    XWindowAttributes now;
    // Compares with the size the server reports, not with SDL's idea of it, which may differ.
    if (!XGetWindowAttributes(display, xwindow, &now) || (unsigned(now.width) == w && unsigned(now.height) == h))
        return false;
    if (!(flags & SDL_WINDOW_RESIZABLE)) {
        XSizeHints* hints = XAllocSizeHints();
        if (!hints) return false;
        long supplied = 0;
        // Read first because XSetWMNormalHints replaces the whole property; the hints not changed
        // here would be lost. If there are none yet, the structure stays zeroed from its
        // allocation.
        XGetWMNormalHints(display, xwindow, hints, &supplied);
        hints->min_width = hints->max_width = int(w);
        hints->min_height = hints->max_height = int(h);
        // The new limits go out before the resize: a manager still holding the old equal limits
        // could refuse the new size.
        hints->flags |= PMinSize | PMaxSize;
        XSetWMNormalHints(display, xwindow, hints);
        XFree(hints);
    }
    XResizeWindow(display, xwindow, w, h);
    XFlush(display);
    // True means the request was sent, not that the window has the size.
    return true;
}

MapAnswer MapWindow(SDL_Window* window, int32_t waitMs, bool (*stop)()) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!XWindowOf(window, &display, &xwindow)) return MapAnswer::kNotX11;
    auto mapped = [&] {
        XWindowAttributes now;
        // Asks the server instead of taking the map event off the queue. A window that is mapped
        // under an unmapped parent counts as mapped too.
        return XGetWindowAttributes(display, xwindow, &now) && now.map_state != IsUnmapped;
    };
    if (mapped()) return MapAnswer::kMapped;
    // With a window manager running, the server passes this request to it and the window stays
    // unmapped until the manager acts, hence the wait below.
    XMapRaised(display, xwindow);
    XFlush(display);
    constexpr int32_t kLookMs = 5;
    const Uint64 start = SDL_GetTicks64();
    for (;;) {
        if (mapped()) return MapAnswer::kMapped;
        // The look comes before the clock, so a wait of 0 or less still gets one look after the
        // request. With waitMs 12 the looks fall at about 0, 5, 10 and 15 ms, and the last one
        // gives up. A window destroyed meanwhile also ends as kPending.
        if (SDL_GetTicks64() - start >= Uint64(waitMs > 0 ? waitMs : 0) || (stop && stop())) return MapAnswer::kPending;
        SDL_Delay(kLookMs);
    }
}

void WithdrawMap(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!XWindowOf(window, &display, &xwindow)) return;
    XWindowAttributes now;
    if (!XGetWindowAttributes(display, xwindow, &now)) return;
    // Besides unmapping, this sends the root window a synthetic UnmapNotify. A plain unmap of a
    // window not yet mapped produces no event, so the manager would not hear of it.
    XWithdrawWindow(display, xwindow, XScreenNumberOfScreen(now.screen));
    XFlush(display);
}

void AskMapAgain(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!XWindowOf(window, &display, &xwindow)) return;
    // Has no effect on a window already mapped, and unlike MapWindow does not ask for it to be
    // raised.
    XMapWindow(display, xwindow);
    XFlush(display);
}

uint64_t ScreenManager(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    XWindowAttributes attributes;
    if (!WindowAttributes(window, &display, &xwindow, &attributes)) return 0;
    // Screen 0 gives "WM_S0", screen 1 "WM_S1".
    const std::string selection = "WM_S" + std::to_string(XScreenNumberOfScreen(attributes.screen));
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False));
    if (owner != None) return owner;
    return SupportingWindow(display, RootWindowOfScreen(attributes.screen),
                            XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
}

void SetAspectHints(SDL_Window* window, int32_t width, int32_t height, int32_t topRows) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!XWindowOf(window, &display, &xwindow)) return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    long supplied = 0;
    XGetWMNormalHints(display, xwindow, hints, &supplied);
    if (width > 0 && height > 0) {
        // Euclid's algorithm leaves the greatest common divisor in a: 1280 and 960 go to 960 and
        // 320, then 320 and 0, so the aspect is 4:3. Both sides are positive here, so a is at
        // least 1 and the divisions below hold.
        int32_t a = width, b = height;
        while (b) a = std::exchange(b, a % b);
        // Steps of the reduced aspect when they are small enough to drag by; larger ones
        // (an aspect like 799:600) leave the steps to the aspect alone.
        constexpr int32_t kMostStep = 64;
        const int32_t w = width / a, h = height / a;
        // Equal smallest and largest aspects leave the manager a single ratio.
        hints->min_aspect.x = hints->max_aspect.x = w;
        hints->min_aspect.y = hints->max_aspect.y = h;
        hints->base_width = 0;
        // Managers subtract the base size before they apply aspect and steps. For 4:3 with 20 top
        // rows, 200 steps give 800 by 20 + 600 = 620.
        hints->base_height = std::max(topRows, 0);
        hints->flags |= PAspect | PBaseSize;
        if (w <= kMostStep && h <= kMostStep) {
            hints->width_inc = w;
            hints->height_inc = h;
            hints->flags |= PResizeInc;
        } else {
            // The hints were read back from the window and may carry steps from an earlier call
            // with a smaller aspect; 1366:768 reduces to 683:384 and must not keep them.
            hints->flags &= ~PResizeInc;
        }
    } else {
        // Clearing the flags is enough, as the fields behind them are ignored without them.
        hints->flags &= ~(PAspect | PBaseSize | PResizeInc);
    }
    XSetWMNormalHints(display, xwindow, hints);
    XFree(hints);
    XFlush(display);
}

#else

MapAnswer MapWindow(SDL_Window*, int32_t, bool (*)()) { return MapAnswer::kNotX11; }
void WithdrawMap(SDL_Window*) {}
void AskMapAgain(SDL_Window*) {}
uint64_t ScreenManager(SDL_Window*) { return 0; }
bool RequestSize(SDL_Window*, int32_t, int32_t) { return false; }
void SetAspectHints(SDL_Window*, int32_t, int32_t, int32_t) {}
uint64_t ActiveWindow(SDL_Window*) { return 0; }
void Activate(SDL_Window*, uint64_t) {}
bool HasWindowManager(SDL_Window*) { return false; }
void SetLegacyTitle(SDL_Window*, const char*) {}

#endif

}  // namespace platform::x11
