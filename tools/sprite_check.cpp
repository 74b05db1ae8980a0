// sprite_check <outdir>: opens the player's real window through the application (which
// makes the root job and the image manager at start-up) and shows a sprite scene: a
// background, 20 half-transparent discs, a rotated card and a card tilted away in
// perspective. It runs frames, moves some sprites, runs more frames and writes
//   backbuffer.png  the presented picture (the root job's current target)
//   window.png      the window read back
//   moved_backbuffer.png, moved_window.png  the same after the sprites moved
//   hover_*.png, pressed_*.png  the same with the cursor on the first button, then
//                   with the left button down on it (sprite_check_widgets.h)
// Exits 0 when every step worked, 1 otherwise (the failing step goes to stderr).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "image/bg_mng.h"
#include "shell/app.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"
#include "storage/stream.h"
#include "tools/sprite_check_widgets.h"
#include "window_check_util.h"

namespace {

using windowcheck::Fail;
using windowcheck::SavePng;
using windowcheck::SaveWindow;

constexpr int32_t kWidth = 800, kHeight = 600;

uint32_t Rgb(int r, int g, int b) {
    return 0xFF000000u | uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255);
}

// A sky-to-sea gradient with a horizon line.
ref_ptr<IQBg> Background() {
    ref_ptr<IQBg> bg = CreateBg(kWidth, kHeight, false, false);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const int t = y * 255 / kHeight;
            bg->GetPixels()[y * kWidth + x] =
                y < kHeight / 2 ? Rgb(40 + t / 2, 90 + t / 2, 200) : Rgb(20, 60 + x * 60 / kWidth, 120 - t / 4);
        }
    return bg;
}

// A disc of the colour whose alpha falls off toward the rim.
ref_ptr<IQBg> Disc(int32_t size, uint32_t rgb) {
    ref_ptr<IQBg> bg = CreateBg(size, size, true, false);
    const float c = (size - 1) * 0.5f;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / c;
            const int a = d >= 1.0f ? 0 : int(220 * (1.0f - d * d));
            bg->GetPixels()[y * size + x] = uint32_t(a) << 24 | (rgb & 0xFFFFFF);
        }
    return bg;
}

// A card: a checkerboard with a border.
ref_ptr<IQBg> Card(int32_t w, int32_t h, uint32_t a, uint32_t b) {
    ref_ptr<IQBg> bg = CreateBg(w, h, true, false);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool border = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
            bg->GetPixels()[y * w + x] = border ? 0xFFFFFFFFu : ((x / 20 + y / 20) & 1) ? a : b;
        }
    return bg;
}

struct Scene {
    std::vector<ref_ptr<QLibSpriteBg>> discs;
    ref_ptr<QLibSpriteBg> rotated, tilted, background;
};

bool Build(QLibRootJob* root, Scene* scene) {
    scene->background = CreateSpriteBg();
    if (!scene->background) return false;
    scene->background->SetBg(Background().Get());
    root->AddChild(scene->background.Get(), 0);
    static const uint32_t colours[5] = {0xFF4040, 0xFFD040, 0x40FF60, 0x40C0FF, 0xE060FF};
    for (int i = 0; i < 20; ++i) {
        ref_ptr<QLibSpriteBg> s = CreateSpriteBg();
        if (!s) return false;
        s->SetBg(Disc(64 + (i % 4) * 24, colours[i % 5]).Get());
        s->SetPosition(30 + (i % 5) * 150, 40 + (i / 5) * 140, 0);
        s->SetAlpha(uint8_t(140 + (i % 3) * 50));
        root->AddChild(s.Get(), 10 + i);
        scene->discs.push_back(s);
    }
    scene->rotated = CreateSpriteBg();
    scene->rotated->SetBg(Card(200, 120, 0xFFE08020u, 0xFF803010u).Get());
    scene->rotated->SetPosition(120, 380, 0);
    scene->rotated->GetSpriteMatrix().SetRotation(0.5f, 0, 0);
    scene->rotated->GetSpriteMatrix().Build(scene->rotated.Get());
    root->AddChild(scene->rotated.Get(), 100);
    scene->tilted = CreateSpriteBg();
    scene->tilted->SetBg(Card(240, 160, 0xFF20A0E0u, 0xFF104070u).Get());
    scene->tilted->SetPosition(480, 360, 0);
    scene->tilted->GetSpriteMatrix().SetRotationOrder("x", 0.9f, 0, 0);
    scene->tilted->GetSpriteMatrix().perspective(QLibSpriteMatrix::kPerspectiveFixed, 0, 0);
    scene->tilted->GetSpriteMatrix().Build(scene->tilted.Get());
    root->AddChild(scene->tilted.Get(), 101);
    return true;
}

