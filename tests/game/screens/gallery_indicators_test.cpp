/*
 * Tests the two gallery indicators by reading back what their sprites show. The fixture registers
 * strip pictures whose frames sit side by side, so the helpers can turn the left edge of a
 * sprite's source rectangle into a frame number. The percentage tests read three digit sprites as
 * text, both for values set at once and for a count that advances with the frames. The character
 * test checks which frame a level picks and which picture a character number gets.
 */
#include "game/screens/gallery_indicators.h"

#include <gtest/gtest.h>

#include <vector>

#include "gallery_fixture.h"

namespace {

using gallerytest::GalleryTest;
using gametest::PartsPicture;

constexpr int32_t kDigitW = 23;

class IndicatorTest : public GalleryTest {
protected:
    void SetUp() override {
        GalleryTest::SetUp();
        // Ten frames 23 wide: digit n starts at x = 23 * n, which DigitFrame divides back. A left
        // edge of 161 is the digit 7.
        digits = PartsPicture(10 * kDigitW, 30).Strip(kDigitW, 30, 10).Build();
        AddPicture(PercSprite::kDigitPicture, digits);
        AddPicture(PercSprite::kMarkPicture, PartsPicture(20, 30).Build());
        AddPicture(PercCharIndicator::kFirstCharacterPicture, PartsPicture(500, 100).Strip(100, 100, 5).Build());
        AddPicture(PercCharIndicator::kOtherCharacterPicture, PartsPicture(500, 100).Strip(100, 100, 5).Build());
    }
    // The digit frame a digit sprite shows, or -1 when it shows no picture.
    static int32_t DigitFrame(QLibSpriteBg* digit) {
        RECT r{};
        if (QLibFailed(digit->GetBg(nullptr, &r))) return -1;
        return r.left / kDigitW;
    }
    // The number the three digits show (-1 digits are left out), as text.
    std::string Shown(PercSprite* p) {
        std::string s;
        // Digit 0 is the ones place, so reading from 2 down to 0 gives the text in reading order.
        for (int32_t i = 2; i >= 0; --i) {
            const int32_t f = DigitFrame(p->GetDigit(i));
            if (f >= 0) s += char('0' + f);
        }
        return s;
    }
    // The frame the indicator's picture shows.
    static int32_t PictureFrame(PercCharIndicator* c) {
        RECT r{};
        if (QLibFailed(c->GetPicture()->GetBg(nullptr, &r))) return -1;
        return r.left / 100;
    }

