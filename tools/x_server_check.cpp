/*
 * Reads window sizes and pixels, and reads or writes root window properties, over an X connection
 * separate from the one SDL holds. An SDL window is first turned into its X id, a plain number
 * that the size and pixel readers then take. Those two run under an error trap, since the id may
 * be stale by then, and they fill their outputs only on success.
 */
#include "tools/x_server_check.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/sdl/x11_error_trap.h"

namespace xcheck {
namespace {

Display* Connection() {
    // Opened once and kept for the life of the process; a failed open is kept too, so later calls
    // get null again without a retry.
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

}  // namespace

uint64_t XWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version from the struct, so it must be set before the call.
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
    return uint64_t(info.info.x11.window);
}

bool WindowSize(uint64_t window, int32_t* width, int32_t* height) {
    Display* display = Connection();
    if (!display || !window) return false;
    platform::x11::ErrorTrap trap(display);  // the window may have gone meanwhile
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, Window(window), &a) || trap.Failed()) return false;
    *width = a.width;
    *height = a.height;
    return true;
}

bool ReadWindow(uint64_t window, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    if (!WindowSize(window, &w, &h) || w <= 0 || h <= 0) return false;
    Display* display = Connection();
    platform::x11::ErrorTrap trap(display);
    XImage* image = XGetImage(display, Window(window), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image || trap.Failed()) {
        if (image) XDestroyImage(image);
        return false;
    }
    pixels->assign(size_t(w) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Scales each channel by its own mask, whatever its position or width: with a red mask
            // of 0xF800, 0xF800 gives 255 and 0x8000 gives 131.
            const uint32_t r = uint32_t((p & image->red_mask) * 255 / image->red_mask);
            const uint32_t g = uint32_t((p & image->green_mask) * 255 / image->green_mask);
            const uint32_t b = uint32_t((p & image->blue_mask) * 255 / image->blue_mask);
            (*pixels)[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    XDestroyImage(image);
    *width = w;
    *height = h;
    return true;
}

int64_t RootCardinal(const char* name) {
    Display* display = Connection();
    if (!display) return -1;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int64_t value = -1;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1 && data)
        value = int64_t(*reinterpret_cast<unsigned long*>(data));  // format 32 comes as longs
    if (data) XFree(data);
    return value;
}

void SetRootCardinal(const char* name, uint32_t value) {
    Display* display = Connection();
    if (!display) return;
    // Xlib takes format 32 data as an array of longs, so the value is widened before its address
    // is passed.
    const unsigned long v = value;
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&v), 1);
    // Without this the write could stay in Xlib's buffer, as no reply is awaited here.
    XFlush(display);
}

}  // namespace xcheck
