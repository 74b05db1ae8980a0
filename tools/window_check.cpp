// window_check <outdir> [--probe <command> | --own-box]: opens the player's real window, draws a test
// pattern through the shell (colour bars with a checkerboard in the top-left corner),
// presents it, switches to full screen and back the way Alt+Enter does, presents again,
// gives the window an icon, has the render device reset, drags the window's bottom edge
// and writes what it saw:
//   backbuffer.png  the root job's back buffer
//   fullscreen.png  the window read back while full screen (letterboxed on the screen)
//   window.png      the window read back after returning to the window
//   reset.png       the window read back after the render device was reset
//   rects.txt       "<fullscreen width> <height> <left> <top> <right> <bottom>" of the
//                   picture's rectangle in the full-screen read-back
//   resize.txt      "<client width> <height>" after the bottom edge was dragged 100
//                   pixels down
// Then the message boxes, drawn in the window over the picture: the close box's quit
// question, answered with Esc (the run goes on), and an error box, answered with Enter:
//   question.png    the window read back while the quit question is up
//   error.png       the window read back while the error box is up
//   answered.png    the window read back after both were answered
// Before all this, with no window yet, an error box shows in a window of its own, fitted
// around it, and is answered with Enter; once the window has gone, another does:
//   ownbox.png      that window read back while the box is up (afterbox.png: the later)
//   ownbox.txt      "<x> <y> <width> <height>" of that window's client area and
//                   "<x> <y> <width> <height>" of the usable screen (afterbox.txt)
//   hugebox.png     the same for a box of a 120 KB text, before the window (hugebox.txt)
//   Each .txt adds the window's frame "<top> <left> <bottom> <right>" (all 0 without a
//   window manager) and its title on lines of their own.
// With --own-box only such a box is shown, before any window (wmbox.png, wmbox.txt): for
// a run under a window manager.
// The probe command runs (through the shell) while the window is open with its icon, so
// that a test can ask the window system what the window shows.
// Exits 0 when every step worked, 1 otherwise (the failing step goes to stderr).
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "core/job.h"
#include "image/bg.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "shell/app.h"
#include "shell/draw_target.h"
#include "shell/root_job.h"
#include "shell/shell_factories.h"
#include "storage/stream.h"
#include "synthetic_input.h"
#include "window_check_util.h"

namespace {

using windowcheck::Fail;
using windowcheck::SavePng;
using windowcheck::SaveWindow;

// The colours of the eight bars, left to right (0xRRGGBB).
constexpr uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
constexpr int32_t kChecker = 160;  // the checkerboard corner's size
constexpr int32_t kCell = 20;

uint32_t PatternAt(int32_t x, int32_t y, int32_t width) {
    if (x < kChecker && y < kChecker) return ((x / kCell + y / kCell) & 1) ? 0x000000 : 0xFFFFFF;
    return kBars[size_t(x) * 8 / size_t(width)];
}

class PatternRoot : public windowcheck::DrawnRoot {
public:
    // Runs at the start of every frame (the check's hands while a box waits).
    std::function<void()> onFrame;

