// Checks under a window manager that NativeWindow::Raise brings the window back to the
// front, and that the window active before gets the focus back when asked. It opens the
// window "raise_game", starts a second copy of itself that opens "raise_cover" over it,
// waits until the cover has the focus, notes the desktop's active window, raises the game
// window, then gives the focus back to the noted window, and writes to <outdir>/raise.txt
// what the window manager reported at each step:
//   before <active window's name>
//   after <active window's name>
//   top <name of the topmost client window>
//   back <active window's name>
// Then a third copy of itself, which has no window, shows a message box ("raise_box"), as
// a later start that could not hand its command line over does, while the game window is
// active; the game window then brings itself to the front as it does when a later start
// asks it to. Written to <outdir>/box.txt:
//   box <name of the topmost client window once the box shows>
//   shown <the same after the game window brought itself to the front>
// Then it gives the game window a Japanese title and a presenter and writes what xprop
// reads of its two title properties (in a UTF-8 locale) to <outdir>/title.txt.
// It reads the window manager's state with xdotool and xprop. The test runs it under
// Xvfb with openbox.
//
//   raise_check <outdir>
//   raise_check cover        (the covering window; runs until it is killed)
//   raise_check box          (the box without a window; runs until it is killed)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "platform/message_box.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string ActiveName() { return Run("xdotool getactivewindow getwindowname"); }

// The last window of the manager's stacking list is the topmost.
std::string TopName() {
    const std::string list = Run("xprop -root -notype _NET_CLIENT_LIST_STACKING");
    const size_t last = list.rfind("0x");
    if (last == std::string::npos) return std::string();
    const unsigned long id = std::strtoul(list.c_str() + last, nullptr, 16);
    return Run("xdotool getwindowname " + std::to_string(id));
}

void Pump() {
    platform::Message m;
    while (platform::PeekMessage(&m, true)) platform::DispatchMessage(m);
}

// Pumps the queue until the named window is the active one; at most `tries` rounds.
bool WaitActive(const char* name, int tries) {
    for (int i = 0; i < tries; ++i) {
        Pump();
        if (ActiveName() == name) return true;
        platform::WaitMessage(50);
    }
    return false;
}

// Pumps the queue until the named window is the topmost; at most `tries` rounds. The
// topmost window's name at the end.
std::string WaitTop(const char* name, int tries) {
    std::string top;
    for (int i = 0; i < tries; ++i) {
        Pump();
        if ((top = TopName()) == name) break;
        platform::WaitMessage(50);
    }
    return top;
}

std::unique_ptr<platform::NativeWindow> Open(const char* title) {
    auto window = platform::CreateNativeWindow(title, 20, 20, 480, 360, WS_CAPTION | WS_SYSMENU);
    if (window) {
        window->SetHandler([](uint32_t, platform::WPARAM, platform::LPARAM) -> platform::LRESULT { return 0; });
        window->Show(true);
    }
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: raise_check <outdir> | raise_check cover | raise_check box\n");
        return 2;
    }
    if (!platform::VideoAvailable()) {
        std::fprintf(stderr, "raise_check: no video driver\n");
        return 3;
    }
    if (std::strcmp(argv[1], "cover") == 0) {
        auto cover = Open("raise_cover");
        if (!cover) return 4;
        // Stays until the check kills it; the bound only keeps a lost copy from staying.
        for (int i = 0; i < 20000; ++i) {
            Pump();
            platform::WaitMessage(50);
        }
        return 0;
    }
    if (std::strcmp(argv[1], "box") == 0) {
        // Stays until the check kills it (the window layer's box, not a recorded one).
        platform::ShowMessageBox("raise_box", "起動中のゲームにコマンドラインを渡せませんでした。", nullptr);
        return 0;
    }
    const std::string out = argv[1];
    // The window manager may still be starting: a window mapped before it runs is not
    // managed the same way.
    bool managed = false;
    for (int i = 0; i < 200 && !managed; ++i) {
        managed = Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
        if (!managed) platform::WaitMessage(50);
    }
    if (!managed) {
        std::fprintf(stderr, "raise_check: no window manager runs on this display\n");
        return 7;
    }
    std::fprintf(stderr, "raise_check: window manager found\n");
    auto game = Open("raise_game");
    if (!game) {
        std::fprintf(stderr, "raise_check: the game window did not open\n");
        return 4;
    }
    if (!WaitActive("raise_game", 200)) {
        std::fprintf(stderr, "raise_check: the window manager never activated the game window (active: %s)\n",
                     ActiveName().c_str());
        return 5;
    }
    std::fprintf(stderr, "raise_check: game window active\n");
    const pid_t cover = fork();
    if (cover == 0) {
        execl("/proc/self/exe", argv[0], "cover", static_cast<char*>(nullptr));
        _exit(127);
    }
    const bool covered = WaitActive("raise_cover", 200);
    std::fprintf(stderr, "raise_check: cover %s\n", covered ? "active" : "never active");
    std::ofstream result(out + "/raise.txt");
    result << "before " << ActiveName() << "\n";
    const uint64_t previous = game->GetDesktopActiveWindow();
    if (covered) {
        game->Raise();
        WaitActive("raise_game", 100);
    }
    result << "after " << ActiveName() << "\n";
    result << "top " << TopName() << "\n";
    if (covered) {
        game->ActivateDesktopWindow(previous);
        WaitActive("raise_cover", 100);
    }
    result << "back " << ActiveName() << "\n";
    result.flush();
    if (covered) {
        // The title set before the window gets its presenter, as the game does: making the
        // renderer may make the X window anew.
        game->SetTitle("雨宿り体験版");
        auto presenter = platform::CreatePresenter(game.get(), true);
        Pump();
        const std::string id = Run("xdotool search --onlyvisible --pid " + std::to_string(getpid()) + " | head -n 1");
        std::ofstream(out + "/title.txt") << (presenter ? "" : "no presenter\n")
                                          << Run("LC_ALL=C.UTF-8 xprop -id " + id + " WM_NAME _NET_WM_NAME") << "\n";
    }
    kill(cover, SIGKILL);  // SDL turns SIGTERM into a quit event the cover does not read
    waitpid(cover, nullptr, 0);
    if (covered) {
        game->Raise();
        WaitActive("raise_game", 100);
        const pid_t box = fork();
        if (box == 0) {
            execl("/proc/self/exe", argv[0], "box", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::ofstream boxed(out + "/box.txt");
        boxed << "box " << WaitTop("raise_box", 200) << "\n";
        // As the game answers a later start that asks for its window.
        game->Show(true);
        game->SetTopMost(true);
        game->SetTopMost(false);
        game->Raise();
        for (int i = 0; i < 20; ++i) {
            Pump();
            platform::WaitMessage(50);
        }
        boxed << "shown " << TopName() << "\n";
        kill(box, SIGKILL);
        waitpid(box, nullptr, 0);
    }
    return covered ? 0 : 6;
}
