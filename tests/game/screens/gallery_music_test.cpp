/*
 * Tests the gallery's music control through its buttons and the calls it makes on the harness's
 * music object. Each test fills the player's music table first and then builds the control, which
 * reads its tracks and may start playing at once. A click turns a button on and runs one frame, in
 * which the control acts on it. The results are read from the recorded calls, the fade volume, the
 * current track and the state of the buttons.
 */
#include "game/screens/gallery_music.h"

#include "gallery_screen_fixture.h"

namespace {

using galleryscreentest::GalleryScreenTest;

class GalleryMusicTest : public GalleryScreenTest {
protected:
    // Tracks 1, 2 and 5, and a child whose name has no number.
    void ThreeTracks() {
        // The numbers have a gap and the volumes and start positions differ, so a test can tell a
        // step through the table from adding one to the number, and see whose settings were used.
        Track(1, "bgm_a", -300, 0, "A");
        Track(2, "bgm_b", 0, 1200, "B");
        Track(5, "bgm_e", -100, 0, "E");
        Track(0, "zero", 0, 0, "Z");
        player->table->GetNode("music/abc")->CreateString("filename")->Set("nameless");
    }
    MemoryBtnControl* Make() {
        // The tracks must be in the table before this point, since tests expect the first play
        // call without running a frame.
        control.Reset(new MemoryBtnControl);
        root->AddChild(control.Get(), 1);
        return control.Get();
    }
    bool Enabled(int32_t button) { return control->GetButton(button)->IsEnabled(); }
    // Turns a button on, as a click does, and runs the frame in which the control acts.
    void Click(int32_t button) {
        control->GetButton(button)->SetOn(true);
        Frame();
    }

