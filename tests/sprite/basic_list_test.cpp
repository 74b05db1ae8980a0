// The basic list widget: the grid and its empty cells, the neighbour rules with and
// without wrap, scrolling with its clamp and jump limit, confirming with the pointer,
// the filter, swapping and the parts patterns.
#include <gtest/gtest.h>

#include "sprite/basic_list.h"
#include "sprite/button.h"
#include "sprite/slider.h"
#include "widget_fixture.h"

namespace {

// Sorts what the list reports into two logs, so that a test can compare a whole sequence: events
// takes the results for single items, hooks the start and end of a drag. A call too many fails the
// comparison just as a missing one does.
class RecordingList : public QLibBasicList {
public:
    using QLibBasicList::QLibBasicList;
    void OnConfirm(uint32_t id) override { events.push_back("confirm " + std::to_string(id)); }
    void OnConfirmDisabled(uint32_t id) override { events.push_back("disabled " + std::to_string(id)); }
    void OnMove(uint32_t id) override { events.push_back("move " + std::to_string(id)); }
    void OnBeginDrag() override { hooks.push_back("begin"); }
    // Notes which id lies at index 4 at the moment of the call, which shows whether the order was
    // put back before or after this hook. With the usual seven items, "end 10" means the dragged
    // item still lies there, "end 14" that the first order is back.
    void OnEndDrag() override { hooks.push_back("end " + std::to_string(GetIdAt(4))); }
    // Counts layouts, so that a test can tell that frames without a change cause none.
    void OnRefresh() override { ++refreshes; }
    std::vector<std::string> hooks;
    int refreshes = 0;
    std::vector<std::string> events;
};

// The numbers of the tests below follow from this layout: seven items in three columns fill three
// rows, 150 pixels high, in a view of 100, which leaves 50 pixels to scroll.
class BasicListTest : public WidgetFrameTest {
protected:
    // 7 items of 50 x 50 in 3 columns, ids 10, 11, ... in a 150 x 100 view at (20, 20).
    RecordingList* MakeList(uint32_t items = 7) {
        const int32_t size[2] = {50, 50};
        auto* list = Add(root.Get(), new RecordingList(size, 3), 5);
        list->SetSize(150, 100);
        list->SetPosition(20, 20, 0);
        // Ids start at 10 so that an id mistaken for an index shows up: index 4 holds id 14.
        for (uint32_t i = 0; i < items; ++i) list->AddItem(10 + i, nullptr);
        return list;
    }
    // Presses on id 10 and moves more than 10 pixels, onto the cell at index 4.
    void PressFirstAndMoveAway() {
        // A frame runs after each change of the mouse, because the list reacts to it in the input
        // pass. The press falls at (25, 25) within the list, the first cell, and the move ends at
        // (75, 75), column 1 of row 1, so index 1 * 3 + 1 = 4. The button is still down on return;
        // the caller decides how the gesture ends.
        Frame();
        mouse->MoveTo(20 + 25, 20 + 25);
        Frame();
        MouseDown();
        Frame();
        mouse->MoveTo(20 + 75, 20 + 75);
        Frame();
    }
};

TEST_F(BasicListTest, SevenItemsInThreeColumns) {
    RecordingList* list = MakeList();
    list->Refresh(false);
    EXPECT_EQ(list->GetContentHeight(), 150);
    EXPECT_EQ(list->GetContentWidth(), 150);
    // The point lies in column 1 of row 2, and 2 * 3 + 1 = 7. That equals the item count, so a
    // result of IndexAt has to be compared with the count before it is used as an item.
    EXPECT_EQ(list->IndexAt(75, 125), 7u);  // empty cell of the third row
    EXPECT_EQ(list->IndexAt(25, 125), 6u);
    EXPECT_EQ(list->GetIdAt(6), 16u);
    EXPECT_EQ(list->GetIdAt(7), QLibBasicList::kNone);
    // An unknown id also gives the item count, not kNone.
    EXPECT_EQ(list->IndexOf(99), 7u);
}

// Directions are laid out as on a number pad: 2 down, 4 left, 6 right, 8 up. The rows are 0 1 2, 3
// 4 5 and 6 alone. A step that finds no item returns the index it started from; with wrap it goes
// on at the other end of the same row or column and passes over empty cells. Up from 1 thus wraps
// to 4, since cell 7 is empty, and 6 is alone in its row, so right leads back to itself.
TEST_F(BasicListTest, NeighbourRules) {
    RecordingList* list = MakeList();
    struct Case {
        uint32_t from;
        int32_t direction;
        uint32_t plain, wrapped;
    } cases[] = {
        {5, 2, 5, 2}, {1, 8, 1, 4}, {6, 6, 6, 6}, {4, 8, 1, 1}, {3, 4, 3, 5}, {2, 6, 2, 0}, {0, 2, 3, 3},
    };
    for (const Case& c : cases) {
        list->SetWrap(false);
        EXPECT_EQ(list->GetNeighbourIndex(c.from, c.direction), c.plain) << c.from << " " << c.direction;
        list->SetWrap(true);
        EXPECT_EQ(list->GetNeighbourIndex(c.from, c.direction), c.wrapped) << c.from << " " << c.direction;
    }
}

TEST_F(BasicListTest, ScrollClampsAndAnimatesWithinTheJumpLimit) {
    RecordingList* list = MakeList();
    list->SetFocusLinks(nullptr);  // no key navigation: nothing gets selected and revealed
    Frame();                       // joining the tree settles the scroll
    list->Refresh(false);
    // The largest scroll is content less view: 150 - 100 = 50 down and 150 - 150 = 0 across.
    list->ScrollTo(POINT{1000, 1000}, false);
    EXPECT_EQ(list->GetScrollPos().x, 0);  // content as wide as the view
    EXPECT_EQ(list->GetScrollPos().y, 50);
    list->ScrollTo(POINT{0, 0}, false);

    list->SetScrollMotion(200, 100);
    // 40 is below the limit of 50, so the clamp plays no part and the end position is the
    // requested one. The position moves on in the frames, not in the call itself.
    list->ScrollBy(0, 40, true);
    EXPECT_EQ(list->GetScrollPos().y, 0);  // animated: still at the start
    EXPECT_TRUE(list->IsScrolling());
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(list->GetScrollPos().y, 40);
    EXPECT_FALSE(list->IsScrolling());

    for (uint32_t id = 20; id < 34; ++id) list->AddItem(id, nullptr);
    list->Refresh(false);          // 21 items: content 350 high, view 100
    list->ScrollBy(0, 300, true);  // 210 beyond the start, more than the limit: jumps
    // The target 40 + 300 = 340 is clamped to 350 - 100 = 250. No frame runs before this check,
    // which is what tells a jump from an animated scroll.
    EXPECT_EQ(list->GetScrollPos().y, 250);
}

TEST_F(BasicListTest, PressAndReleaseConfirmsAnEnabledItem) {
    RecordingList* list = MakeList();
    list->SetItemEnable(11, false);
    Frame();
    mouse->MoveTo(20 + 75, 20 + 25);  // over id 11
    Frame();
    EXPECT_TRUE(list->IsFocused());
    uint32_t selected = 0;
    // A disabled item can still be selected by the pointer; the disabling shows when it is
    // confirmed.
    EXPECT_TRUE(list->GetSelected(&selected));
    EXPECT_EQ(selected, 11u);
    MouseDown();
    Frame();
    // State 1 is a press that is neither released nor turned into a drag.
    EXPECT_EQ(list->GetState(), 1);
    MouseUp();
    Frame();
    // The release on a disabled item calls OnConfirmDisabled in place of OnConfirm and leaves no
    // confirmed id behind.
    EXPECT_EQ(list->events, (std::vector<std::string>{"disabled 11"}));
    EXPECT_FALSE(list->GetConfirmed(nullptr));

    mouse->MoveTo(20 + 25, 20 + 25);  // id 10
    Frame();
    MouseDown();
    Frame();
    // 3 across and 4 down is a distance of 5, so the release still counts as a click on the
    // pressed item.
    mouse->MoveTo(20 + 28, 20 + 29);  // within 10 pixels
    MouseUp();
    Frame();
    uint32_t confirmed = 0;
    ASSERT_TRUE(list->GetConfirmed(&confirmed));
    EXPECT_EQ(confirmed, 10u);
    EXPECT_EQ(list->events.back(), "confirm 10");
    Frame();
    EXPECT_TRUE(list->GetItemPicture(10) == nullptr);
}

// Returns the ids in display order, which is what dragging changes.
std::vector<uint32_t> Order(const QLibBasicList& list) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < list.GetCount(); ++i) ids.push_back(list.GetIdAt(i));
    return ids;
}

