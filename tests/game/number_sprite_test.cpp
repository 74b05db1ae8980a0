// The number sprite: digits from the factory, the range and digit limit, alignment and
// separators, counting one step every 40 ms, the digit strip's size, and the clip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/number_sprite.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;
using gametest::PartsPicture;

// Stands in for a drawn digit and records the last arguments the number sprite gave it, so a test
// can read the digit, its visibility and its direction without rendering.
class FakeDigit : public DigitSprite {
public:
    void SetPicture(const char* n, int32_t w, int32_t h) override {
        name = n;
        width = w;
        height = h;
    }
    void SetShown(bool s) override { shown = s; }
    void SetDigit(int32_t d) override {
        digit = d;
        animated = false;
    }
    // Unlike SetDigit, which leaves visibility alone, the animated call also carries the shown
    // state, so both have to be stored here.
    void SetDigitAnimated(int32_t d, bool up, bool s) override {
        digit = d;
        upwards = up;
        shown = s;
        animated = true;
    }
    bool IsAnimating() override { return animating; }

    std::string name;
    int32_t width = 0, height = 0, digit = -1;
    bool shown = false, upwards = false, animated = false, animating = false;
};

// Counts the digits it makes, so a test can tell how many the number sprite has asked for.
class FakeDigitFactory : public QLibUnknown<IQFactory> {
public:
    IUnknown* CreateObject() override {
        ++made;
        return new FakeDigit;
    }
    int made = 0;
};

class NumberTest : public GameWidgetTest {
protected:
    // The base fixture goes first. Digits are 30 by 40, placed 30 apart, with 10 extra pixels
    // after each group of three.
    void SetUp() override {
        GameWidgetTest::SetUp();
        factory.Reset(new FakeDigitFactory);
        number.Reset(new NumberSprite(factory.Get(), "pic/parts/digits.png", 30, 40));
        number->SetSpacing(30, 10);
    }
    // The cast holds only because this fixture's factory makes nothing but FakeDigit.
    FakeDigit* Digit(size_t i) { return static_cast<FakeDigit*>(number->GetDigitSprite(i)); }
    // The digits shown, most significant first.
    std::string Shown() {
        std::string s;
        // Index 0 is the units digit, so the walk runs downwards to build the text in reading
        // order.
        for (int32_t i = number->GetDigitCount() - 1; i >= 0; --i)
            if (FakeDigit* d = Digit(i); d && d->shown) s += char('0' + d->digit);
        return s;
    }
    int32_t X(size_t i) {
        int32_t x = 0, y = 0;
        Digit(i)->GetPosition(&x, &y);
        return x;
    }
    ref_ptr<FakeDigitFactory> factory;
    ref_ptr<NumberSprite> number;
};

TEST_F(NumberTest, StartsShowingOneZero) {
    EXPECT_EQ(factory->made, 1);
    EXPECT_EQ(Shown(), "0");
    EXPECT_EQ(Digit(0)->name, "pic/parts/digits.png");
    EXPECT_EQ(Digit(0)->width, 30);
    EXPECT_EQ(Digit(0)->GetParent(), number.Get());
}

TEST_F(NumberTest, ValuesDigitsAndRange) {
    number->SetValue(9050, false);
    EXPECT_EQ(number->GetDigitCount(), 4);
    EXPECT_EQ(Shown(), "9050");
    EXPECT_FALSE(Digit(3)->animated);
    number->SetValue(12, true);
    EXPECT_EQ(Shown(), "12");
    EXPECT_FALSE(Digit(3)->shown);  // the old digits are hidden
    EXPECT_TRUE(Digit(0)->animated);
    // The direction follows the whole number: the units digit goes from 0 to 2, yet 9050 to 12
    // counts as down.
    EXPECT_FALSE(Digit(0)->upwards);

    // The value is cut to the largest 18-digit number instead of growing a nineteenth digit.
    number->SetValue(999999999999999999LL + 5, false);
    EXPECT_EQ(number->GetValue(), 999999999999999999LL);
    EXPECT_EQ(number->GetDigitCount(), 18);
    // Lowering the limit also cuts the value already held: four digits allow 9999, and no digits
    // allow only 0.
    number->SetDigitLimit(4);
    EXPECT_EQ(number->GetMaximum(), 9999);
    EXPECT_EQ(number->GetValue(), 9999);
    number->SetDigitLimit(0);
    EXPECT_EQ(number->GetValue(), 0);

    // A negative minimum is taken as 0: no digit is ever negative.
    number->SetDigitLimit(18);
    number->SetMinimum(-500);
    number->SetValue(-42, false);
    EXPECT_EQ(number->GetValue(), 0);
    EXPECT_EQ(Shown(), "0");
    // Raising the minimum above the current value lifts it at once, from 0 to 300.
    number->SetMinimum(300);
    EXPECT_EQ(number->GetValue(), 300);
}

