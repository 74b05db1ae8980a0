// present_check <outdir> <screen file>: opens the player's real window with the OpenGL
// presenter (named through SDL's render-driver setting, so that it runs on a software
// rasteriser too), shows a picture, then runs frames in which nothing changes, a frame in
// which one rectangle of the back buffer changes (and frames until it is shown), and
// frames in which nothing changes again. After each step it reads what the X server
// shows from <screen file> (the screen an Xvfb started with -fbdir keeps in a file, in
// XWD form) and compares the window's part of it with the back buffer. It writes
//   shown.txt       one line a step: "<step> <frames shown whole> <parts shown>
//                   <parts copied> <last part left top right bottom>" (the presenter's counts, window
//                   pixels) and, for the changed frame, "changed <rect>" with the
//                   rectangle in window pixels
//                   and, after a frame that changed two far-apart rectangles, the step "two"
//                   and "changed <bounds of both>"
//   backbuffer.png  the back buffer at the end
//   screen.png      the window's part of the screen at the end
// Exits 0 when every step worked and the screen showed the back buffer after each, 1
// otherwise (the failing step goes to stderr).
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "core/job.h"
#include "image/bg.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "shell/app.h"
#include "shell/draw_target.h"
#include "shell/gd3d9.h"
#include "shell/root_job.h"
#include "shell/shell_factories.h"
#include "window_check_util.h"

namespace {

using windowcheck::Fail;
using windowcheck::SavePng;

constexpr int32_t kWidth = 320, kHeight = 240;
// The rectangle the changing frame paints (back-buffer pixels).
constexpr RECT kChange{40, 30, 140, 90};
// The two far-apart rectangles the frame changing in two places paints.
constexpr RECT kTwo[2] = {{10, 150, 30, 200}, {250, 10, 310, 40}};

// The alpha bytes vary as a game's frame has them (the sprite kernels write 0 there): the
// window shows the colours alone, whatever the alpha.
uint32_t Base(int32_t x, int32_t y) {
    return uint32_t((x + y) & 0xFF) << 24 | uint32_t(x * 3 & 0xFF) << 16 | uint32_t(y * 5 & 0xFF) << 8 | 0x40;
}
uint32_t Changed(int32_t x, int32_t y) { return uint32_t((x ^ y) & 0xFF) << 8 | 0xC0u << 16; }

class ChangeRoot : public windowcheck::DrawnRoot {
public:
    bool changeNext = false;  // the next frame paints kChange
    bool changeTwo = false;   // the next frame paints kTwo

