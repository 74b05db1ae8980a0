// Checks in a real X server how the message queue waits (platform::WaitMessage): a wait
// with nothing coming runs its time out; a message posted from another thread ends it; a
// quick click put through the X server ends it and both of its buttons reach the queue.
// Writes one line per check to <outdir>/wait.txt:
//   driver <SDL video driver>
//   quiet <1 when the wait returned false after at least most of its 300 ms>
//   posted <1 when the wait returned true and the posted message is queued>
//   click <1 when the waits returned true and the button went down and up>
// The test runs it under Xvfb; the click comes from xdotool (XTEST).
//
//   wait_check <outdir>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

constexpr uint32_t kPosted = 0x0400 + 7;  // a message of the application's own range

uint32_t MsSince(uint32_t t) { return platform::MilliSeconds() - t; }

// Takes every queued message; the ids seen go to *ids when given.
void Take(std::string* ids) {
    platform::Message m;
    while (platform::PeekMessage(&m, true)) {
        if (ids) *ids += std::to_string(m.id) + " ";
        platform::DispatchMessage(m);
    }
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
    if (!out) return 6;
    std::fprintf(stderr, "wait_check: messages during the click: %s\n", ids.c_str());
    return 0;
}