    ref_ptr<MemoryBtnControl> control;
};

TEST_F(GalleryMusicTest, StartsTrackOneAndStepsThroughTheTableInOrderWrappingRound) {
    ThreeTracks();
    Make();
    EXPECT_EQ(control->GetTracks().size(), 3u);  // 0 and the nameless child are no tracks
    // The call is already there before any frame has run. The track's volume is not part of the
    // text, so it is checked through fadeVolume.
    EXPECT_EQ(music->calls, (std::vector<std::string>{"play music/bgm_a loop=1 in=0 out=0 start=0 looppos=-1"}));
    EXPECT_EQ(music->fadeVolume, -300);
    EXPECT_FALSE(Enabled(MemoryBtnControl::kPlay));
    EXPECT_TRUE(Enabled(MemoryBtnControl::kStop));

    // Dropping the opening play call leaves only what the clicks cause.
    music->calls.clear();
    Click(MemoryBtnControl::kNext);
    Click(MemoryBtnControl::kNext);
    Click(MemoryBtnControl::kNext);
    // The steps go 1, 2, 5 and back to 1. Each change fades the old track out over 300 ms before
    // the next play call, and start=1200 comes from track 2's own start position.
    EXPECT_EQ(music->calls,
              (std::vector<std::string>{"stop 300", "play music/bgm_b loop=1 in=0 out=0 start=1200 looppos=-1",
                                        "stop 300", "play music/bgm_e loop=1 in=0 out=0 start=0 looppos=-1", "stop 300",
                                        "play music/bgm_a loop=1 in=0 out=0 start=0 looppos=-1"}));
    music->calls.clear();
    Click(MemoryBtnControl::kPrev);
    // Stepping back from track 1, the first in the table, wraps to 5, the last.
    EXPECT_EQ(control->GetCurrentTrack(), 5);
    EXPECT_EQ(music->calls,
              (std::vector<std::string>{"stop 300", "play music/bgm_e loop=1 in=0 out=0 start=0 looppos=-1"}));
    EXPECT_EQ(music->fadeVolume, -100);
    // The control turns the button off again after acting on it, so one click makes one step.
    EXPECT_FALSE(control->GetButton(MemoryBtnControl::kPrev)->IsOn());
}

TEST_F(GalleryMusicTest, StopAndPlaySwapWhichButtonIsEnabled) {
    ThreeTracks();
    Make();
    music->calls.clear();
    Click(MemoryBtnControl::kStop);
    EXPECT_EQ(music->calls, (std::vector<std::string>{"stop 300"}));
    EXPECT_TRUE(Enabled(MemoryBtnControl::kPlay));
    EXPECT_FALSE(Enabled(MemoryBtnControl::kStop));
    Click(MemoryBtnControl::kPlay);
    // Play starts the current track again, here track 1, which Stop did not change.
    EXPECT_EQ(music->calls.back(), "play music/bgm_a loop=1 in=0 out=0 start=0 looppos=-1");
    EXPECT_FALSE(Enabled(MemoryBtnControl::kPlay));
    EXPECT_TRUE(Enabled(MemoryBtnControl::kStop));
    // A longer fade from the owner (a scene replay).
    control->Stop(2000);
    EXPECT_EQ(music->calls.back(), "stop 2000");
}

TEST_F(GalleryMusicTest, OneButtonActsPerFrameInTheOrderPrevPlayStopNext) {
    ThreeTracks();
    Make();
    music->calls.clear();
    // Next is turned on before Prev, so the result shows the control's own order and not the order
    // of the clicks.
    control->GetButton(MemoryBtnControl::kNext)->SetOn(true);
    control->GetButton(MemoryBtnControl::kPrev)->SetOn(true);
    Frame();
    EXPECT_EQ(control->GetCurrentTrack(), 5);  // prev first
    // The button that did not get its turn stays on and is handled in the following frame.
    EXPECT_TRUE(control->GetButton(MemoryBtnControl::kNext)->IsOn());
    Frame();
    EXPECT_EQ(control->GetCurrentTrack(), 1);  // then next
    // Two track changes, each a stop and a play: from 1 to 5, then from 5 back to 1.
    EXPECT_EQ(music->calls.size(), 4u);
}

TEST_F(GalleryMusicTest, WithoutTrackOneTheControlOpensSilentAndOnlyStops) {
    // Track 2 exists, but the control still opens on number 1, which has no entry here to play or
    // to step from.
    Track(2, "bgm_b", 0, 0, "B");
    Make();
    EXPECT_TRUE(music->calls.empty());
    // Nothing was started or stopped, so both buttons are still enabled; elsewhere one of the two
    // is disabled.
    EXPECT_TRUE(Enabled(MemoryBtnControl::kPlay));
    EXPECT_TRUE(Enabled(MemoryBtnControl::kStop));
    Click(MemoryBtnControl::kNext);
    Click(MemoryBtnControl::kPrev);
    Click(MemoryBtnControl::kPlay);
    // Three clicks leave two stops and no play, and the current track stays 1, so track 2 is not
    // reached from a missing track.
    EXPECT_EQ(music->calls, (std::vector<std::string>{"stop 300", "stop 300"}));
    EXPECT_EQ(control->GetCurrentTrack(), 1);
}

TEST_F(GalleryMusicTest, TheTitleShowsAtItsLayerAndAnEmptyTitleKeepsThePreviousOne) {
    Track(1, "bgm_a", 0, 0, "Rain");
    Track(2, "bgm_b", 0, 0, "");
    Make();
    QLibSpriteBg* title = control->GetTitleSprite();
    int32_t x = 0, y = 0;
    title->GetPosition(&x, &y);
    EXPECT_EQ(x, galleryscreentest::kBgmTitle.left);
    EXPECT_EQ(y, galleryscreentest::kBgmTitle.top);
    IQBg* shown = nullptr;
    ASSERT_TRUE(QLibSucceeded(title->GetBg(&shown, nullptr)));
    ASSERT_NE(shown, nullptr);
    // AdoptRef takes over the reference that GetBg handed out. Keeping the first picture alive
    // also makes the pointer comparison below sound, as no new picture can take its address.
    ref_ptr<IQBg> first = AdoptRef(shown);
    // Four characters at the fixed advance of 40 (half of it for single-byte ones), with
    // the margin of 2 on either side.
    EXPECT_EQ(gametest::PictureSizeOf(first.Get()).cx, 4 * 20 + 4);

    Click(MemoryBtnControl::kNext);
    EXPECT_EQ(control->GetCurrentTrack(), 2);
    IQBg* after = nullptr;
    title->GetBg(&after, nullptr);
    ref_ptr<IQBg> second = AdoptRef(after);
    // The very same picture object is expected, not merely one that looks alike.
    EXPECT_EQ(second.Get(), first.Get());
}

TEST_F(GalleryMusicTest, ButtonsSitAtTheirLayers) {
    ThreeTracks();
    Make();
    for (int32_t i = 0; i < MemoryBtnControl::kButtonCount; ++i) {
        int32_t x = 0, y = 0;
        control->GetButton(i)->GetPosition(&x, &y);
        // The layout picture has four layers of one name, added in the order of kBgmButton, so
        // button i must stand at the i-th of them.
        EXPECT_EQ(x, galleryscreentest::kBgmButton[i].left) << i;
        EXPECT_EQ(y, galleryscreentest::kBgmButton[i].top) << i;
    }
}

}  // namespace