TEST_F(BasicListTest, DragReordersAndADropInsideKeepsTheNewOrder) {
    RecordingList* list = MakeList();
    list->SetReorderable(true);
    PressFirstAndMoveAway();  // far enough: the drag starts, over index 4
    // State 2 is a drag in progress; the list holds the capture for as long as it lasts.
    ASSERT_EQ(list->GetState(), 2);
    EXPECT_EQ(root->GetCapture(), list);
    mouse->MoveTo(20 + 76, 20 + 75);
    Frame();
    // The dragged item is taken out of index 0 and put in at index 4, so 11 to 14 each move up one
    // place and 15 and 16 stay. The order already changes during the drag, before the button is
    // released.
    EXPECT_EQ(Order(*list), (std::vector<uint32_t>{11, 12, 13, 14, 10, 15, 16}));
    MouseUp();
    Frame();
    EXPECT_EQ(list->GetState(), 0);
    EXPECT_EQ(root->GetCapture(), nullptr);
    EXPECT_EQ(Order(*list), (std::vector<uint32_t>{11, 12, 13, 14, 10, 15, 16}));
    // A drop reports one move and no confirmation, although it ends with a release over an item.
    EXPECT_EQ(list->events, (std::vector<std::string>{"move 10"}));
    EXPECT_EQ(list->hooks, (std::vector<std::string>{"begin", "end 10"}));
    EXPECT_FALSE(list->GetConfirmed(nullptr));
    for (int i = 0; i < 30; ++i) Frame();  // any scroll settles
    const int refreshes = list->refreshes;
    Frame();  // nothing changed: no new layout
    Frame();
    EXPECT_EQ(list->refreshes, refreshes);
}