    ref_ptr<IQBg> digits;
};

TEST_F(IndicatorTest, DigitsAndMarkSitRightAlignedWithoutPictures) {
    ref_ptr<PercSprite> p(new PercSprite);
    // Indexed by digit, with the mark last: the ones digit stands at 46, the tens at 23, the
    // hundreds at 0, and the mark follows at 69.
    const int32_t xs[4] = {46, 23, 0, 69};
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(p->GetDigit(i)->GetPosition()[0], xs[i]) << i;
    EXPECT_EQ(p->GetMark()->GetPosition()[0], xs[3]);
    EXPECT_EQ(Shown(p.Get()), "");
    EXPECT_FALSE(p->IsCounting());
}

TEST_F(IndicatorTest, CountUpRisesLinearlyStopsAtTheTargetAndEnds) {
    PercSprite* p = Add(root.Get(), new PercSprite);
    p->SetTarget(57);
    p->StartCount(400);
    std::vector<int32_t> seen;
    uint32_t t = 0;
    int32_t reachedAt = -1;
    // The limit of 1000 ms keeps a count that never ends from hanging the test.
    while (p->IsCounting() && t < 1000) {
        Frame(16);
        t += 16;
        seen.push_back(p->GetShownValue());
        if (reachedAt < 0 && p->GetShownValue() == 57) reachedAt = int32_t(t);
    }
    // 57 is reached between 224 ms (56) and 240 ms (60, capped).
    EXPECT_EQ(reachedAt, 240);
    // Values may repeat between frames but must not fall.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
    // The duration is the time for a full 0 to 100, not for reaching the target: 16 * 100 / 400 =
    // 4. That is why 57 is reached well before 400 ms, while the count keeps running.
    EXPECT_EQ(seen.front(), 4);  // 16 ms of 400
    // The frame after 400 ms shows the target and ends the count.
    EXPECT_EQ(t, 416u);
    EXPECT_EQ(Shown(p), "57");
    Frames(3);
    EXPECT_EQ(p->GetShownValue(), 57);
}

TEST_F(IndicatorTest, HundredZeroAndADroppedValueShowOnlyTheDigitsTheyNeed) {
    PercSprite* p = Add(root.Get(), new PercSprite);
    struct Case {
        int32_t value;
        const char* shown;
    } cases[] = {{100, "100"}, {7, "7"}, {0, "0"}, {42, "42"}, {250, "100"}, {-3, "0"}};
    for (const Case& c : cases) {
        p->ShowValue(c.value);
        EXPECT_EQ(Shown(p), c.shown) << c.value;
        EXPECT_TRUE(QLibSucceeded(p->GetMark()->GetBg(nullptr, nullptr))) << c.value;
    }
    // A target outside 0 .. 100 is clamped; a duration of 0 shows it on the first frame.
    p->SetTarget(130);
    EXPECT_EQ(p->GetTarget(), 100);
    p->StartCount(0);
    Frame();
    EXPECT_EQ(Shown(p), "100");
    EXPECT_FALSE(p->IsCounting());
    // Restarted with a lower value at once: no stale hundreds or tens.
    p->SetTarget(3);
    p->StartCount(0);
    Frame();
    EXPECT_EQ(Shown(p), "3");
}

TEST_F(IndicatorTest, VisibilityAndOpacityGoToTheDigitsAndTheMark) {
    ref_ptr<PercSprite> p(new PercSprite);
    p->SetVisible(0);
    p->SetAlpha(90);
    // The sprite itself stays visible and opaque; both settings are passed on to its parts.
    EXPECT_TRUE(p->IsVisible());
    EXPECT_EQ(p->GetAlpha(), 255);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(p->GetDigit(i)->IsVisible());
        EXPECT_EQ(p->GetDigit(i)->GetAlpha(), 90);
    }
    EXPECT_FALSE(p->GetMark()->IsVisible());
    EXPECT_EQ(p->GetMark()->GetAlpha(), 90);
}

TEST_F(IndicatorTest, CharacterLevelsPickFramesAndHideOutsideTheRange) {
    ref_ptr<PercCharIndicator> c(new PercCharIndicator(0));
    EXPECT_FALSE(c->GetPicture()->IsVisible());
    struct Case {
        int32_t level, frame;
    } cases[] = {{0, 0}, {29, 0}, {30, 1}, {59, 1}, {60, 2}, {89, 2}, {90, 3}, {99, 3}, {100, 4}};
    for (const Case& k : cases) {
        c->SetLevel(k.level);
        EXPECT_TRUE(c->GetPicture()->IsVisible()) << k.level;
        EXPECT_EQ(PictureFrame(c.Get()), k.frame) << k.level;
    }
    for (int32_t level : {101, -1}) {
        // A valid level first makes the picture visible, so the check proves that the level out of
        // range hid it.
        c->SetLevel(100);
        c->SetLevel(level);
        EXPECT_FALSE(c->GetPicture()->IsVisible()) << level;
    }

    const auto pictureOf = [&](int32_t character) {
        ref_ptr<PercCharIndicator> i(new PercCharIndicator(character));
        IQBg* raw = nullptr;
        i->GetPicture()->GetBg(&raw, nullptr);
        ref_ptr<IQBg> held(raw);
        // The picture from GetBg comes with a reference of its own. It is released once held has
        // the picture, and a failed call leaves raw null and returns an empty pointer.
        if (raw) raw->Release();
        return held;
    };
    EXPECT_EQ(pictureOf(0).Get(), bgMng->pictures[PercCharIndicator::kFirstCharacterPicture].Get());
    EXPECT_EQ(pictureOf(1).Get(), bgMng->pictures[PercCharIndicator::kOtherCharacterPicture].Get());
    EXPECT_EQ(pictureOf(7).Get(), bgMng->pictures[PercCharIndicator::kOtherCharacterPicture].Get());
}

}  // namespace
