/*
 * Runs the CG viewer from start to finish under a script and checks what it showed. A test fills
 * the CG table and the picture store, puts its steps in actions, and calls WatchCgVariants, which
 * returns only when the viewer has ended. While it runs, the steps send clicks and keys or sample
 * the strip, and Observe records the picture and the strip's opacity. The checks that follow read
 * those records, so anything that exists only while the viewer is open has to be copied out by a
 * step.
 */
#include "game/screens/cg_viewer.h"

#include <functional>

#include "gallery_screen_fixture.h"
#include "scenario/sc_buttons.h"
#include "sprite/root_job.h"

namespace {

using namespace cgview;
using galleryscreentest::GalleryScreenTest;

class CgViewerTest : public GalleryScreenTest {
protected:
    void SetUp() override {
        GalleryScreenTest::SetUp();
        StartScript();
    }

    // CGs 40, 41 and 42 with pictures and thumbnails (variant set 2).
    void ThreeVariants() {
        // Rows hold bare file names while pictures are registered under "pic/". The low colour
        // byte differs by 0x40 per picture (0x30, 0x70, 0xB0), and the thumbnails are smaller than
        // the 192 x 144 placeholders.
        for (int32_t i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            Cg(40 + i, ("ev" + n + ".png").c_str(), ("th" + n + ".png").c_str());
            Picture("pic/ev" + n + ".png", kScreenW, kScreenH, 0xFF102030u + uint32_t(i) * 0x40);
            Picture("pic/th" + n + ".png", 96, 72, 0xFF808080u + uint32_t(i));
        }
        numbers[0] = 40;
        numbers[1] = 41;
        numbers[2] = 42;
    }

    // The name of the picture the view shows ("" for none, "?" for one of its own).
    std::string Shown() {
        QLibSpriteBg* view = FindUnderRoot<QLibSpriteBg>();
        IQBg* raw = nullptr;
        if (!view || QLibFailed(view->GetBg(&raw, nullptr)) || !raw) return "";
        ref_ptr<IQBg> picture = AdoptRef(raw);
        // The match is by object, not by content, so a scaled copy made by the viewer has no name
        // here even when its source is registered.
        for (const auto& [name, p] : bgMng->pictures)
            if (p.Get() == picture.Get()) return name;
        // Holding a reference lets a test still measure the viewer's own picture after the view
        // has dropped it.
        lastOwn = picture;
        return "?";
    }

    // Each frame: the picture shown is logged when it changes.
    void Observe() override {
        const std::string now = Shown();
        // back() must not be called on an empty list, hence the test first. Frames without a
        // picture are not logged, so a picture that vanishes and returns gives one entry, and two
        // different own pictures in a row give a single "?".
        if (now != (shown.empty() ? std::string() : shown.back()) && !now.empty()) shown.push_back(now);
        if (MotherSp* strip = FindUnderRoot<MotherSp>()) {
            // Refreshed while a strip is in the tree but not cleared afterwards, so use it only
            // from steps that run while the viewer is open.
            strip_ = strip;
            stripAlphas.push_back(strip->GetAlpha());
        }
    }

