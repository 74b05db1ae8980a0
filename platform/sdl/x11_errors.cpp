#include "platform/sdl/x11_errors.h"

#include <SDL_syswm.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(QLIB_HAVE_X11)
#include <X11/Xlib.h>

#include "platform/sdl/x11_window_of.h"
#endif

namespace platform {
namespace x11 {
namespace {

std::atomic<int> g_ended{int(WindowSystemEnd::kNone)};

#if defined(SDL_VIDEO_DRIVER_X11) && defined(QLIB_HAVE_X11)

// The end, once for the run: noted, then handed on as a termination request.
void End(WindowSystemEnd cause) {
    int none = int(WindowSystemEnd::kNone);
    if (!g_ended.compare_exchange_strong(none, int(cause))) return;
    ::kill(::getpid(), SIGTERM);
}

std::vector<SDL_Window*> g_watched;
std::vector<Window> g_gone;       // X windows of the program that another program destroyed
Display* g_display = nullptr;     // the display the handlers were put in for
std::atomic<bool> g_lost{false};  // its connection is lost
bool g_handlersIn = false;
int (*g_previousError)(Display*, XErrorEvent*) = nullptr;
SDL_EventFilter g_previousFilter = nullptr;
void* g_previousFilterData = nullptr;

// Whether the X window is the one a watched window draws into now (SDL makes a window's
// X window anew for a renderer of another kind, and destroys the old one itself).
bool Watched(Window id) {
    for (SDL_Window* window : g_watched) {
        Display* display = nullptr;
        Window xwindow = 0;
        if (SdlXWindow(window, &display, &xwindow) && xwindow == id) return true;
    }
    return false;
}

// Another program destroyed the X window: when it is one of the program's, the run ends.
void Destroyed(Window id) {
    if (!Watched(id)) return;
    if (std::find(g_gone.begin(), g_gone.end(), id) == g_gone.end()) g_gone.push_back(id);
    End(WindowSystemEnd::kWindowClosed);
}

// An error for a window that is gone (the server's answer to a request that went out
// before the program heard of the end, or that SDL makes on its way out) is no reason to
// end at once; the others go on to the handler that was in place.
int OnError(Display* display, XErrorEvent* error) {
    const Window id = Window(error->resourceid);
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        Destroyed(id);
        return 0;
    }
    if (std::find(g_gone.begin(), g_gone.end(), id) != g_gone.end()) return 0;  // an extension's, about it
    return g_previousError ? g_previousError(display, error) : 0;
}

// The connection is lost (the server ended, or killed this client): Xlib calls this, then
// the display's exit handler; when both return, it leaves the display dead and sends
// nothing more through it.
int OnConnectionLost(Display* display) {
    if (display == g_display) {
        g_lost.store(true);
        End(WindowSystemEnd::kConnectionLost);
    }
    return 0;
}
void StayAfterTheLoss(Display*, void*) {}

// The window system's own events, which SDL hands on when asked: the destruction of a
// window of the program comes as one. Nobody else reads them: they are not queued.
int FilterEvent(void*, SDL_Event* event) {
    if (event->type == SDL_SYSWMEVENT) {
        const SDL_SysWMmsg* message = event->syswm.msg;
        if (message && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == DestroyNotify)
            Destroyed(message->msg.x11.event.xdestroywindow.window);
        return 0;
    }
    return g_previousFilter ? g_previousFilter(g_previousFilterData, event) : 1;
}

#endif

}  // namespace

#if defined(SDL_VIDEO_DRIVER_X11) && defined(QLIB_HAVE_X11)

void HandleEnds() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (g_handlersIn || !driver || std::strcmp(driver, "x11") != 0) return;
    g_handlersIn = true;
    if (auto* previous = XSetErrorHandler(&OnError); previous != &OnError) g_previousError = previous;
    XSetIOErrorHandler(&OnConnectionLost);
    SDL_GetEventFilter(&g_previousFilter, &g_previousFilterData);
    SDL_SetEventFilter(&FilterEvent, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void WatchWindow(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!g_handlersIn || !SdlXWindow(window, &display, &xwindow)) return;
    if (g_watched.empty()) g_ended.store(int(WindowSystemEnd::kNone));  // a new run
    if (display != g_display) {
        g_display = display;
        g_lost.store(false);
        g_gone.clear();
        XSetIOErrorExitHandler(display, &StayAfterTheLoss, nullptr);
    }
    if (std::find(g_watched.begin(), g_watched.end(), window) == g_watched.end()) g_watched.push_back(window);
}

void UnwatchWindow(SDL_Window* window) {
    // SDL hides a shown window before it destroys it, and waits without a limit for the
    // server's word that it is unmapped: for a window another program destroyed, or on a
    // connection that is lost, none comes. The word is put in Xlib's queue beforehand
    // (nothing goes to the server); when SDL waits for none, it finds no window for it.
    Display* display = nullptr;
    Window xwindow = 0;
    if (WindowGone(window) && SdlXWindow(window, &display, &xwindow)) {
        XEvent unmapped{};
        unmapped.xunmap.type = UnmapNotify;
        unmapped.xunmap.display = display;
        unmapped.xunmap.event = unmapped.xunmap.window = xwindow;
        XPutBackEvent(display, &unmapped);
    }
    std::erase(g_watched, window);
}

bool DisplayLost() { return g_lost.load(); }

bool WindowGone(SDL_Window* window) {
    if (g_lost.load()) return true;
    if (g_gone.empty()) return false;
    Display* display = nullptr;
    Window xwindow = 0;
    return SdlXWindow(window, &display, &xwindow) && std::find(g_gone.begin(), g_gone.end(), xwindow) != g_gone.end();
}

#else

void HandleEnds() {}
void WatchWindow(SDL_Window*) {}
void UnwatchWindow(SDL_Window*) {}
bool DisplayLost() { return false; }
bool WindowGone(SDL_Window*) { return false; }

#endif

WindowSystemEnd Ended() { return WindowSystemEnd(g_ended.load()); }

}  // namespace x11

WindowSystemEnd WindowSystemEnded() { return x11::Ended(); }

}  // namespace platform
