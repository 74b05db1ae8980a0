// The name plate: the "open" and "close" ramps, the open flag's timing, the done flag,
// visibility and opacity of the frame, and the clip to the plate.
#include <gtest/gtest.h>

#include "game/name_plate.h"
#include "game/parts_picture.h"
#include "story_fixture.h"

namespace {

using namespace gametest;

class NamePlateTest : public StoryWindowTest {
protected:
    void SetUp() override {
        StoryWindowTest::SetUp();
        plate = MakeRef<AVG_NameWindow>();
        plate->SetFramePicture(LoadPartsPicture(kNameWinPicture).Get(), 0);
        name = MakeRef<QLibTextSprite>();
        plate->SetNameSprite(name, 12, 8);
        plate->SetAlpha(200);
        root->AddChild(plate.Get(), 0);
        Frame(0);
    }
    uint8_t FrameAlpha() { return plate->GetFrameSprite()->GetAlpha(); }
    bool FrameVisible() { return plate->GetFrameSprite()->IsVisible() != 0; }

    ref_ptr<AVG_NameWindow> plate;
    ref_ptr<QLibTextSprite> name;
};

TEST_F(NamePlateTest, OpenRampsOver400msThenCloseOver100ms) {
    plate->OpenPlate();
    EXPECT_FALSE(plate->IsOpen());  // set by the effect's first frame
    Frame(16);
    EXPECT_TRUE(plate->IsOpen());
    EXPECT_EQ(FrameAlpha(), 0);
    EXPECT_EQ(name->GetAlpha(), 0);
    int32_t x = 0, y = 0;
    name->GetPosition(&x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 8);
    Frame(100);
    EXPECT_EQ(FrameAlpha(), 50);  // 200 * 100 / 400
    EXPECT_EQ(name->GetAlpha(), 63);
    Frame(300);  // t = 400 exactly: the full values, still running
    EXPECT_EQ(FrameAlpha(), 200);
    EXPECT_EQ(name->GetAlpha(), 255);
    EXPECT_TRUE(plate->IsEffectRunning());
    Frame(1);  // past 400: ends
    EXPECT_FALSE(plate->IsEffectRunning());
    EXPECT_TRUE(FrameVisible());

    plate->ClosePlate();
    Frame(16);
    EXPECT_FALSE(plate->IsOpen());
    EXPECT_EQ(FrameAlpha(), 200);
    Frame(50);
    EXPECT_EQ(FrameAlpha(), 100);
    EXPECT_EQ(name->GetAlpha(), 127);
    Frame(50);  // t = 100: zero, still running
    EXPECT_TRUE(plate->IsEffectRunning());
    Frame(1);
    EXPECT_FALSE(plate->IsEffectRunning());
    EXPECT_FALSE(FrameVisible());
    EXPECT_EQ(FrameAlpha(), 0);
    EXPECT_FALSE(name->IsVisible());
}

TEST_F(NamePlateTest, OpenAndCloseOnlyChangeTheOtherState) {
    plate->ClosePlate();  // closed already: nothing
    EXPECT_FALSE(plate->IsEffectRunning());
    plate->OpenPlate();
    plate->ClosePlate();  // the open flag is not yet set: does nothing, the plate opens
    EXPECT_EQ(plate->GetEffectName(), "open");
    Run(500);
    EXPECT_TRUE(plate->IsOpen());
    plate->OpenPlate();  // open already: nothing
    EXPECT_FALSE(plate->IsEffectRunning());
}

TEST_F(NamePlateTest, DoneJumpsToTheEndInTheNextFrame) {
    plate->OpenPlate();
    Frame(16);
    plate->SetEffectDone();
    Frame(16);
    EXPECT_FALSE(plate->IsEffectRunning());
    EXPECT_EQ(FrameAlpha(), 200);
    EXPECT_EQ(name->GetAlpha(), 255);
    plate->ClosePlate();
    Frame(16);
    plate->SetEffectDone();
    Frame(16);
    EXPECT_FALSE(plate->IsEffectRunning());
    EXPECT_FALSE(FrameVisible());
}

TEST_F(NamePlateTest, IdleFramesShowTheFrameWithTheStoredOpacity) {
    plate->OpenPlate();
    Run(500);
    plate->SetVisible(0);  // the frame only, and only until the next idle frame
    EXPECT_FALSE(FrameVisible());
    EXPECT_TRUE(plate->IsVisible());
    EXPECT_TRUE(name->IsVisible());
    Frame(16);
    EXPECT_TRUE(FrameVisible());
    plate->SetAlpha(90);
    EXPECT_EQ(plate->GetAlpha(), 255);  // the plate's own alpha is never changed
    Frame(16);
    EXPECT_EQ(FrameAlpha(), 90);
    EXPECT_EQ(name->GetAlpha(), 255);
    // Zero opacity keeps the frame at alpha 0 through a whole open.
    plate->ClosePlate();
    Run(200);
    plate->SetAlpha(0);
    plate->OpenPlate();
    for (int i = 0; i < 30; ++i) {
        Frame(16);
        EXPECT_EQ(FrameAlpha(), 0);
    }
}

TEST_F(NamePlateTest, FrameAndNameAreCutAtThePlate) {
    int32_t w = 0, h = 0;
    plate->GetSize(&w, &h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 50);
    const RECT* clip = name->GetClipRect();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->right, 240);
    EXPECT_EQ(clip->bottom, 50);
    ASSERT_NE(plate->GetFrameSprite()->GetClipRect(), nullptr);

    // Without its picture the plate has no size, and the name is left uncut.
    bgMng->pictures.erase(kNameWinPicture);
    auto bare = MakeRef<AVG_NameWindow>();
    bare->SetFramePicture(LoadPartsPicture(kNameWinPicture).Get(), 0);
    auto text = MakeRef<QLibTextSprite>();
    bare->SetNameSprite(text, 0, 0);
    EXPECT_EQ(text->GetClipRect(), nullptr);
}

}  // namespace