void Frames(QLibApp* app, int count) {
    for (int i = 0; i < count; ++i) app->DoFrame();
}

bool Run(QLibApp* app, const std::string& outdir) {
    QLibDisplayDx9* display = windowcheck::OpenWindow(app, "sprite_check");
    if (!display) return false;
    if (!QLibIfSingleton<IQBgMng>::Get(IID_IQBgMng)) return Fail("registering the image manager");
    QLibRootJob* root = QLibGetRootJob();
    if (!root) return Fail("creating the root job");
    IQMouse* mouse = nullptr;
    IQInput* input = nullptr;
    root->GetInputDevices(&mouse, &input);
    if (!mouse || !input) return Fail("handing the root job the mouse and the keyboard");
    mouse->Release();
    input->Release();

    Scene scene;
    if (!Build(root, &scene)) return Fail("building the scene");
    sprite_check::Widgets widgets;
    if (!sprite_check::BuildWidgets(root, &widgets)) return Fail("building the panels and buttons");
    Frames(app, 5);
    IQDrawTarget* target = display->GetDrawTarget();
    if (!target || !target->GetBg()) return Fail("drawing the back buffer");
    if (!SavePng(target->GetBg(), outdir + "/backbuffer.png")) return Fail("writing backbuffer.png");
    int32_t w = 0, h = 0;
    if (!SaveWindow(display, outdir + "/window.png", &w, &h)) return Fail("reading the window back");

    // Move a few sprites: only their areas are redrawn.
    for (size_t i = 0; i < scene.discs.size(); i += 3) {
        const float* p = scene.discs[i]->GetPosition();
        scene.discs[i]->SetPosition(int32_t(p[0]) + 37, int32_t(p[1]) + 23, 0);
    }
    scene.rotated->GetSpriteMatrix().SetRotation(-0.3f, 0, 0);
    scene.rotated->GetSpriteMatrix().Build(scene.rotated.Get());
    Frames(app, 3);
    if (!SavePng(target->GetBg(), outdir + "/moved_backbuffer.png")) return Fail("writing moved_backbuffer.png");
    if (!SaveWindow(display, outdir + "/moved_window.png", &w, &h)) return Fail("reading the window back after moving");
    // The cursor onto the first button (the hover focuses it), then the left button down.
    sprite_check::HoverFirstButton(app->GetWindow());
    Frames(app, 3);
    if (!SavePng(target->GetBg(), outdir + "/hover_backbuffer.png")) return Fail("writing hover_backbuffer.png");
    if (!SaveWindow(display, outdir + "/hover_window.png", &w, &h))
        return Fail("reading the window back after hovering");
    sprite_check::LeftButton(app->GetWindow(), true);
    Frames(app, 3);
    if (!SavePng(target->GetBg(), outdir + "/pressed_backbuffer.png")) return Fail("writing pressed_backbuffer.png");
    if (!SaveWindow(display, outdir + "/pressed_window.png", &w, &h))
        return Fail("reading the window back after pressing");
    std::printf("sprite_check: button status %#x while pressed\n", unsigned(widgets.buttons[0]->GetStatus()));
    sprite_check::LeftButton(app->GetWindow(), false);
    Frames(app, 2);
    std::printf("sprite_check: %zu sprites drawn into %dx%d\n", root->GetDrawables().size(), int(target->GetSize()->cx),
                int(target->GetSize()->cy));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return windowcheck::CheckMain(argc, argv, "sprite_check", QLibAddSpriteFactoryRows, Run);
}