    HRESULT ProcessFrame() override {
        if (onFrame) onFrame();
        QLibMultiRects* dirty = m_target->GetMultiRects();
        dirty->Clear();
        IQBg* bg = m_target->GetBg();
        if (!bg) return QLIB_S_OK;
        const SIZE* s = bg->GetSizePtr();
        for (int32_t y = 0; y < s->cy; ++y) {
            uint32_t* row = bg->GetPixels() + size_t(y) * size_t(bg->GetPitch() / 4);
            for (int32_t x = 0; x < s->cx; ++x) row[x] = 0xFF000000u | PatternAt(x, y, s->cx);
        }
        if (m_fresh) dirty->AddRect(nullptr);
        m_fresh = false;
        return QLIB_S_OK;
    }
};

void Frames(QLibApp* app, int count) {
    for (int i = 0; i < count; ++i) app->DoFrame();
}

bool IsFull(IQDisplay* display) {
    int32_t w = 0, h = 0, bpp = 0;
    uint8_t full = 0;
    display->GetMode(&w, &h, &bpp, &full);
    return full != 0;
}

// A 16 × 16 icon: red and blue halves with a half-transparent white bottom row.
ref_ptr<IQBg> MakeIcon() {
    ref_ptr<IQBg> icon = CreateBg(16, 16, true, false);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            icon->GetPixels()[size_t(y) * 16 + size_t(x)] = y == 15 ? 0x80FFFFFFu : x < 8 ? 0xFFFF0000u : 0xFF0000FFu;
    return icon;
}

PatternRoot* g_root = nullptr;

// A key pressed and released in the window.
void Key(HWND hwnd, SDL_Scancode code) {
    synthetic::KeyPress(SDL_GetWindowID(static_cast<SDL_Window*>(hwnd->GetNativeHandle())), code);
}

// Waits some frames into the box, reads the window back into path, then presses key.
// The frames are those the box keeps stepping while it waits.
struct BoxHands {
    QLibDisplayDx9* display;
    HWND hwnd;
    std::string path;
    SDL_Scancode key;
    int frames = 0;
    bool saved = false;
    void operator()() {
        if (++frames % 10 != 0) return;
        int32_t w = 0, h = 0;
        if (frames == 10) saved = SaveWindow(display, path, &w, &h);
        Key(hwnd, key);  // again until the box answers: it takes keys once it has the focus
    }
};

bool RunBoxes(QLibApp* app, QLibDisplayDx9* display, const std::string& outdir) {
    // The check's own sinks step aside: these boxes are the ones it expects.
    platform::MessageBoxSink box = platform::SetMessageBoxSink(nullptr);
    platform::QuestionSink question = platform::SetQuestionSink(nullptr);
    HWND hwnd = app->GetWindow()->GetHWND();
    bool ok = true;
    // The close box: the quit question, Esc keeps the run going.
    auto hands = std::make_shared<BoxHands>(BoxHands{display, hwnd, outdir + "/question.png", SDL_SCANCODE_ESCAPE});
    g_root->onFrame = [hands] { (*hands)(); };
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(hwnd->GetNativeHandle()));
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    for (int i = 0; i < 5 && !hands->saved; ++i) Frames(app, 1);
    if (!hands->saved) ok = Fail("showing the quit question");
    if (app->IsQuitRequested()) ok = Fail("keeping the run after Esc on the quit question");
    // An error box shown by the program: Enter closes it.
    hands = std::make_shared<BoxHands>(BoxHands{display, hwnd, outdir + "/error.png", SDL_SCANCODE_RETURN});
    g_root->onFrame = [hands] { (*hands)(); };
    platform::ShowMessageBox("エラー", "定義されていない変数が参照されました(%namemod%)", hwnd);
    if (!hands->saved) ok = Fail("showing the error box");
    g_root->onFrame = nullptr;
    Frames(app, 5);
    int32_t w = 0, h = 0;
    if (!SaveWindow(display, outdir + "/answered.png", &w, &h)) ok = Fail("reading the window back after the boxes");
    platform::SetMessageBoxSink(std::move(box));
    platform::SetQuestionSink(std::move(question));
    return ok;
}

bool Run(QLibApp* app, const std::string& outdir, const char* probe) {
    AppInfo info;
    info.title = "window_check";
    info.confirmExit = true;  // the close box asks first
    app->SetAppInfo(&info, nullptr);
    app->Initialize();
    if (!app->GetWindow()) return Fail("creating the window");
    auto* display = dynamic_cast<QLibDisplayDx9*>(app->GetDisplay());
    if (!display || !display->GetSoftwarePresenter()) return Fail("creating the display");

    Frames(app, 5);
    IQDrawTarget* target = display->GetDrawTarget();
    if (!target || !target->GetBg()) return Fail("drawing the back buffer");
    if (!SavePng(target->GetBg(), outdir + "/backbuffer.png")) return Fail("writing backbuffer.png");

    // Alt+Enter's command: to full screen.
    app->GetWindow()->Dispatch(WM_COMMAND, QLIB_CMD_TOGGLE, 0);
    Frames(app, 10);
    if (!IsFull(display)) return Fail("switching to full screen");
    int32_t fw = 0, fh = 0;
    if (!SaveWindow(display, outdir + "/fullscreen.png", &fw, &fh)) return Fail("reading the full screen back");
    const RECT d = display->GetLastDestination();
    if (FILE* f = std::fopen((outdir + "/rects.txt").c_str(), "w")) {
        std::fprintf(f, "%d %d %d %d %d %d\n", fw, fh, d.left, d.top, d.right, d.bottom);
        std::fclose(f);
    } else {
        return Fail("writing rects.txt");
    }

    // And back to the window.
    app->GetWindow()->Dispatch(WM_COMMAND, QLIB_CMD_TOGGLE, 0);
    Frames(app, 10);
    if (IsFull(display)) return Fail("switching back to the window");
    int32_t ww = 0, wh = 0;
    if (!SaveWindow(display, outdir + "/window.png", &ww, &wh)) return Fail("reading the window back");

    ref_ptr<IQBg> icon = MakeIcon();
    app->GetWindow()->SetIcon(icon.Get());
    Frames(app, 3);
    if (probe && std::system(probe) != 0) return Fail("the probe command");

    // The render device loses its textures: the next frames make them again and show
    // the whole picture.
    app->GetWindow()->Dispatch(WM_QLIB_DEVICE_RESET, 1, 0);
    Frames(app, 3);
    if (display->GetSoftwarePresenter()->IsDeviceLost()) return Fail("recovering from the device reset");
    int32_t rw = 0, rh = 0;
    if (!SaveWindow(display, outdir + "/reset.png", &rw, &rh)) return Fail("reading the window back after the reset");

    // The user drags the bottom edge down: the width follows the height. The size comes
    // from the window system, as a drag's does, not through the engine's window, whose
    // own sizes are never taken for a user's.
    auto* native = static_cast<SDL_Window*>(app->GetWindow()->GetHWND()->GetNativeHandle());
    int32_t sw = 0, sh = 0;
    SDL_GetWindowSize(native, &sw, &sh);
    SDL_SetWindowSize(native, sw, sh + 100);
    Frames(app, 20);
    int32_t cw = 0, ch = 0;
    app->GetWindow()->GetClientSize(&cw, &ch);
    if (FILE* f = std::fopen((outdir + "/resize.txt").c_str(), "w")) {
        std::fprintf(f, "%d %d\n", cw, ch);
        std::fclose(f);
    } else {
        return Fail("writing resize.txt");
    }
    if (!RunBoxes(app, display, outdir)) return false;
    std::printf("window_check: back buffer %dx%d, full screen %dx%d (picture at %d,%d-%d,%d), window %dx%d\n",
                int(target->GetSize()->cx), int(target->GetSize()->cy), fw, fh, d.left, d.top, d.right, d.bottom, ww,
                wh);
    return true;
}

