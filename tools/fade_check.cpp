// fade_check <outdir>: opens the player's real window and runs every scene fade through
// the display's scene fader between two test pictures (a sky gradient with discs, and a
// checked floor with stripes). For each fade it writes
//   <fade>_<q>_backbuffer.png, <fade>_<q>_window.png   at a quarter, half and three
//                                                    quarters of the fade (q = 25, 50, 75)
// and, once, from_backbuffer.png and to_backbuffer.png (the two scenes alone).
// The progress is pinned (the fade's clock is not used), so the frames are exact.
// Exits 0 when every step worked, 1 otherwise (the failing step goes to stderr).
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "image/bg.h"
#include "shell/app.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"
#include "stage/block_fade.h"
#include "stage/cross_fade.h"
#include "stage/panel_fade.h"
#include "stage/raster_fade.h"
#include "stage/rotate_fade.h"
#include "stage/scene_fader.h"
#include "stage/shading_off_fade.h"
#include "stage/wipe.h"
#include "window_check_util.h"

namespace {

using windowcheck::Fail;
using windowcheck::SavePng;
using windowcheck::SaveWindow;

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr uint32_t kFadeMs = 1000;

// Packs 0x00RRGGBB. The mask wraps instead of clamping (256 becomes 0), so callers must keep each
// channel within 0..255.
uint32_t Rgb(int r, int g, int b) { return uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255); }

ref_ptr<IQBg> SceneFrom() {
    ref_ptr<IQBg> bg = CreateBg(kWidth, kHeight, false, false);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // Runs from 0 at the top to 254 on row 599, so the halves added below reach 127 and
            // green peaks at 217.
            const int t = y * 255 / kHeight;
            uint32_t c = Rgb(40 + t / 2, 90 + t / 2, 200);
            for (int i = 0; i < 6; ++i) {
                const int cx = 100 + i * 120, cy = 200 + (i % 2) * 160;
                // Squared distances avoid a root per pixel. Centres lie 120 apart across and the
                // radius is 50, so the discs never overlap.
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 50 * 50) c = Rgb(250, 200 - i * 30, 60 + i * 30);
            }
            bg->GetPixels()[y * kWidth + x] = c;
        }
    return bg;
}

ref_ptr<IQBg> SceneTo() {
    ref_ptr<IQBg> bg = CreateBg(kWidth, kHeight, false, false);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // Adding the two cell numbers and testing the lowest bit alternates the colour between
            // neighbouring 50-pixel cells in both directions.
            uint32_t c = ((x / 50 + y / 50) & 1) ? Rgb(60, 140, 70) : Rgb(230, 220, 180);
            // x + y is constant along a diagonal, so this draws slanted stripes, 12 pixels wide
            // along a row and 160 apart, over the checks.
            if ((x + y) % 160 < 12) c = Rgb(180, 30, 40);
            bg->GetPixels()[y * kWidth + x] = c;
        }
    return bg;
}

// Hands the fade a pinned progress instead of the fader's clock.
class PinnedFade : public QLibUnknown<IQFaderPlugin> {
public:
    explicit PinnedFade(IQFaderPlugin* inner) : m_inner(inner) {}
    uint32_t GetEffectorFlags() override { return m_inner->GetEffectorFlags(); }
    // The fader's own duration is dropped here and in the next two methods. The wrapped fade sees
    // a length of kFadeMs throughout, which `elapsed` is measured against.
    void SetOldScene(uint32_t, IQBg* old) override { m_inner->SetOldScene(kFadeMs, old); }
    void SetNewScene(uint32_t, IQBg* old, IQBg* cur) override { m_inner->SetNewScene(kFadeMs, old, cur); }
    // Both of the fader's time values are ignored. The picture stays at `elapsed` however many
    // frames are drawn, until Run changes it.
    void Update(uint32_t, uint32_t, IQBg* cur) override { m_inner->Update(kFadeMs, elapsed, cur); }
    void End() override { m_inner->End(); }
    void Draw(IQBg* dest, const RECT* clip, IQBg* cur) override { m_inner->Draw(dest, clip, cur); }
    uint32_t elapsed = 0;

private:
    // Holds a reference, so the wrapped fade lives at least as long as this wrapper.
    ref_ptr<IQFaderPlugin> m_inner;
};

struct Fade {
    // Used as the prefix of the picture files, so it must be unique within the list.
    const char* name;
    // Builds a new fade on each call; Run calls it just before the fade starts, so the list itself
    // holds no fades.
    std::function<IQFaderPlugin*()> make;
};