    // Bit k of the mask given to WatchCgVariants marks numbers[k] as seen: with 40, 41, 42 and
    // 0b101, CGs 40 and 42 are seen and 41 is not.
    int32_t numbers[kSlots] = {};
    std::vector<std::string> shown;
    ref_ptr<IQBg> lastOwn;
    MotherSp* strip_ = nullptr;
    std::vector<uint8_t> stripAlphas;  // the strip's opacity, frame by frame
};

TEST_F(CgViewerTest, AClickOnThePictureStepsThroughTheSeenVariantsAndLeavesAfterTheLast) {
    ThreeVariants();
    // (300, 100) lies above the strip, so the click goes to the picture. The first click skips
    // unseen 41 and shows 42; the second finds nothing after it and ends the viewer.
    actions = {ClickAt(300, 100), Up(), ClickAt(300, 100)};
    WatchCgVariants(numbers, 0b101);
    EXPECT_EQ(shown, (std::vector<std::string>{"pic/ev0.png", "pic/ev2.png"}));
    EXPECT_EQ(next, actions.size());
    // Every change of picture ran a 700 ms cross fade; the viewer ends prepared.
    EXPECT_EQ(log.Events("fade"), (std::vector<std::string>{"fade 700", "fade 700"}));
    EXPECT_EQ(log.Events().back(), "prepare");
    // Its sprites have left the tree.
    root->ProcessFrame();
    EXPECT_EQ(FindUnderRoot<MotherSp>(), nullptr);
}

TEST_F(CgViewerTest, TheStripHoldsAThumbnailPerSeenVariantAndAPlaceholderPerUnseenOne) {
    ThreeVariants();
    std::vector<POINT> places;
    std::vector<SIZE> sizes;
    std::vector<uint8_t> alphas;
    actions = {[&] {
                   QLibJobEnum* e = strip_->BeginEnum();
                   while (QLibJob* j = strip_->NextEnum(e)) {
                       auto* b = dynamic_cast<CgBt*>(j);
                       POINT p{};
                       b->GetPosition(&p.x, &p.y);
                       places.push_back(p);
                       SIZE s{};
                       b->GetSize(&s.cx, &s.cy);
                       sizes.push_back(s);
                       // The position was pushed just before, so a size of 2 means the second
                       // entry, the one for unseen CG 41.
                       EXPECT_EQ(dynamic_cast<CgBtDmy*>(j) != nullptr, places.size() == 2);
                   }
                   strip_->EndEnum(e);
               },
               [&] { MoveMouse(40, kScreenH - 150); },
               [&] {
                   // The pointer now rests at (40, kScreenH - 150), inside the first button, which
                   // covers x 32 to 127 and 72 rows from kScreenH - 164.
                   QLibJobEnum* e = strip_->BeginEnum();
                   while (QLibJob* j = strip_->NextEnum(e)) alphas.push_back(dynamic_cast<CgBt*>(j)->GetAlpha());
                   strip_->EndEnum(e);
               },
               Key(ScButton::Cancel)};
    WatchCgVariants(numbers, 0b101);
    // The button under the pointer is opaque, the other thumbnail dimmed, the
    // placeholder always opaque (its box is drawn at 160).
    EXPECT_EQ(alphas, (std::vector<uint8_t>{255, 255, 180}));
    ASSERT_EQ(places.size(), 3u);
    for (int32_t k = 0; k < 3; ++k) {
        // A cell is 192 wide plus a gap of 32, which gives steps of 224: 32, 256, 480. A 96 pixel
        // thumbnail still takes a whole cell.
        EXPECT_EQ(places[k].x, 32 + 224 * k);
        EXPECT_EQ(places[k].y, kScreenH - 164);
    }
    EXPECT_EQ(sizes[0].cx, 96);
    EXPECT_EQ(sizes[1].cx, 192);
    EXPECT_EQ(sizes[1].cy, 144);
    // Seven to a row, rows growing upwards.
    EXPECT_EQ(ButtonPlace(7, 1200).x, 32);
    // A row takes 164 pixels, 144 of button and 20 of gap. Index 7 is the first of the second row,
    // hence 2 * 164 = 328.
    EXPECT_EQ(ButtonPlace(7, 1200).y, 1200 - 328);
    EXPECT_EQ(ButtonPlace(6, 1200).x, 32 + 224 * 6);
}

TEST_F(CgViewerTest, AButtonShowsItsVariantAndAPlaceholderDoesNothing) {
    ThreeVariants();
    const int32_t y = kScreenH - 164 + 10;
    // The placeholder is clicked while the last seen variant is up. If that click counted as one
    // on the picture, the viewer would end there and the final "pic/ev0.png" would be missing.
    actions = {ClickAt(32 + 224 * 2 + 10, y), Up(), ClickAt(32 + 224 + 10, y), Up(),
               ClickAt(32 + 10, y),           Up(), Key(ScButton::Cancel)};
    WatchCgVariants(numbers, 0b101);
    EXPECT_EQ(shown, (std::vector<std::string>{"pic/ev0.png", "pic/ev2.png", "pic/ev0.png"}));
}

TEST_F(CgViewerTest, CancelAndTheRightArrowLeaveFromAnyVariant) {
    for (uint32_t key : {uint32_t(ScButton::Cancel), uint32_t(0x1003)}) {
        ThreeVariants();
        // The viewer runs twice in this test, so the log and the script position have to start
        // afresh for the second key.
        shown.clear();
        next = 0;
        actions = {ClickAt(300, 100), Up(), Key(key)};
        // All three are seen, so the key is pressed on the middle variant; a key that merely
        // stepped on would add "pic/ev2.png" to the log.
        WatchCgVariants(numbers, 0b111);
        EXPECT_EQ(shown, (std::vector<std::string>{"pic/ev0.png", "pic/ev1.png"})) << key;
        Release(key);
        Frame();
    }
}

TEST_F(CgViewerTest, ASeenVariantWithoutAThumbnailHasNoButtonAndTheOthersMoveLeft) {
    ThreeVariants();
    player->table->GetNode("cg/40")->RemoveData("thumbnail");
    std::vector<int32_t> xs;
    actions = {[&] {
                   QLibJobEnum* e = strip_->BeginEnum();
                   while (QLibJob* j = strip_->NextEnum(e)) {
                       int32_t x = 0, y = 0;
                       dynamic_cast<CgBt*>(j)->GetPosition(&x, &y);
                       xs.push_back(x);
                   }
                   strip_->EndEnum(e);
               },
               ClickAt(300, 100), Up(), Key(ScButton::Cancel)};
    // CG 40 is seen but has no strip entry, so 41 takes x 32 and the placeholder of unseen 42
    // takes 256. Its picture is still the first one shown.
    WatchCgVariants(numbers, 0b011);
    EXPECT_EQ(xs, (std::vector<int32_t>{32, 256}));
    EXPECT_EQ(shown, (std::vector<std::string>{"pic/ev0.png", "pic/ev1.png"}));
}

TEST_F(CgViewerTest, ANarrowPictureIsStretchedToTheScreenAndAWideOneShownAsItIs) {
    Cg(1, "narrow.png");
    Cg(2, "wide.png");
    Picture("pic/narrow.png", 320, 240, 0xFF00FF00u);
    Picture("pic/wide.png", kScreenW + 160, kScreenH, 0xFF0000FFu);
    numbers[0] = 1;
    numbers[1] = 2;
    SIZE narrow{}, wide{};
    // The narrow picture is measured through lastOwn because the view holds a scaled copy; the
    // wide one is shown as the registered object itself.
    actions = {[&] { narrow = gametest::PictureSizeOf(lastOwn.Get()); }, ClickAt(300, 100), Up(),
               [&] { wide = gametest::PictureSizeOf(bgMng->pictures["pic/wide.png"].Get()); }, Key(ScButton::Cancel)};
    WatchCgVariants(numbers, 0b11);
    EXPECT_EQ(shown, (std::vector<std::string>{"?", "pic/wide.png"}));
    EXPECT_EQ(narrow.cx, kScreenW);
    EXPECT_EQ(narrow.cy, kScreenH);
    EXPECT_EQ(wide.cx, kScreenW + 160);
}

// A narrow picture of other proportions than the screen fills all of it: each side is
// scaled by its own factor.
TEST_F(CgViewerTest, ANarrowPictureOfOtherProportionsFillsTheWholeScreen) {
    Cg(1, "flat.png");
    Picture("pic/flat.png", 320, 80, 0xFF00FF00u);
    numbers[0] = 1;
    ref_ptr<IQBg> filled;
    actions = {[&] { filled = lastOwn; }, Key(ScButton::Cancel)};
    WatchCgVariants(numbers, 0b1);
    ASSERT_TRUE(filled) << "the viewer showed no picture of its own";
    const SIZE size = gametest::PictureSizeOf(filled.Get());
    // These stop the test on a wrong size, since the pixel reads below index up to the last row
    // and column.
    ASSERT_EQ(size.cx, kScreenW);
    ASSERT_EQ(size.cy, kScreenH);
    // The corners would miss the green if the 4:1 picture were fitted with bands. The pitch is in
    // bytes, so a quarter of it is the pixels per row, and the mask drops the alpha byte.
    for (auto [x, y] : {std::pair{0, 0},
                        {kScreenW - 1, 0},
                        {kScreenW / 2, kScreenH / 2},
                        {0, kScreenH - 1},
                        {kScreenW - 1, kScreenH - 1}})
        EXPECT_EQ(filled->GetPixels()[size_t(y) * size_t(filled->GetPitch() / 4) + size_t(x)] & 0xFFFFFFu, 0x00FF00u)
            << x << "," << y;
}

TEST_F(CgViewerTest, WithoutAnyListedSeenVariantTheViewerReturnsAtOnce) {
    Cg(1, "a.png");
    numbers[0] = 1;
    numbers[1] = 7;  // no row in the table
    // Slot 0 has a row but is unseen, and slot 1 is seen but has no row, so neither qualifies and
    // no fade is logged.
    WatchCgVariants(numbers, 0b10);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"prepare"}));
}

