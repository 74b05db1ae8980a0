// Checks in a real X server how the message queue waits (platform::WaitMessage): a wait
// with nothing coming runs its time out; a message posted from another thread ends it; a
// quick click put through the X server ends it and both of its buttons reach the queue.
// Writes one line per check to <outdir>/wait.txt:
//   driver <SDL video driver>
//   quiet <1 when the wait returned false after at least most of its 300 ms>
//   posted <1 when the wait returned true and the posted message is queued>
//   click <1 when the waits returned true and the button went down and up>
//   read_ahead <1 when the connection read a key in ahead of a reply (Xlib's queue empty,
//              nothing left on the descriptor), in one of a few sends>
//   read_ahead_woke <1 when a wait of 20 s then returned true and the key was queued>
// The test runs it under Xvfb; the click comes from xdotool (XTEST). The key read ahead is
// sent to the window through the server (XSendEvent), and the reply behind it taken through
// the connection's XCB side, as a GL driver takes its own.
//
//   wait_check <outdir>
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/sdl/x11_window_of.h"
#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

constexpr uint32_t kPosted = 0x0400 + 7;  // a message of the application's own range
constexpr int kReadAheadAttempts = 10;    // sends of the keys read ahead, at most

uint32_t MsSince(uint32_t t) { return platform::MilliSeconds() - t; }

// Takes every queued message; the ids seen go to *ids when given.
void Take(std::string* ids) {
    platform::Message m;
    while (platform::PeekMessage(&m, true)) {
        if (ids) *ids += std::to_string(m.id) + " ";
        platform::DispatchMessage(m);
    }
}

// Sends a key's press and release to the window through the X server, then takes a reply
// through the connection's XCB side: XCB reads the key's events in ahead of the reply and
// keeps them, where Xlib has not looked. False (with what failed on stderr) when that
// cannot be set up, or the events are not left so.
bool KeyReadAhead(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!platform::x11::SdlXWindow(window, &display, &xwindow)) {
        std::fprintf(stderr, "wait_check: the window has no X11 connection\n");
        return false;
    }
    // XGetXCBConnection's own library comes without headers of its own on some systems.
    void* library = dlopen("libX11-xcb.so.1", RTLD_NOW);
    auto xcbOf =
        library ? reinterpret_cast<xcb_connection_t* (*)(Display*)>(dlsym(library, "XGetXCBConnection")) : nullptr;
    if (!xcbOf) {
        std::fprintf(stderr, "wait_check: libX11-xcb.so.1 (XGetXCBConnection) not found: %s\n", dlerror());
        return false;
    }
    for (const int type : {KeyPress, KeyRelease}) {
        XEvent key{};
        key.xkey.type = type;
        key.xkey.display = display;
        key.xkey.window = xwindow;
        key.xkey.root = DefaultRootWindow(display);
        key.xkey.keycode = XKeysymToKeycode(display, XK_a);
        key.xkey.same_screen = True;
        XSendEvent(display, xwindow, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &key);
    }
    XFlush(display);
    xcb_connection_t* connection = xcbOf(display);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    const int readable = ::poll(&fd, 1, 0);
    std::fprintf(stderr, "wait_check: read ahead, Xlib's queue %d, descriptor readable %d\n", QLength(display),
                 readable);
    return QLength(display) == 0 && readable == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wait_check <outdir>\n");
        return 2;
    }
    if (!platform::VideoAvailable()) {
        std::fprintf(stderr, "wait_check: no video driver\n");
        return 3;
    }
    auto window = platform::CreateNativeWindow("wait_check_window", 0, 0, 320, 240, WS_CAPTION | WS_SYSMENU);
    if (!window) return 4;
    window->SetHandler([](uint32_t, platform::WPARAM, platform::LPARAM) -> platform::LRESULT { return 0; });
    window->Show(true);
    // The window's first events (map, expose, focus) come and go.
    for (auto t = platform::MilliSeconds(); MsSince(t) < 500;) {
        Take(nullptr);
        platform::WaitMessage(50);
    }
    Take(nullptr);
    std::ofstream out(std::string(argv[1]) + "/wait.txt");
    out << "driver " << SDL_GetCurrentVideoDriver() << "\n";

    auto start = platform::MilliSeconds();
    const bool quietWoke = platform::WaitMessage(300);
    out << "quiet " << (!quietWoke && MsSince(start) >= 250) << "\n";
    Take(nullptr);

    std::thread poster([] {
        SDL_Delay(100);
        platform::PostMessage(nullptr, kPosted, 0, 0);
    });
    const bool postedWoke = platform::WaitMessage(20000);
    poster.join();
    platform::Message m;
    out << "posted " << (postedWoke && platform::PeekMessage(&m, false) && m.id == kPosted) << "\n";
    Take(nullptr);

    // The click is made while the wait sleeps.
    if (std::system("(sleep 0.2; xdotool search --name wait_check_window mousemove --window %1 40 40 click 1) "
                    ">/dev/null 2>&1 &") != 0)
        return 5;
    std::string ids;
    bool woke = true;
    const std::string down = std::to_string(WM_LBUTTONDOWN) + " ", up = std::to_string(WM_LBUTTONUP) + " ";
    for (start = platform::MilliSeconds(); MsSince(start) < 20000;) {
        woke = platform::WaitMessage(20000) && woke;
        Take(&ids);
        const size_t d = ids.find(down);
        if (d != std::string::npos && ids.find(up, d) != std::string::npos) break;
    }
    const size_t d = ids.find(down);
    out << "click " << (woke && d != std::string::npos && ids.find(up, d) != std::string::npos) << "\n";
    std::fprintf(stderr, "wait_check: messages during the click: %s\n", ids.c_str());

    // A key the connection already read in: the wait ends for it at once, it does not sleep
    // on a descriptor that has nothing more. Events still on their way (the click's last ones) may be read into Xlib's queue by
    // the send's own flush, which leaves nothing for the wait to show: those are taken
    // and the keys sent anew, a few times at most, until the connection alone holds them.
    bool ahead = false;
    for (int attempt = 0; attempt < kReadAheadAttempts && !ahead; ++attempt) {
        Take(nullptr);
        ahead = KeyReadAhead(static_cast<SDL_Window*>(window->GetNativeHandle()));
        if (!ahead) platform::WaitMessage(50);
    }
    out << "read_ahead " << ahead << "\n";
    const bool aheadWoke = platform::WaitMessage(20000);
    ids.clear();
    Take(&ids);
    out << "read_ahead_woke " << (aheadWoke && ids.find(std::to_string(WM_KEYDOWN) + " ") != std::string::npos) << "\n";
    std::fprintf(stderr, "wait_check: messages after the key read ahead: %s\n", ids.c_str());
    if (!out) return 6;
    return 0;
}