TEST_F(BasicListTest, DragDroppedOutsideOrForcedUpRestoresTheSavedOrder) {
    for (bool forced : {false, true}) {
        RecordingList* list = MakeList();
        list->SetReorderable(true);
        PressFirstAndMoveAway();
        mouse->MoveTo(20 + 76, 20 + 75);
        Frame();
        // Makes sure that the drag did change the order, as the checks for the old order below
        // would otherwise prove nothing.
        ASSERT_EQ(list->GetIdAt(4), 10u);
        if (!forced) {
            // The list covers x 20 to 170 and y 20 to 120. Leaving it restores the order while the
            // button is still down, so the release afterwards has nothing left to undo.
            mouse->MoveTo(300, 200);  // outside the list: the order goes back at once
            Frame();
            EXPECT_EQ(list->GetIdAt(0), 10u);
            MouseUp();
        } else {
            mouse->buttons[0] = 0x10;  // forced up over the list
        }
        Frame();
        EXPECT_EQ(list->GetState(), 0) << forced;
        EXPECT_EQ(Order(*list), (std::vector<uint32_t>{10, 11, 12, 13, 14, 15, 16})) << forced;
        EXPECT_TRUE(list->events.empty()) << forced;
        // "end 14" shows that the saved order is back before OnEndDrag runs. The hook is called
        // for an abandoned drag too, so a cleanup placed there runs in both cases.
        EXPECT_EQ(list->hooks, (std::vector<std::string>{"begin", "end 14"})) << forced;
        EXPECT_EQ(root->GetCapture(), nullptr);
        // Takes the list out of the tree, so that the second round does not find it under the
        // pointer.
        list->Close();
        Frame();
    }
}

