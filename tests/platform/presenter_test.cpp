#include "platform/presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/window.h"

namespace {

class SoftwarePresenterTest : public ::testing::Test {
protected:
    static constexpr int32_t kW = 320, kH = 240;
    void SetUp() override {
        if (!platform::VideoAvailable())
            GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
        window = platform::CreateNativeWindow("presenter", 0, 0, kW, kH, 0);
        ASSERT_NE(window, nullptr);
        window->Show(true);
        presenter = platform::CreatePresenter(window.get(), false);
        ASSERT_NE(presenter, nullptr);
        ASSERT_TRUE(presenter->SetFrameSize(kW, kH));
        pixels.assign(size_t(kW) * kH, 0xFF204060u);
        ASSERT_TRUE(presenter->Upload(pixels.data(), kW * 4, whole));
    }
    void TearDown() override {
        presenter.reset();
        window.reset();
    }
    std::unique_ptr<platform::NativeWindow> window;
    std::unique_ptr<platform::Presenter> presenter;
    std::vector<uint32_t> pixels;
    const platform::ScreenRect whole{0, 0, kW, kH};
};

// Other threads read the environment at any time (fontconfig on the font worker, which
// starts before the display is made): making a renderer leaves it as it is, not even
// moved, and the renderer's own setting is there from the program's start.
TEST_F(SoftwarePresenterTest, MakingAPresenterLeavesTheEnvironmentAlone) {
    presenter.reset();
    auto entries = [] {
        std::vector<std::string> out;
        for (char** e = environ; *e; ++e) out.emplace_back(*e);
        return out;
    };
    char** const before = environ;
    const std::vector<std::string> beforeEntries = entries();
    EXPECT_NE(std::getenv("LP_NUM_THREADS"), nullptr);
    for (bool accelerated : {false, true}) {
        std::unique_ptr<platform::Presenter> made = platform::CreatePresenter(window.get(), accelerated);
        if (!accelerated) {
            EXPECT_NE(made, nullptr);
        }
        made.reset();
        EXPECT_EQ(environ, before) << accelerated;
        EXPECT_EQ(entries(), beforeEntries) << accelerated;
    }
}

// The software renderer puts every frame it is given into the window at once: a display
// that presents whenever the presenter allows shows no more frames than a display
// refreshes, whether whole frames or changed parts, and shows again once a refresh passed.
TEST_F(SoftwarePresenterTest, ShowsNoMoreFramesThanADisplayRefreshes) {
    for (bool parts : {false, true}) {
        SCOPED_TRACE(parts ? "changed parts" : "whole frames");
        const platform::Presenter::Shown before = presenter->GetShown();
        const uint32_t start = platform::MilliSeconds();
        uint32_t asked = 0;
        while (asked < 400 || platform::MilliSeconds() - start < 100) {
            ++asked;
            if (!presenter->MayShowNow()) continue;
            pixels[0] ^= 0xFFu;
            presenter->Upload(pixels.data(), kW * 4, platform::ScreenRect{0, 0, 1, 1});
            ASSERT_TRUE(parts
                            ? presenter->PresentChanged(whole, whole, false, {platform::ScreenRect{0, 0, 8, 8}}, false)
                            : presenter->Present(whole, whole, false));
        }
        const uint32_t elapsed = platform::MilliSeconds() - start;
        const platform::Presenter::Shown after = presenter->GetShown();
        const uint32_t shown = (after.whole - before.whole) + (after.parts - before.parts);
        EXPECT_GE(shown, 1u);
        EXPECT_LE(shown, elapsed / 16 + 2) << "over " << elapsed << " ms, asked " << asked << " times";
        if (parts) {
            EXPECT_GT(after.parts, before.parts);
        }
    }
    // Ready again once a refresh has passed.
    const uint32_t start = platform::MilliSeconds();
    while (!presenter->MayShowNow() && platform::MilliSeconds() - start < 5000) platform::SleepMilliSeconds(1);
    EXPECT_TRUE(presenter->MayShowNow());
}

// An overlay that blends a half-transparent band over the window's top rows.
class BandOverlay : public platform::WindowOverlay {
public:
    static constexpr int32_t kRows = 20;
    int32_t top = 0;  // where the band starts
    bool Prepare() override { return false; }
    void Draw(void* renderer, int32_t width, int32_t, const platform::ScreenRect& within) override {
        auto* r = static_cast<SDL_Renderer*>(renderer);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r, 255, 0, 0, 128);
        const int32_t left = std::max(0, within.left), up = std::max(top, within.top);
        const SDL_Rect band{left, up, std::min(width, within.right) - left, std::min(top + kRows, within.bottom) - up};
        if (band.w > 0 && band.h > 0) SDL_RenderFillRect(r, &band);
        drawnWithin = within;
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        ++draws;
    }
    void RendererGone(void*) override {}
    bool Touches(const platform::ScreenRect& r) const override { return r.top < top + kRows && top < r.bottom; }
    platform::ScreenRect DrawnArea() const override { return platform::ScreenRect{0, top, 100000, top + kRows}; }
    int draws = 0;
    platform::ScreenRect drawnWithin{};  // where the last Draw might draw
};