TEST_F(CgViewerTest, NamesThatWouldLeaveThePictureFolderAreLeftOut) {
    // A bad picture name drops the whole variant, even with a good thumbnail name; a bad thumbnail
    // name, as for CG 2, costs only the button.
    Cg(1, "../secret.png", "th.png");
    Cg(2, "ok.png", "../../th.png");
    Picture("pic/ok.png", kScreenW, kScreenH, 0xFF000000u);
    numbers[0] = 1;
    numbers[1] = 2;
    // Stays -1 if the counting step never runs, so that case cannot pass for an empty strip.
    int32_t buttons = -1;
    actions = {[&] {
                   buttons = 0;
                   QLibJobEnum* e = strip_->BeginEnum();
                   while (strip_->NextEnum(e)) ++buttons;
                   strip_->EndEnum(e);
               },
               Key(ScButton::Cancel)};
    WatchCgVariants(numbers, 0b11);
    EXPECT_EQ(shown, (std::vector<std::string>{"pic/ok.png"}));
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(bgMng->Count("pic/../secret.png"), 0);
}

TEST_F(CgViewerTest, TheStripFadesOutUnlessThePointerMovesInTheBottomThird) {
    ThreeVariants();
    std::vector<uint8_t> alphas;
    const auto sample = [&] { alphas.push_back(strip_->GetAlpha()); };
    // wait counts frames of 16 ms: 700 / 16 gives 43 frames and 2300 / 16 gives 143.
    actions = {sample,
               [&] { wait = 700 / 16; },
               sample,
               [&] {
                   wait = 25;  // 400 ms of moving in the bottom third
                   // The height depends on left, so the pointer keeps changing place instead of
                   // resting. The 400 ms outlast the 300 ms the strip needs to become opaque.
                   during = [&](int left) { MoveMouse(300, kScreenH - 20 - left); };
               },
               sample,
               [&] { wait = 2300 / 16; },  // resting there
               sample,
               Key(ScButton::Cancel)};
    WatchCgVariants(numbers, 0b1);
    ASSERT_EQ(alphas.size(), 4u);
    // Fully visible at first, it fades out over 600 ms while the picture fades in.
    ASSERT_GT(stripAlphas.size(), 40u);
    // At 16 ms a frame, one frame of fading gives 248 and two give 241. Frame 20 is near 320 ms,
    // about 119, and frame 40 near 640 ms, past the end of the fade.
    EXPECT_GE(stripAlphas[1], 240);
    EXPECT_GT(stripAlphas[20], 0);
    EXPECT_LT(stripAlphas[20], 240);
    EXPECT_EQ(stripAlphas[40], 0);
    EXPECT_EQ(alphas[0], 0);
    EXPECT_EQ(alphas[1], 0);
    EXPECT_EQ(alphas[2], 255);
    EXPECT_EQ(alphas[3], 0);
}

TEST(CgViewerStrip, OpacityFollowsTheStripCounter) {
    EXPECT_EQ(MotherSp::StripAlpha(0, 0), 255);
    // 255 * (600 - 300) / 600 is 127.5, cut to 127. Subtracting a truncated 127 from 255 would
    // give 128 instead.
    EXPECT_EQ(MotherSp::StripAlpha(0, 300), 127);
    EXPECT_EQ(MotherSp::StripAlpha(0, 600), 0);
    // A negative time counts as the start of the fade: opaque when fading out (0), clear when
    // fading in (1).
    EXPECT_EQ(MotherSp::StripAlpha(0, -5), 255);
    EXPECT_EQ(MotherSp::StripAlpha(1, 0), 0);
    EXPECT_EQ(MotherSp::StripAlpha(1, 150), 127);
    EXPECT_EQ(MotherSp::StripAlpha(1, 300), 255);
    EXPECT_EQ(MotherSp::StripAlpha(1, -5), 0);
}

}  // namespace
