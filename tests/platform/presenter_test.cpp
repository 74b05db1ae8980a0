#include "platform/presenter.h"

#include <gtest/gtest.h>

#include <memory>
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
            ASSERT_TRUE(parts ? presenter->PresentChanged(whole, whole, false, {platform::ScreenRect{0, 0, 8, 8}})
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

}  // namespace