// The box in a window of its own: some turns into it, the window is read back and its
// place noted; then Enter, again until the box answers.
struct OwnBoxHands {
    std::string outdir, name;
    int turns = 0;
    bool saved = false;
};
OwnBoxHands* g_ownBox = nullptr;

bool SaveOwnBox(HWND hwnd, const std::string& outdir, const std::string& name) {
    auto* window = static_cast<SDL_Window*>(hwnd->GetNativeHandle());
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    int w = 0, h = 0;
    if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    ref_ptr<QLibBg> shot(new QLibBg);
    if (shot->Create(w, h, false, false) != QLIB_S_OK) return false;
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->GetPixels(), shot->GetPitch()) != 0)
        return false;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_Rect screen{};
    SDL_GetDisplayUsableBounds(0, &screen);
    // The frame a window manager put around it (0 0 0 0 without one) and its title, which
    // that frame's title bar shows.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    FILE* f = std::fopen((outdir + "/" + name + ".txt").c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "%d %d %d %d\n%d %d %d %d\n%d %d %d %d\n%s\n", x, y, w, h, screen.x, screen.y, screen.w, screen.h,
                 top, left, bottom, right, SDL_GetWindowTitle(window));
    return std::fclose(f) == 0 && SavePng(shot.Get(), outdir + "/" + name + ".png");
}

void OwnBoxTurn(HWND hwnd) {
    if (!g_ownBox || ++g_ownBox->turns % 10 != 0) return;
    if (g_ownBox->turns == 10) g_ownBox->saved = SaveOwnBox(hwnd, g_ownBox->outdir, g_ownBox->name);
    Key(hwnd, SDL_SCANCODE_RETURN);
}

bool RunBoxInItsOwnWindow(const std::string& outdir, const std::string& name,
                          const std::string& text = "ゲームデータが見つかりません。\nもう一度起動してください。") {
    if (!platform::VideoAvailable()) return Fail("starting video");
    OwnBoxHands hands{outdir, name};
    g_ownBox = &hands;
    platform::MessageBoxSink sink = platform::SetMessageBoxSink(nullptr);  // this box is expected
    platform::SetBoxWindowObserver(OwnBoxTurn);
    platform::ShowMessageBox("エラー", text.c_str(), nullptr);
    platform::SetBoxWindowObserver(nullptr);
    platform::SetMessageBoxSink(std::move(sink));
    g_ownBox = nullptr;
    if (!hands.saved) return Fail("showing the box in a window of its own");
    return true;
}

}  // namespace

static const char* g_probe = nullptr;

static bool RunWithProbe(QLibApp* app, const std::string& outdir) { return Run(app, outdir, g_probe); }

int main(int argc, char** argv) {
    const bool withProbe = argc == 4 && std::strcmp(argv[2], "--probe") == 0;
    const bool ownBoxOnly = argc == 3 && std::strcmp(argv[2], "--own-box") == 0;
    if (argc != 2 && !withProbe && !ownBoxOnly) {
        std::fprintf(stderr, "usage: window_check <outdir> [--probe <command> | --own-box]\n");
        return 2;
    }
    QLibAddShellFactoryRows();
    QLibInterfaceMng mng;
    if (ownBoxOnly) {
        windowcheck::ToolName() = "window_check";
        return RunBoxInItsOwnWindow(argv[1], "wmbox") ? 0 : 1;
    }
    ref_ptr<PatternRoot> root(new PatternRoot);
    g_root = root.Get();
    windowcheck::ToolName() = "window_check";
    g_probe = withProbe ? argv[3] : nullptr;
    std::string path = "/home/player/";
    while (path.size() < 120 * 1024) path += "folder/";
    if (!RunBoxInItsOwnWindow(argv[1], "ownbox") ||
        !RunBoxInItsOwnWindow(argv[1], "hugebox", "ロードできません。\n" + path + "last.sav"))
        return 1;
    const int code = windowcheck::RunAppWithRoot(root.Get(), RunWithProbe, argv[1]);
    if (code == 0 && !RunBoxInItsOwnWindow(argv[1], "afterbox")) return 1;
    return code;
}