std::vector<Fade> Fades(IQBg* from, IQBg* to) {
    // The zoom entry runs after this function has returned, so it captures these counted
    // references by value instead of the raw pointers.
    ref_ptr<IQBg> keepFrom(from), keepTo(to);
    return {
        {"cross", [] { return new SfCrossFade(0); }},
        {"rule",
         [] {
             ref_ptr<IQBg> rule = CreateBg(64, 64, false, false);
             for (int32_t y = 0; y < 64; ++y)
                 for (int32_t x = 0; x < 64; ++x) {
                     // Distance from the centre scaled to a grey level: 0 in the middle, 177 at
                     // the middle of the left edge, and 250 in the corner (45.25 * 255 / 46).
                     const int v = int(std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32))) * 255 / 46);
                     // Multiplying by 0x010101 copies the level into all three channels, so 128
                     // becomes 0x808080.
                     rule->GetPixels()[y * 64 + x] = uint32_t(v > 255 ? 255 : v) * 0x010101u;
                 }
             return new SfCrossFade(rule.Get(), 64, false, 0);
         }},
        {"shadeoff0", [] { return new SfShadingOffFade(0, false); }},
        {"shadeoff1", [] { return new SfShadingOffFade(1, false); }},
        {"shadeoff2", [] { return new SfShadingOffFade(2, false); }},
        {"block", [] { return new SfBlockFade(20, 100, 20, 0.5f, true, "right"); }},
        {"wipe", [] { return new SfWipe(80, "down", 0); }},
        {"wipe_blind", [] { return new SfWipe(20, "both_h", 16); }},
        {"raster", [] { return new SfRasterFade(1500, 150, 500, kWidth); }},
        {"panel", [] { return new SfPanelFade(2); }},
        {"rotate", [] { return new SfRotateFade(SfRotateFade::ParseFlags("n", "n", "f", "n"), 0.5f); }},
        {"zoom",
         [keepFrom, keepTo] {
             // This fade is given both pictures directly, the first scene at its own size and the
             // second enlarged by half and shifted.
             ZoomPlane a, b;
             a.picture = keepFrom;
             b.picture = keepTo;
             b.zoomX = b.zoomY = 1.5f;
             b.x = 120;
             a.zoomX = a.zoomY = 1.0f;
             return new SfZoomFade(a, b);
         }},
    };
}

// Nothing else in this check drives the application, so a change to the stage or to a fade's
// progress needs a call here before it can be captured.
void Frames(QLibApp* app, int count) {
    for (int i = 0; i < count; ++i) app->DoFrame();
}

bool Save(QLibDisplayDx9* display, const std::string& outdir, const std::string& name) {
    return windowcheck::Capture(display, outdir + "/" + name);
}

bool Run(QLibApp* app, const std::string& outdir) {
    QLibDisplayDx9* display = windowcheck::OpenWindow(app, "fade_check");
    if (!display) return false;
    QLibRootJob* root = QLibGetRootJob();
    if (!root) return Fail("creating the root job");
    ref_ptr<IQBg> from = SceneFrom(), to = SceneTo();
    ref_ptr<QLibSpriteBg> stage = CreateSpriteBg();
    if (!from || !to || !stage) return Fail("making the scenes");
    stage->SetBg(from.Get());
    root->AddChild(stage.Get(), 0);
    // Lets the first scene reach the screen before it is captured.
    Frames(app, 3);
    IQSceneFader* fader = display->GetSceneFader();
    if (!fader) return Fail("getting the display's scene fader");
    if (!Save(display, outdir, "from")) return false;
    bool savedTo = false;
    for (const Fade& f : Fades(from.Get(), to.Get())) {
        // The previous fade left the second scene on the stage, so each round puts the first one
        // back and draws it before preparing.
        stage->SetBg(from.Get());
        Frames(app, 2);
        fader->Prepare();
        if (!fader->IsPrepared()) return Fail("preparing the scene fader");
        Frames(app, 2);
        // The stage must change between Prepare and Start: the fader prepares while the first
        // scene is showing and runs the fade over the second.
        stage->SetBg(to.Get());
        auto* pinned = new PinnedFade(f.make());
        // Keeps the wrapper alive for the writes to `elapsed` below, whatever the fader does with
        // its own reference.
        ref_ptr<IQFaderPlugin> keep(pinned);
        // This length is far beyond the few frames drawn here, so the fader does not finish by
        // itself before the three pictures are taken.
        fader->Start(pinned, 1000000);
        Frames(app, 4);
        for (uint32_t q : {25u, 50u, 75u}) {
            // Multiplying first keeps the integer division exact: 250, 500 and 750 of 1000.
            pinned->elapsed = kFadeMs * q / 100;
            // The new progress must be drawn before the capture, or the picture would show the
            // previous quarter.
            Frames(app, 2);
            if (!Save(display, outdir, std::string(f.name) + "_" + std::to_string(q))) return false;
        }
        fader->Stop();
        Frames(app, 3);
        // A fade still running here would carry over into the next round, so it ends the check.
        if (fader->IsFading()) return Fail("stopping a fade");
        // Once the first fade has stopped, the second scene stands alone for the first time; later
        // rounds would only save the same picture again.
        if (!savedTo) {
            if (!Save(display, outdir, "to")) return false;
            savedTo = true;
        }
        std::printf("fade_check: %s done\n", f.name);
    }
    return true;
}

}  // namespace

// The factory registration is handed over as a function, as Run is, so CheckMain makes both calls.
int main(int argc, char** argv) {
    return windowcheck::CheckMain(argc, argv, "fade_check", QLibAddStageFactoryRows, Run);
}
