// The display and X window an SDL window draws into, as SDL keeps them (nothing is asked
// of the X server). For files that use Xlib themselves.
#pragma once
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform::x11 {

// False when the window does not draw through X11.
inline bool SdlXWindow(SDL_Window* window, Display** display, Window* xwindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return *display != nullptr;
}

}  // namespace platform::x11
