// The slider's numbers (snapping, knob placement) and its picks by mouse and by keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprite/slider.h"
#include "widget_fixture.h"

namespace {

using namespace SliderStatus;

TEST(Slider, SnapRoundsToTheNearestStepWithTiesUp) {
    struct Case {
        float v, min, max, step, expected;
    };
    // Steps are counted from min: -7 in -10..10 with step 4 lies 0.75 steps from -10, goes to 1
    // step and gives -6. A tie goes to the larger value even when the range is reversed: 2.5 lies
    // midway between 5 and 0 and gives 5. Values outside the range clamp to its nearer end, and a
    // step of 0 leaves 33.3 as it is.
    const Case cases[] = {
        {44, 0, 100, 10, 40},      {45, 0, 100, 10, 50},   {-3, 0, 100, 10, 0},     {130, 0, 100, 10, 100},
        {33.3f, 0, 100, 0, 33.3f}, {96, 0, 100, 10, 100},  {7, 10, 0, 5, 5},        {2.5f, 10, 0, 5, 5},
        {-7, -10, 10, 4, -6},      {9.9f, -10, 10, 4, 10}, {1e30f, 0, 1, 0.25f, 1}, {-1e30f, 0, 1, 0.25f, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(QLibBasicSlider::Snap(c.v, c.min, c.max, c.step), c.expected)
            << c.v << " in " << c.min << ".." << c.max << " step " << c.step;
}

// A slider of 110 x 10 with a 10 x 10 knob: the knob moves over 100 pixels.
class SliderTest : public WidgetFrameTest {
protected:
    // The bar sits at (50, 100), so tests write the cursor as 50 + local x, and y 105 is the
    // middle of its height of 10. The closing frame runs the root once with the slider in the tree
    // before a test touches it.
    void Make(bool modifierPages = false) {
        ref_ptr<QLibSpriteParts> bar(new QLibSpriteParts), knob(new QLibSpriteParts);
        bar->SetSize(110, 10);
        knob->SetSize(10, 10);
        slider.Reset(new RecordingSlider(bar.Get(), knob.Get(), modifierPages));
        slider->SetPosition(50, 100, 0);
        root->AddChild(slider.Get(), 10);
        Frame();
    }
    // Range 0 to 100 (step 1) at 20; the cursor at local x on the bar focuses the
    // slider, the button goes down, and one more frame applies the drag.
    void DragFrom(int32_t localX) {
        slider->SetRangeX(0, 100, 1);
        slider->SetValueX(20);
        mouse->MoveTo(50 + localX, 105);
        Frame();
        MouseDown();
        Frame();
        Frame();
    }
    float ValueX() const {
        float v = 0;
        slider->GetValueX(&v);
        return v;
    }

    // Logs the hooks in call order, so a test can check both which ones ran and their sequence.
    class RecordingSlider : public QLibBasicSlider {
    public:
        using QLibBasicSlider::QLibBasicSlider;
        void OnChangeValue() override { log.push_back("change"); }
        void OnFocusIn() override { log.push_back("focusin"); }
        void OnFocusOut() override { log.push_back("focusout"); }
        void OnEnterPick() override { log.push_back("enter"); }
        void OnExitPick() override { log.push_back("exit"); }
        void OnCancelPick() override { log.push_back("cancel"); }
        // Returns the log and leaves it empty, so the next check sees just the hooks that ran
        // since this call.
        std::vector<std::string> Take() { return std::exchange(log, {}); }
        std::vector<std::string> log;
    };
    ref_ptr<RecordingSlider> slider;
};

TEST_F(SliderTest, ValuesSnapAndPlaceTheKnobRoundingHalfAwayFromZero) {
    Make();
    slider->SetRangeX(0, 100, 10);
    struct Case {
        int32_t set, value, knobLeft;
    };
    // With 100 units over 100 free pixels the knob's left edge equals the snapped value: 45 snaps
    // to 50 and the knob spans 50 to 60. -3 and 130 show the clamp at both ends.
    for (const Case& c : {Case{44, 40, 40}, Case{45, 50, 50}, Case{-3, 0, 0}, Case{130, 100, 100}}) {
        slider->SetValueX(c.set);
        int32_t v = -1;
        slider->GetValueX(&v);
        EXPECT_EQ(v, c.value) << c.set;
        EXPECT_EQ(slider->GetKnobRect()->left, c.knobLeft) << c.set;
        EXPECT_EQ(slider->GetKnobRect()->right, c.knobLeft + 10);
    }
    // Three steps over 100 pixels: 1/3 of 100 is 33.3 -> 33, 2/3 is 66.7 -> 67.
    slider->SetRangeX(0, 3, 1);
    slider->SetValueX(1);
    EXPECT_EQ(slider->GetKnobRect()->left, 33);
    slider->SetValueX(2);
    EXPECT_EQ(slider->GetKnobRect()->left, 67);
    // Eight steps: 12.5 rounds away from zero to 13.
    slider->SetRangeX(0, 8, 1);
    slider->SetValueX(1);
    EXPECT_EQ(slider->GetKnobRect()->left, 13);
    // The int form of the value rounds half away from zero.
    slider->SetRangeX(0.0f, 10.0f, 0.0f);
    // Step 0 stores 2.5 unsnapped, so the rounding to 3 happens in the int getter.
    slider->SetValueX(2.5f);
    int32_t v = 0;
    slider->GetValueX(&v);
    EXPECT_EQ(v, 3);
    slider->SetRangeX(-10.0f, 0.0f, 0.0f);
    // The negative half tells the two roundings apart: Snap sends ties upward, while the int
    // getter turns -2.5 into -3.
    slider->SetValueX(-2.5f);
    slider->GetValueX(&v);
    EXPECT_EQ(v, -3);
}

TEST_F(SliderTest, FloatRangesAndInactiveAxes) {
    Make();
    slider->SetRangeX(0.0f, 100.0f, 0.0f);
    slider->SetValueX(33.3f);
    EXPECT_FLOAT_EQ(ValueX(), 33.3f);
    slider->SetRangeX(0, 100, 0);  // the int form never leaves a step of 0
    float step = -1;
    slider->GetRangeX(nullptr, nullptr, &step);
    EXPECT_EQ(step, 1.0f);
    // min = max: inactive, fraction 0, knob at 0, key moves change nothing.
    slider->SetRangeY(5, 5, 1);
    slider->SetValueY(9);
    EXPECT_EQ(slider->GetFractionY(), 0.0f);
    // A key move on an axis without length must leave the fraction at 0; dividing by max - min
    // would be 0 / 0 here.
    slider->MoveByKey(2, 3, 0);
    EXPECT_EQ(slider->GetFractionY(), 0.0f);
    EXPECT_EQ(slider->GetKnobRect()->top, 0);
}

TEST_F(SliderTest, ReversedRangeMovesTheKnobInTheKeysDirection) {
    Make();
    slider->SetRangeX(10, 0, 1);
    slider->SetValueX(5);
    const int32_t before = slider->GetKnobRect()->left;
    // The left end of this track is 10, so one step right lowers the value from 5 to 4 while the
    // knob goes from pixel 50 to 60. The second argument counts steps: the 2 in the next move
    // takes 4 to 6.
    slider->MoveByKey(6, 1, 0);  // right
    EXPECT_EQ(ValueX(), 4.0f);
    EXPECT_GT(slider->GetKnobRect()->left, before);
    slider->MoveByKey(4, 2, 0);  // left
    EXPECT_EQ(ValueX(), 6.0f);
}

TEST_F(SliderTest, WithABarTheSizeIsTheBars) {
    Make();
    // The bar's 110 x 10 wins over this call. The slider without a bar below takes its track from
    // SetSize, and its default knob measures 1 x 1.
    slider->SetSize(300, 300);
    int32_t w = 0, h = 0;
    slider->GetSize(&w, &h);
    EXPECT_EQ(w, 110);
    EXPECT_EQ(h, 10);
    ref_ptr<QLibBasicSlider> plain(new QLibBasicSlider);
    plain->SetSize(200, 20);
    EXPECT_EQ(plain->GetTrackRect()->right, 200);
    EXPECT_EQ(plain->GetTrackRect()->bottom, 20);
    int32_t kw = 0, kh = 0;
    plain->GetKnob()->GetSize(&kw, &kh);
    EXPECT_EQ(kw, 1);
    EXPECT_EQ(kh, 1);
}

TEST_F(SliderTest, MouseDragMovesTheKnobCentreFromThePassAfterThePress) {
    Make();
    slider->SetRangeX(0, 100, 1);
    slider->SetValueX(20);
    mouse->MoveTo(50 + 90, 105);  // on the bar, far from the knob
    Frame();
    ASSERT_EQ(root->GetFocus(), slider.Get());
    // Drops the hooks logged while the cursor moved onto the slider, so the final list starts with
    // the pick.
    slider->Take();
    MouseDown();
    Frame();
    EXPECT_EQ(slider->GetStatus(), Focused | PickByMouse | PickStart);
    EXPECT_EQ(ValueX(), 20.0f);  // no move in the pass of the press
    EXPECT_EQ(root->GetCapture(), slider.Get());
    Frame();
    // Local x 90: knob left 90 - 5 = 85 of 100.
    EXPECT_EQ(slider->GetStatus(), Focused | PickByMouse | Picking | ValueChanged);
    EXPECT_EQ(ValueX(), 85.0f);
    EXPECT_EQ(slider->GetKnobRect()->left, 85);
    // Local x 450 is far past the track. The capture taken at the press keeps the slider following
    // the mouse, and the value clamps to 100.
    mouse->MoveTo(500, 300);  // far outside: held to the end
    Frame();
    EXPECT_EQ(ValueX(), 100.0f);
    // The pass of the release still applies the cursor before it ends the pick: local x 30 minus
    // half the knob, 5, gives 25.
    mouse->MoveTo(50 + 30, 300);
    MouseUp();  // the release needs no hit test
    Frame();
    EXPECT_EQ(slider->GetStatus(), Focused | PickByMouse | Picking | PickEnd | ValueChanged);
    EXPECT_EQ(ValueX(), 25.0f);
    EXPECT_EQ(root->GetCapture(), nullptr);
    // The three changes are 85, 100 and 25; the pass of the press adds none.
    EXPECT_EQ(slider->Take(), (std::vector<std::string>{"enter", "change", "change", "change", "exit"}));
}

TEST_F(SliderTest, ForcedReleaseRestoresTheValueFromBeforeThePick) {
    Make();
    DragFrom(90);
    EXPECT_EQ(ValueX(), 85.0f);
    // A forced release cancels where a normal one commits: the value returns from 85 to the 20
    // that DragFrom set, and that return itself counts as a change.
    mouse->buttons[0] = QLIB_MOUSE_FORCED_UP;
    Frame();
    EXPECT_EQ(slider->GetStatus() & (PickEnd | PickCancel | ValueChanged), PickEnd | PickCancel | ValueChanged);
    EXPECT_EQ(ValueX(), 20.0f);
    EXPECT_FALSE(slider->IsPicking());
    EXPECT_EQ(slider->Take().back(), "cancel");
}

TEST_F(SliderTest, KeyPickMovesBySteps) {
    Make(false);
    FocusLinks links;
    slider->SetFocusLinks(&links);
    slider->SetRangeX(0, 100, 2);
    slider->SetValueX(50);
    ASSERT_EQ(root->SetFocus(slider.Get()), QLIB_S_OK);
    Frame();
    Key(QLIB_INPUT_DECIDE, QLIB_INPUT_PRESSED);
    Frame();
    // A pick begun by key carries no PickByMouse, and its first pass leaves the value alone, as
    // with the mouse.
    EXPECT_EQ(slider->GetStatus(), Focused | PickStart);
    EXPECT_EQ(ValueX(), 50.0f);
    Key(QLIB_INPUT_RIGHT, QLIB_INPUT_PRESSED);
    Frame();
    EXPECT_EQ(ValueX(), 52.0f);
    EXPECT_EQ(root->GetFocus(), slider.Get());  // the capture keeps the arrows for the slider
    // The modifier multiplies the step: five steps of 2 take 52 down to 42. A repeating arrow
    // counts as a move just like a fresh press.
    Key(0x10, QLIB_INPUT_HELD);
    Key(QLIB_INPUT_LEFT, QLIB_INPUT_REPEAT);
    Frame();
    EXPECT_EQ(ValueX(), 42.0f);  // five steps with the modifier
    // A second decide ends the pick and keeps the 42, so this becomes the value that the cancelled
    // picks below return to.
    Key(QLIB_INPUT_DECIDE, QLIB_INPUT_PRESSED);
    Frame();
    EXPECT_EQ(slider->GetStatus(), Focused | Picking | PickEnd);
    EXPECT_EQ(ValueX(), 42.0f);
    EXPECT_EQ(root->GetCapture(), nullptr);

    // Cancel key or a mouse button restores.
    for (uint32_t cancel : {uint32_t(QLIB_INPUT_CANCEL), 1u}) {
        // Empties the key table so that no state from the picks before carries into this round.
        // Both rounds go from 42 to 44 and back, which lets the second start from the same value
        // as the first.
        input->states.clear();
        Key(QLIB_INPUT_DECIDE, QLIB_INPUT_PRESSED);
        Frame();
        Key(QLIB_INPUT_RIGHT, QLIB_INPUT_PRESSED);
        Frame();
        EXPECT_EQ(ValueX(), 44.0f);
        Key(cancel, QLIB_INPUT_PRESSED);
        Frame();
        EXPECT_EQ(slider->GetStatus() & (PickEnd | PickCancel), PickEnd | PickCancel);
        EXPECT_EQ(ValueX(), 42.0f) << cancel;
    }
}

TEST_F(SliderTest, ModifierMovesOnePageWhenAskedTo) {
    Make(true);
    FocusLinks links;
    slider->SetFocusLinks(&links);
    slider->SetRangeX(0, 100, 1);
    slider->SetPageX(25);
    ASSERT_EQ(root->SetFocus(slider.Get()), QLIB_S_OK);
    Key(QLIB_INPUT_DECIDE, QLIB_INPUT_PRESSED);
    Frame();
    // Built with modifierPages, the slider moves by the page of 25 here, not by five steps of 1. A
    // modifier pressed in the same frame as the arrow already counts.
    Key(0x10, QLIB_INPUT_PRESSED);
    Key(QLIB_INPUT_RIGHT, QLIB_INPUT_PRESSED);
    Frame();
    EXPECT_EQ(ValueX(), 25.0f);
}

TEST_F(SliderTest, TrackNotLongerThanTheKnobKeepsTheValue) {
    Make();
    slider->SetRangeX(0, 100, 0);
    slider->SetValueX(40);
    // The free length is 10 - 10 = 0 and the cursor at local x 5 puts the knob's left edge at 0,
    // so a plain division would give 0 / 0. The slider has to skip the move and keep 40.
    RECT narrow{0, 0, 10, 10};  // as long as the knob: no free length
    slider->SetTrackRect(&narrow);
    mouse->MoveTo(50 + 5, 105);
    Frame();
    MouseDown();
    Frame();
    Frame();
    EXPECT_EQ(ValueX(), 40.0f);
    EXPECT_EQ(slider->GetStatus() & ValueChanged, 0u);
    Frame();
    EXPECT_EQ(slider->GetStatus() & ValueChanged, 0u);  // never a value that is not a number
}

TEST_F(SliderTest, LeavingTheTreeWhilePickingEndsThePickQuietly) {
    Make();
    DragFrom(90);
    slider->Take();
    // The slider leaves the tree with the button still down. The value goes back to 20 and the
    // capture is freed, as in a cancel, but no hook runs.
    slider->Close();
    Frame();
    EXPECT_FALSE(slider->IsPicking());
    EXPECT_EQ(ValueX(), 20.0f);
    EXPECT_EQ(root->GetCapture(), nullptr);
    EXPECT_TRUE(slider->Take().empty());
}

TEST_F(SliderTest, LooksFollowTheStatus) {
    Make();
    slider->SetRangeX(0, 100, 1);
    QLibSpriteParts* knob = slider->GetKnob();
    QLibSpriteParts* bar = slider->GetBar();
    Frame();
    EXPECT_TRUE(knob->HasPart("off"));
    EXPECT_FALSE(knob->HasPart("focus"));
    mouse->MoveTo(50 + 50, 105);
    Frame();
    Frame();  // the look shows the last pass's status
    // The looks are layered: "focus" is added while "off" stays in place.
    EXPECT_TRUE(knob->HasPart("focus") && knob->HasPart("off"));
    EXPECT_TRUE(bar->HasPart("focus") && bar->HasPart("off"));
    MouseDown();
    Frame();
    Frame();
    // One frame starts the pick, the next applies the drag, and the third is there because the
    // look trails the status by one pass.
    Frame();
    EXPECT_TRUE(knob->HasPart("on"));
    const float* p = knob->GetPosition();
    EXPECT_EQ(p[0], 45.0f);  // centre under local x 50
    EXPECT_EQ(p[1], 0.0f);
}

}  // namespace
