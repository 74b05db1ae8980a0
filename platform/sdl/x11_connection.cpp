#include "platform/sdl/x11_connection.h"

#include <SDL_syswm.h>

namespace platform::x11 {
namespace {
#if defined(SDL_VIDEO_DRIVER_X11)
Display* g_display = nullptr;  // of the window asked last
#endif
}  // namespace

int ConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    g_display = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        g_display = info.info.x11.display;
    return g_display ? ConnectionNumber(g_display) : -1;
#else
    (void)window;
    return -1;
#endif
}

int QueuedEvents() {
#if defined(SDL_VIDEO_DRIVER_X11)
    return g_display ? QLength(g_display) : 0;
#else
    return 0;
#endif
}

}  // namespace platform::x11