// SetReorderable is not called here, so the same gesture gives up the press and its capture while
// the mouse button is still down, and the order stays as it was.
TEST_F(BasicListTest, MovingFarWithoutReorderingEndsThePress) {
    RecordingList* list = MakeList();
    PressFirstAndMoveAway();
    EXPECT_EQ(list->GetState(), 0);
    EXPECT_EQ(root->GetCapture(), nullptr);
    EXPECT_EQ(list->GetIdAt(0), 10u);
}

TEST_F(BasicListTest, ScrollButtonAndSliderFollowTheListAndLockOnConfirm) {
    RecordingList* list = MakeList();
    list->SetFocusLinks(nullptr);
    ref_ptr<QLibBasicButton> button(new QLibBasicButton);
    button->SetSize(40, 20);
    button->SetPosition(200, 20, 0);
    root->AddChild(button.Get(), 10);
    ref_ptr<QLibBasicSlider> slider(new QLibBasicSlider);
    slider->SetSize(20, 100);
    slider->SetPosition(260, 20, 0);
    root->AddChild(slider.Get(), 10);
    list->AddScrollButton(button.Get(), 1, 0, 0);
    list->AddSlider(slider.Get(), true);
    Frame();
    // The list gives the slider its range: the full fraction stands for the largest scroll, 150 -
    // 100 = 50.
    EXPECT_EQ(slider->FractionToValueY(1.0f), 50.0f);  // content 150 high in a view of 100

    mouse->MoveTo(210, 25);
    Frame();
    MouseDown();
    Frame();
    MouseUp();
    // The scroll is animated, so it needs more frames than the click itself.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(list->GetScrollPos().y, 50);  // one row down
    int32_t value = -1;
    slider->GetValueY(&value);
    EXPECT_EQ(value, 50);

    // A confirmed item locks the attached controls at the next frame, and kNone frees them again.
    list->SetConfirmed(10);
    Frame();
    EXPECT_TRUE(button->IsLocked());
    EXPECT_TRUE(slider->IsLocked());
    list->SetConfirmed(QLibBasicList::kNone);
    Frame();
    EXPECT_FALSE(button->IsLocked());
    EXPECT_FALSE(slider->IsLocked());

    // After this the list must leave the slider alone: it goes back to 0 while the slider keeps
    // 50.
    list->ClearScrollControls();
    list->ScrollTo(POINT{0, 0}, false);
    Frame();
    slider->GetValueY(&value);
    EXPECT_EQ(value, 50);  // no longer attached
}

TEST_F(BasicListTest, DraggingTheSliderScrollsTheList) {
    RecordingList* list = MakeList();
    list->SetFocusLinks(nullptr);
    // Without this the list could still be on its way to the slider's value when the two are
    // compared.
    list->SetScrollMotion(0, 0);  // every scroll lands at once
    ref_ptr<QLibBasicSlider> slider(new QLibBasicSlider);
    slider->SetSize(20, 100);
    slider->SetPosition(260, 20, 0);
    root->AddChild(slider.Get(), 10);
    list->AddSlider(slider.Get(), true);
    Frame();
    mouse->MoveTo(270, 25);
    Frame();
    MouseDown();
    Frame();
    mouse->MoveTo(270, 20 + 60);
    Frame();
    Frame();
    int32_t value = -1;
    slider->GetValueY(&value);
    // The exact value depends on the slider's own geometry, so the test asks for some movement and
    // for agreement with the list.
    EXPECT_GT(value, 0);
    EXPECT_EQ(list->GetScrollPos().y, value);
    MouseUp();
    Frame();
    EXPECT_EQ(list->GetScrollPos().y, value);
}

