#include "game/screens/opening.h"

#include "screens_fixture.h"
#include "sprite/box_sprite.h"

namespace {

using screenstest::ScreensTest;

class OpeningTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        AddPicture(
            opening::kBrandPicture,
            gametest::PartsPicture(kScreenW, kScreenH).Colour([](int32_t, int32_t) { return 0xFF0000C0u; }).Build());
        // The voice plays for voiceFrames frames after it started.
        onFrame = [this] {
            for (soundtest::FakeStream* s : PlayingVoices())
                if (++voiceFramesRun > voiceFrames) {
                    s->playing = false;
                    voiceEnd = log.now;
                }
            if (onOpeningFrame) onOpeningFrame();
        };
    }

    int voiceFrames = 100;  // 1600 ms, longer than the brand fade
    int voiceFramesRun = 0;
    int64_t voiceEnd = -1;
    std::function<void()> onOpeningFrame;
};

TEST_F(OpeningTest, RunsItsTimelineWithoutInput) {
    uint32_t brandColour = 0;
    onOpeningFrame = [&] {
        if (voiceFramesRun == 10) brandColour = At(5, 5);
    };
    EXPECT_FALSE(RunOpening());

    // Voice first, then the brand fade, the unskippable voice, 1400 ms, the fade to the
    // blank screen and 300 ms of it; the fader is left prepared on the blank screen,
    // which is black: the window never flashes white before the title.
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"voice play voice/sys_tova01.ogg", "prepare", "fade 900",
                                                      "prepare", "fade 900", "prepare"}));
    EXPECT_EQ(brandColour, 0x0000C0u);
    ASSERT_GE(voiceEnd, 0);
    EXPECT_GE(log.TimeOf("fade 900"), 0);
    // The voice outlasts the brand fade: it is what the wait follows.
    EXPECT_GT(voiceEnd, log.TimeOf("fade 900") + 900);
    const int64_t wait = log.TimeOf("prepare", 1) - voiceEnd;
    EXPECT_GE(wait, 1400);
    EXPECT_LE(wait, 1400 + 3 * frameMs);
    const int64_t blank = log.TimeOf("prepare", 2) - log.TimeOf("fade 900", 1);
    EXPECT_GE(blank, 900 + 300);
    EXPECT_LE(blank, 900 + 300 + 4 * frameMs);
    EXPECT_EQ(At(5, 5), 0x000000u);
    EXPECT_TRUE(display->fader->prepared);
    EXPECT_TRUE(PlayingVoices().empty());
}

TEST_F(OpeningTest, InputEndsTheWaitAndShortensTheFadeToTheBlankScreen) {
    int64_t pressedAt = -1;
    int framesAfterVoice = 0;
    onOpeningFrame = [&] {
        // A key during the voice does nothing; one during the wait ends it.
        if (voiceFramesRun == 5) Press(0x1005);
        if (voiceFramesRun == 6) Release(0x1005);
        if (voiceEnd >= 0 && ++framesAfterVoice == 20) {
            Press(0x1005);
            pressedAt = log.now;
        }
    };
    EXPECT_TRUE(RunOpening());
    EXPECT_EQ(log.Events("fade"), (std::vector<std::string>{"fade 900", "fade 200"}));
    ASSERT_GE(pressedAt, 0);
    EXPECT_LE(log.TimeOf("prepare", 1) - pressedAt, 2 * frameMs);
    EXPECT_GE(pressedAt - voiceEnd, 19 * frameMs);
}

TEST_F(OpeningTest, RunsWithoutPictureOrVoice) {
    bgMng->pictures.clear();
    device->log.missing.insert("voice/sys_tova01.ogg");
    EXPECT_FALSE(RunOpening());
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"prepare", "fade 900", "prepare", "fade 900", "prepare"}));
    // Without a voice its wait takes one frame.
    EXPECT_LE(log.TimeOf("prepare", 1) - (log.TimeOf("fade 900") + 900), 1400 + 4 * frameMs);
    EXPECT_EQ(At(5, 5), 0x000000u);
}

}  // namespace