    HRESULT ProcessFrame() override {
        QLibMultiRects* dirty = m_target->GetMultiRects();
        dirty->Clear();
        IQBg* bg = m_target->GetBg();
        if (!bg) return QLIB_S_OK;
        const SIZE* s = bg->GetSizePtr();
        uint32_t* pixels = bg->GetPixels();
        const size_t stride = size_t(bg->GetPitch() / 4);
        if (m_fresh) {
            for (int32_t y = 0; y < s->cy; ++y)
                for (int32_t x = 0; x < s->cx; ++x) pixels[size_t(y) * stride + size_t(x)] = Base(x, y);
            dirty->AddRect(nullptr);
            m_fresh = false;
        }
        if (changeNext) {
            for (int32_t y = kChange.top; y < kChange.bottom; ++y)
                for (int32_t x = kChange.left; x < kChange.right; ++x)
                    pixels[size_t(y) * stride + size_t(x)] = Changed(x, y);
            dirty->AddRect(&kChange);
            changeNext = false;
        }
        if (changeTwo) {
            for (const RECT& r : kTwo) {
                for (int32_t y = r.top; y < r.bottom; ++y)
                    for (int32_t x = r.left; x < r.right; ++x)
                        pixels[size_t(y) * stride + size_t(x)] = Base(x, y) ^ 0x00FFFFFFu;
                dirty->AddRect(&r);
            }
            changeTwo = false;
        }
        return QLIB_S_OK;
    }
};

ChangeRoot* g_root = nullptr;
std::string g_screenFile;

// The X server's screen as an XWD file: 32-bit pixels, big-endian header fields.
struct Screen {
    int32_t width = 0, height = 0, lineBytes = 0;
    bool lsbFirst = true;
    std::vector<unsigned char> data;
    size_t pixelsAt = 0;
    uint32_t At(int32_t x, int32_t y) const {
        const unsigned char* p = &data[pixelsAt + size_t(y) * size_t(lineBytes) + size_t(x) * 4];
        return lsbFirst ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                        : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16;
    }
};

bool ReadScreen(Screen* s) {
    std::ifstream in(g_screenFile, std::ios::binary);
    s->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (s->data.size() < 100) {
        s->data.clear();
        return false;
    }
    auto field = [&](int i) {
        const unsigned char* p = &s->data[size_t(i) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    };
    const uint32_t headerSize = field(0), bitsPerPixel = field(11), colours = field(19);
    s->width = int32_t(field(4));
    s->height = int32_t(field(5));
    s->lsbFirst = field(7) == 0;
    s->lineBytes = int32_t(field(12));
    s->pixelsAt = size_t(headerSize) + size_t(colours) * 12;
    if (bitsPerPixel == 32 && s->data.size() >= s->pixelsAt + size_t(s->lineBytes) * size_t(s->height)) return true;
    s->data.clear();
    return false;
}

// Where the window's client area starts on the screen (the picture below the menu bar).
void ClientOrigin(QLibApp* app, int32_t* x, int32_t* y) {
    HWND hwnd = app->GetWindow()->GetHWND();
    int sx = 0, sy = 0;
    SDL_GetWindowPosition(static_cast<SDL_Window*>(hwnd->GetNativeHandle()), &sx, &sy);
    *x = sx;
    *y = sy + hwnd->GetClientTop();
}

// Pixels of the window's part of the screen that differ from the back buffer; the X
// server takes the presenter's requests in its own time, so the screen is read again
// (frames pumping the window's messages in between) until it agrees or many reads
// have not.
size_t ScreenDifferences(QLibApp* app, IQBg* back, Screen* screen) {
    size_t differ = ~size_t(0);
    for (int attempt = 0; attempt < 200 && differ != 0; ++attempt) {
        if (attempt > 0) {
            SDL_PumpEvents();
            SDL_Delay(10);
        }
        if (!ReadScreen(screen)) continue;
        int32_t ox = 0, oy = 0;
        ClientOrigin(app, &ox, &oy);
        if (ox < 0 || oy < 0 || ox + kWidth > screen->width || oy + kHeight > screen->height) continue;
        differ = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                differ += screen->At(ox + x, oy + y) !=
                          (back->GetPixels()[size_t(y) * size_t(back->GetPitch() / 4) + size_t(x)] & 0xFFFFFFu);
    }
    return differ;
}

bool Run(QLibApp* app, const std::string& outdir) {
    // The OpenGL renderer even on a software rasteriser, where the player would pick the
    // software presenter.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    AppInfo info;
    info.title = "present_check";
    info.width = kWidth;
    info.height = kHeight;
    info.useDirect3D = 1;
    app->SetAppInfo(&info, nullptr);
    app->Initialize();
    if (!app->GetWindow()) return Fail("creating the window");
    auto* display = dynamic_cast<QLibDisplayDx9*>(app->GetDisplay());
    GD3D9* accelerated = display ? display->GetAccelerated() : nullptr;
    platform::Presenter* presenter = accelerated ? accelerated->GetPresenter() : nullptr;
    if (!presenter) return Fail("opening the OpenGL presenter");
    if (presenter->RendererName().rfind("opengl", 0) != 0)
        return Fail(("naming the renderer opengl (it is " + presenter->RendererName() + ")").c_str());
    std::printf("present_check: %s\n", presenter->RendererName().c_str());

    FILE* shown = std::fopen((outdir + "/shown.txt").c_str(), "w");
    if (!shown) return Fail("writing shown.txt");
    auto note = [&](const char* step) {
        const platform::Presenter::Shown s = presenter->GetShown();
        std::fprintf(shown, "%s %u %u %u %d %d %d %d\n", step, s.whole, s.parts, s.copied, s.lastPart.left,
                     s.lastPart.top, s.lastPart.right, s.lastPart.bottom);
    };
    Screen screen;
    IQBg* back = display->GetDrawTarget() ? display->GetDrawTarget()->GetBg() : nullptr;
    if (!back) return Fail("drawing the back buffer");
    bool ok = true;
    auto check = [&](const char* step) {
        const size_t differ = ScreenDifferences(app, back, &screen);
        if (screen.data.empty()) {
            ok = Fail(("reading the screen from " + g_screenFile).c_str());
        } else if (differ != 0) {
            std::fprintf(stderr, "present_check: after %s %zu pixels of the screen differ from the back buffer\n", step,
                         differ);
            ok = Fail("showing the back buffer");
        }
    };

    for (int i = 0; i < 5; ++i) app->DoFrame();
    note("start");
    check("the first frames");
    for (int i = 0; i < 5; ++i) app->DoFrame();
    note("still");
    // The presenter shows no more frames than a display refreshes: the change goes up
    // with the first frame it is ready for.
    // Runs frames until the presenter has shown one (at most 20).
    auto untilShown = [&] {
        const platform::Presenter::Shown before = presenter->GetShown();
        for (int i = 0; i < 20; ++i) {
            app->DoFrame();
            const platform::Presenter::Shown now = presenter->GetShown();
            if (now.whole != before.whole || now.parts != before.parts) break;
        }
    };
    g_root->changeNext = true;
    untilShown();
    note("change");
    check("the changed frame");
    int32_t ox = 0, oy = 0;
    ClientOrigin(app, &ox, &oy);
    const int32_t top = app->GetWindow()->GetHWND()->GetClientTop();
    std::fprintf(shown, "changed %d %d %d %d\n", kChange.left, kChange.top + top, kChange.right, kChange.bottom + top);
    for (int i = 0; i < 5; ++i) app->DoFrame();
    note("after");
    check("the frames after");
    // A frame changed in two far-apart places: each is drawn and shown.
    g_root->changeTwo = true;
    untilShown();
    note("two");
    std::fprintf(shown, "changed %d %d %d %d\n", kTwo[0].left, kTwo[1].top + top, kTwo[1].right, kTwo[0].bottom + top);
    std::fclose(shown);
    check("the frame changed in two places");

    if (!SavePng(back, outdir + "/backbuffer.png")) return Fail("writing backbuffer.png");
    ref_ptr<QLibBg> shot(new QLibBg);
    if (shot->Create(kWidth, kHeight, false, false) != QLIB_S_OK) return Fail("making the screen picture");
    for (int32_t y = 0; y < kHeight && !screen.data.empty(); ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            shot->GetPixels()[size_t(y) * size_t(shot->GetPitch() / 4) + size_t(x)] =
                0xFF000000u | screen.At(ox + x, oy + y);
    if (!SavePng(shot.Get(), outdir + "/screen.png")) return Fail("writing screen.png");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: present_check <outdir> <screen file>\n");
        return 2;
    }
    QLibAddShellFactoryRows();
    QLibInterfaceMng mng;
    ref_ptr<ChangeRoot> root(new ChangeRoot);
    g_root = root.Get();
    windowcheck::ToolName() = "present_check";
    g_screenFile = argv[2];
    return windowcheck::RunAppWithRoot(root.Get(), Run, argv[1]);
}