TEST_F(BasicListTest, FilterHidesAndSortsAndItsRemovalShowsAllInIdOrder) {
    struct EvenFirst : QLibUnknown<QLibBasicListFilter> {
        bool IsHidden(uint32_t id) override { return id == 13; }
        // Two even ids are equal here, as are two odd ones, so the result below also shows how
        // ties are ordered.
        bool Less(uint32_t a, uint32_t b) override { return (a % 2 == 0) && (b % 2 != 0); }
    };
    RecordingList* list = MakeList();
    list->Swap(10, 16);
    list->SetFilter(new EvenFirst);
    list->Refresh(false);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < list->GetCount(); ++i) ids.push_back(list->GetIdAt(i));
    // The swap had put 16 first and 10 last, yet ties come out by ascending id, so the earlier
    // order is lost. The hidden id 13 is not counted by GetCount either.
    EXPECT_EQ(ids, (std::vector<uint32_t>{10, 12, 14, 16, 11, 15}));
    // Removing the filter shows its effect without a Refresh, and the swap made before it does not
    // come back.
    list->SetFilter(nullptr);
    ids.clear();
    for (uint32_t i = 0; i < list->GetCount(); ++i) ids.push_back(list->GetIdAt(i));
    EXPECT_EQ(ids, (std::vector<uint32_t>{10, 11, 12, 13, 14, 15, 16}));
}

TEST_F(BasicListTest, SwapMoveRemoveAndTexts) {
    RecordingList* list = MakeList(3);
    // 99 is taken as index 2, so 10, 11, 12 becomes 12, 11, 10.
    list->SwapAt(0, 99);  // beyond the end: the last entry
    EXPECT_EQ(list->GetIdAt(0), 12u);
    EXPECT_EQ(list->GetIdAt(2), 10u);
    list->MoveItem(10, 0);
    EXPECT_EQ(list->GetIdAt(0), 10u);
    list->SetSelected(11);
    list->RemoveItem(11);
    // Removing the selected item clears the selection; it does not pass to a neighbour.
    EXPECT_FALSE(list->GetSelected(nullptr));
    EXPECT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->SetText(99, "x"), QLIB_E_FAIL);
    // With kNone the text belongs to the list itself. It is the hint while nothing is selected,
    // and the text of a selected item takes its place.
    list->SetText(QLibBasicList::kNone, "list");
    EXPECT_STREQ(list->GetHintText(0), "list");
    list->SetText(12, "item");
    list->SetSelected(12);
    EXPECT_STREQ(list->GetHintText(0), "item");
    list->RemoveAllItems();
    EXPECT_EQ(list->SwapAt(0, 1), QLIB_S_OK);  // an empty list has nothing to swap
}

TEST_F(BasicListTest, PartsPatternsOfShownItems) {
    RecordingList* list = MakeList(4);
    list->SetSelected(11);
    list->SetConfirmed(12);
    list->SetItemEnable(13, false);
    list->Refresh(false);
    Frame();
    std::vector<std::string> seen;
    for (uint32_t id : {10u, 11u, 12u, 13u}) {
        std::string parts;
        QLibSprite* sprite = nullptr;
        for (QLibJobEnum* e = list->BeginEnum(); QLibJob* j = list->NextEnum(e);) {
            auto* item = dynamic_cast<BasicListDefaultParts*>(j);
            // Finds an item's sprite by its cell, relative to the list and not to the screen: id
            // 13 has index 3, so it is looked for at (0, 50).
            if (item && item->GetPosition()[0] == float(((list->IndexOf(id)) % 3) * 50) &&
                item->GetPosition()[1] == float(((list->IndexOf(id)) / 3) * 50)) {
                sprite = item;
                for (int32_t i = 0; i < item->GetPartCount(); ++i)
                    parts += std::string(i ? "|" : "") + item->GetPart(i);
            }
            if (sprite) {
                // The loop is left before NextEnum has returned null, so the enumeration has to be
                // ended by hand.
                list->EndEnum(e);
                break;
            }
        }
        seen.push_back(parts);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"", "select", "confirm", "disable"}));
}

// Each rectangle supplies two edges: b the left and the bottom, a the top and the right. Returning
// either input unchanged would fail.
TEST(UnionRectsTest, SmallestRectangleHoldingBoth) {
    RECT out{};
    const RECT a{0, 5, 10, 20}, b{-3, 8, 4, 30};
    UnionRects(&out, &a, &b);
    EXPECT_EQ(out.left, -3);
    EXPECT_EQ(out.top, 5);
    EXPECT_EQ(out.right, 10);
    EXPECT_EQ(out.bottom, 30);
}

}  // namespace
