// The script window's effect clock on a manual frame clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/message_box.h"
#include "sprite/script_window.h"
#include "sprite_fakes.h"

namespace {

class ScriptWindowTest : public SpriteFixture {
protected:
    // Advances the frame clock by ms, then runs the window's per-frame update.
    void Frame(QLibScWindow* window, uint32_t ms) {
        clock.Advance(ms);
        counter->Tick();
        window->Update();
    }
};

// Ends its effect after 300 ms, or as soon as it is told that it may.
class TimedWindow : public QLibScWindow {
public:
    void OnEffect(int32_t elapsed) override {
        calls.push_back(elapsed);
        if (IsEffectRunning() && (elapsed >= 300 || IsEffectDone())) ClearEffect();
    }
    std::vector<int32_t> calls;
};

TEST_F(ScriptWindowTest, BaseWindowEndsAnEffectAtItsFirstFrame) {
    ref_ptr<QLibScWindow> window(new QLibScWindow);
    EXPECT_EQ(window->GetFlags(), 0x5001u);
    EXPECT_FALSE(window->IsEffectRunning());
    window->StartEffect("open");
    EXPECT_TRUE(window->IsEffectRunning());
    EXPECT_EQ(window->GetEffectName(), "open");
    Frame(window.Get(), 16);
    EXPECT_FALSE(window->IsEffectRunning());
    EXPECT_EQ(window->GetEffectName(), "");
}

TEST_F(ScriptWindowTest, EffectIsTimedFromItsFirstFrame) {
    ref_ptr<TimedWindow> window(new TimedWindow);
    Frame(window.Get(), 16);
    Frame(window.Get(), 16);
    window->StartEffect("open");
    clock.Advance(1000);  // time before the first frame does not count
    Frame(window.Get(), 16);
    Frame(window.Get(), 100);
    Frame(window.Get(), 100);
    Frame(window.Get(), 100);  // 300: the window ends its effect
    Frame(window.Get(), 50);
    EXPECT_EQ(window->calls, (std::vector<int32_t>{0, 0, 0, 100, 200, 300, 0}));
    EXPECT_FALSE(window->IsEffectRunning());
}

TEST_F(ScriptWindowTest, DoneIsSeenByTheNextFrameAndClearedByANewEffect) {
    platform::MessageBoxCapture boxes;
    ref_ptr<TimedWindow> window(new TimedWindow);
    window->StartEffect("close");
    Frame(window.Get(), 16);
    window->SetEffectDone();
    EXPECT_TRUE(window->IsEffectDone());
    window->StartEffect("open");  // running: reported, then replaced; done cleared
    EXPECT_FALSE(window->IsEffectDone());
    Frame(window.Get(), 16);
    EXPECT_TRUE(window->IsEffectRunning());
    EXPECT_EQ(window->calls.back(), 16);  // the clock ran on from the first effect
    window->SetEffectDone();
    Frame(window.Get(), 16);
    EXPECT_FALSE(window->IsEffectRunning());
}

TEST_F(ScriptWindowTest, StartingDuringAnEffectIsReported) {
    platform::MessageBoxCapture boxes;
    ref_ptr<TimedWindow> window(new TimedWindow);
    window->StartEffect("open");
    EXPECT_TRUE(boxes.Boxes().empty());
    window->StartEffect("close");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "エフェクトの終了を待つ必要があります");
    EXPECT_EQ(window->GetEffectName(), "close");
}

}  // namespace