// Changed parts drawn and shown alone give the picture a whole present gives: parts far
// apart, one under the overlay (drawn again once where the part reaches into it, over that
// place drawn again, not blended twice; the rest of it left as it stands).
TEST_F(SoftwarePresenterTest, ChangedPartsShowWhatAWholePresentShows) {
    BandOverlay overlay;
    platform::SetWindowOverlay(window.get(), &overlay);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) pixels[size_t(y) * kW + x] = 0xFF000000u | uint32_t(x) << 16 | uint32_t(y);
    ASSERT_TRUE(presenter->Upload(pixels.data(), kW * 4, whole));
    ASSERT_TRUE(presenter->Present(whole, whole, false));
    const std::vector<platform::ScreenRect> parts = {{10, 5, 60, 40}, {200, 150, 260, 200}};
    for (const platform::ScreenRect& r : parts)
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) pixels[size_t(y) * kW + x] ^= 0x00FFFFFFu;
    for (const platform::ScreenRect& r : parts)
        ASSERT_TRUE(presenter->Upload(&pixels[size_t(r.top) * kW + size_t(r.left)], kW * 4, r));
    while (!presenter->MayShowNow()) platform::SleepMilliSeconds(1);
    const platform::Presenter::Shown before = presenter->GetShown();
    const int drawsBefore = overlay.draws;
    ASSERT_TRUE(presenter->PresentChanged(whole, whole, false, parts, false));
    const platform::Presenter::Shown after = presenter->GetShown();
    EXPECT_EQ(after.whole, before.whole);
    EXPECT_EQ(after.parts, before.parts + 1);
    EXPECT_EQ(overlay.draws, drawsBefore + 1);
    const platform::ScreenRect reached{10, 5, 60, BandOverlay::kRows};
    EXPECT_TRUE(overlay.drawnWithin.left == reached.left && overlay.drawnWithin.top == reached.top &&
                overlay.drawnWithin.right == reached.right && overlay.drawnWithin.bottom == reached.bottom)
        << overlay.drawnWithin.left << "," << overlay.drawnWithin.top << " " << overlay.drawnWithin.right << ","
        << overlay.drawnWithin.bottom;
    std::vector<uint32_t> shown, expected;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(presenter->ReadPixels(&shown, &w, &h));
    while (!presenter->MayShowNow()) platform::SleepMilliSeconds(1);
    ASSERT_TRUE(presenter->Present(whole, whole, false));
    ASSERT_TRUE(presenter->ReadPixels(&expected, &w, &h));
    size_t differ = 0;
    for (size_t i = 0; i < shown.size(); ++i) differ += shown[i] != expected[i];
    EXPECT_EQ(differ, 0u) << "of " << w << " x " << h;
    // The overlay alone moves: where it was and where it is are drawn again.
    overlay.top = 100;
    while (!presenter->MayShowNow()) platform::SleepMilliSeconds(1);
    ASSERT_TRUE(presenter->PresentChanged(whole, whole, false, {}, true));
    EXPECT_EQ(presenter->GetShown().whole, after.whole + 1);
    EXPECT_EQ(presenter->GetShown().parts, after.parts + 1);
    ASSERT_TRUE(presenter->ReadPixels(&shown, &w, &h));
    while (!presenter->MayShowNow()) platform::SleepMilliSeconds(1);
    ASSERT_TRUE(presenter->Present(whole, whole, false));
    ASSERT_TRUE(presenter->ReadPixels(&expected, &w, &h));
    differ = 0;
    for (size_t i = 0; i < shown.size(); ++i) differ += shown[i] != expected[i];
    EXPECT_EQ(differ, 0u) << "after the overlay moved";
    platform::SetWindowOverlay(window.get(), nullptr);
}

}  // namespace