TEST_F(NumberTest, AlignmentAndSeparators) {
    number->SetSize(300, 40);
    ref_ptr<IQBg> comma = CreateBg(8, 8, true, false);
    number->SetSeparator(comma.Get(), 25, 30);
    Add(root.Get(), number.Get());
    number->SetValue(1234, false);
    Frame();
    // Right alignment is in force until SetAlign: the units digit's left edge is at 300 - 30 =
    // 270.
    const int32_t base = 300 - 30;
    EXPECT_EQ(X(0), base);
    EXPECT_EQ(X(2), base - 60);
    EXPECT_EQ(X(3), base - 10 - 90);  // past a group of three: the gap
    EXPECT_TRUE(number->GetSeparatorSprite(0)->IsVisible());
    int32_t x = 0, y = 0;
    number->GetSeparatorSprite(0)->GetPosition(&x, &y);
    EXPECT_EQ(x, 25 + base);
    EXPECT_EQ(y, 30);
    EXPECT_FALSE(number->GetSeparatorSprite(1)->IsVisible());
    number->SetValue(1234567, false);
    Frame();
    number->GetSeparatorSprite(1)->GetPosition(&x, &y);
    // The second separator lies one group further left, three digits plus the gap: 25 - 100 + 270
    // = 195.
    EXPECT_EQ(x, 25 - (3 * 30 + 10) + base);
    number->SetValue(999, false);
    Frame();
    EXPECT_FALSE(number->GetSeparatorSprite(0)->IsVisible());

    number->SetAlign(NumberAlign::Left);
    number->SetValue(1234, false);
    Frame();
    EXPECT_EQ(X(0), 10 + 3 * 30);
    EXPECT_EQ(X(3), 0);
    number->SetAlign(NumberAlign::Center);
    Frame();
    // 1234 is 130 wide, so centred in 300 it ends at 150 + 65 = 215 and the units digit starts at
    // 185.
    EXPECT_EQ(X(0), 150 + (10 + 4 * 30) / 2 - 30);

    number->SetSeparator(nullptr, 0, 0);
    EXPECT_EQ(number->GetSeparatorSprite(0), nullptr);
}

TEST_F(NumberTest, CountingStepsEvery40ms) {
    Add(root.Get(), number.Get());
    Frame();
    // Counting goes by decimal place, lowest first: 120 is two steps of 10, then one of 100.
    // Frames of 20 ms see a value more than once, so the loop keeps only changes.
    number->AddValue(120, true);
    std::vector<int64_t> seen;
    for (int i = 0; i < 20; ++i) {
        Frame(20);
        if (seen.empty() || seen.back() != number->GetValue()) seen.push_back(number->GetValue());
    }
    EXPECT_EQ(seen, (std::vector<int64_t>{10, 20, 120}));
    EXPECT_EQ(number->GetPending(), 0);

    // Down again, limited by the minimum.
    number->AddValue(-1000, true);
    // The pending amount is cut when it is added: from 120 down to the minimum 0 leaves -120, not
    // -1000.
    EXPECT_EQ(number->GetPending(), -120);
    seen.clear();
    for (int i = 0; i < 20; ++i) {
        // 41 ms is just over one step, so each frame advances the count while something is
        // pending.
        Frame(41);
        if (seen.empty() || seen.back() != number->GetValue()) seen.push_back(number->GetValue());
    }
    EXPECT_EQ(seen, (std::vector<int64_t>{110, 100, 0}));
    EXPECT_FALSE(Digit(0)->upwards);

    number->AddValue(35, false);
    EXPECT_EQ(number->GetValue(), 35);
    // Nothing is pending here, so the result comes from the digit's own animation.
    Digit(0)->animating = true;
    EXPECT_TRUE(number->IsAnimating());
}

TEST_F(NumberTest, ExtentDigitStripAndClip) {
    SIZE s{};
    number->GetExtent(&s, 4);
    EXPECT_EQ(s.cx, 3 * 30 + 10 + 30);
    EXPECT_EQ(s.cy, 40);
    // The width counts the spacing, not the picture: four digits 40 apart take 160 although each
    // is 30 wide.
    number->SetSpacing(40, 0);
    number->GetExtent(&s, 4);
    EXPECT_EQ(s.cx, 4 * 40);

    AddPicture("pic/parts/digits.png", PartsPicture(300, 40).Build());
    // With a size of 0 the digit is measured from the strip, ten cells side by side: 300 / 10 =
    // 30.
    number->SetDigitPicture("pic/parts/digits.png", 0, 0);
    EXPECT_EQ(number->GetDigitWidth(), 30);
    EXPECT_EQ(number->GetDigitHeight(), 40);
    EXPECT_EQ(Digit(0)->width, 30);

    number->SetSize(100, 40);
    // Fractions are dropped, so the clip starts at 10, 20 and adds the size of 100 by 40.
    number->SetPositionF(10.7f, 20.2f, 0);
    const RECT* clip = number->GetClipRect();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->left, 10);
    EXPECT_EQ(clip->top, 20);
    EXPECT_EQ(clip->right, 110);
    EXPECT_EQ(clip->bottom, 60);
    number->SetAutoClip(false);
    EXPECT_EQ(number->GetClipRect(), nullptr);
}

TEST_F(NumberTest, PictureDigitsFromAStrip) {
    // Each 30-pixel cell gets a grey level equal to its digit times 0x101010, so a pixel's colour
    // tells which digit was drawn.
    AddPicture("pic/parts/digits.png",
               PartsPicture(300, 40)
                   .Colour([](int32_t x, int32_t) { return 0xFF000000u | uint32_t(x / 30) * 0x101010u; })
                   .Build());
    ref_ptr<QLibFactory<PictureDigitSprite>> digits(new QLibFactory<PictureDigitSprite>);
    ref_ptr<NumberSprite> n(new NumberSprite(digits.Get(), "pic/parts/digits.png", 0, 0));
    n->SetSpacing(30, 0);
    n->SetSize(120, 40);
    n->SetValue(907, false);
    Add(root.Get(), n.Get());
    Frames(2);
    // The samples are the middles of the three cells, counted from the right edge at 120: x 105,
    // 75 and 45.
    EXPECT_EQ(At(120 - 15, 20), 7 * 0x101010u);
    EXPECT_EQ(At(120 - 45, 20), 0u);
    EXPECT_EQ(At(120 - 75, 20), 9 * 0x101010u);
}

}  // namespace
