// The common menu: rows and window from the pictures, the fades, the initial focus, the
// cursor that follows the focus, choosing, cancelling, and the blink after a choice.
#include <gtest/gtest.h>

#include "game/common_menu.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;
using gametest::PartsPicture;
using gametest::PictureSizeOf;

constexpr char kWindow[] = "pic/parts/common/cmn_window.png";
constexpr char kCursor[] = "pic/parts/common/cmn_select.png";

class MenuTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        AddPicture(kWindow, gametest::CommonWindowPicture().Build());
        AddPicture(kCursor, PartsPicture(50, 20)
                                .Layer("%text", RECT{5, 2, 45, 18})
                                .Layer("%zoom", RECT{10, 5, 40, 15})
                                .Layer("focus", RECT{0, 0, 50, 20}, "add")
                                .Build());
        menu.Reset(new AvgCommonMenu);
    }
    // Attaches the menu at (mx, my) and runs the open effect to its end.
    void Open(int32_t mx = 100, int32_t my = 100) {
        Add(root.Get(), menu.Get(), 1000);
        menu->SetPosition(mx, my, 0);
        Frame();
        menu->StartEffect("open");
        while (menu->IsEffectRunning()) Frame();
    }
    const CommonMenuItem& Item(size_t i) {
        auto it = menu->GetItems().begin();
        std::advance(it, i);
        return *it;
    }
    // Screen point inside row i.
    POINT RowPoint(size_t i) {
        int32_t mx = 0, my = 0, x = 0, y = 0;
        menu->GetPosition(&mx, &my);
        Item(i).button->GetPosition(&x, &y);
        return POINT{mx + x + 10, my + y + 10};
    }
    ref_ptr<AvgCommonMenu> menu;
};

TEST_F(MenuTest, RowsAndWindow) {
    menu->AddItem(1, "Save");
    menu->AddItem(2, "Load game");
    menu->Layout();
    ASSERT_EQ(menu->GetItems().size(), 2u);
    // Rows: the text plus 5 at the sides and 3 above and below, widened to the widest.
    EXPECT_EQ(PictureSizeOf(Item(0).picture.Get()), (SIZE{100, 26}));
    EXPECT_EQ(PictureSizeOf(Item(1).picture.Get()), (SIZE{100, 26}));
    int32_t w = 0, h = 0, x = 0, y = 0;
    menu->GetSize(&w, &h);
    EXPECT_EQ(w, 100 - 60 + 100);
    EXPECT_EQ(h, 60 - 20 + 2 * (26 + 10));
    Item(0).button->GetPosition(&x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 20);
    Item(1).button->GetPosition(&x, &y);
    EXPECT_EQ(y, 20 + 36);
    Item(1).button->GetSize(&w, &h);
    EXPECT_EQ(w, 100);
}

TEST_F(MenuTest, NarrowItemsTakeTheCursorWidthAndAnEmptyMenuTheMinimum) {
    menu->AddItem(1, "A");
    menu->AddItem(2, "100%");  // shown with its percent sign
    menu->Layout();
    EXPECT_EQ(PictureSizeOf(Item(0).picture.Get()).cx, 50);
    EXPECT_EQ(Item(1).text, "100%");

    ref_ptr<AvgCommonMenu> empty(new AvgCommonMenu);
    empty->Layout();
    int32_t w = 0, h = 0;
    empty->GetSize(&w, &h);
    EXPECT_EQ(w, 40 + 50);
    EXPECT_EQ(h, 60 - 10);  // raised to the fixed border
    EXPECT_EQ(empty->GetSelectedId(), -1);
}

TEST_F(MenuTest, OpenAndCloseAlphas) {
    menu->AddItem(1, "Save");
    Add(root.Get(), menu.Get(), 1000);
    Frame();
    menu->StartEffect("open");
    Frame();
    EXPECT_EQ(menu->GetAlpha(), 0);
    Frame(50);
    EXPECT_EQ(menu->GetAlpha(), 191);
    Frame(50);
    EXPECT_EQ(menu->GetAlpha(), 255);
    EXPECT_FALSE(menu->IsEffectRunning());
    menu->StartEffect("close");
    Frame();
    Frame(99);
    EXPECT_EQ(menu->GetAlpha(), 255);
    Frame(26);
    EXPECT_EQ(menu->GetAlpha(), 63);
    Frame(25);
    EXPECT_EQ(menu->GetAlpha(), 0);
    EXPECT_FALSE(menu->IsEffectRunning());
}

TEST_F(MenuTest, InitialFocusOnTheSecondIdleFrameAndTheCursorFollows) {
    menu->AddItem(1, "Save");
    menu->AddItem(2, "Load game");
    menu->SetInitialFocus(2);
    Open();
    EXPECT_EQ(menu->GetFocusedId(), -1);
    Frame();
    Frame();  // focused in this frame's effect hook, seen by the next
    Frame();
    EXPECT_EQ(menu->GetFocusedId(), 2);
    ASSERT_NE(menu->GetCursorSprite(), nullptr);
    EXPECT_TRUE(menu->GetCursorSprite()->IsVisible());
    int32_t x = 0, y = 0, w = 0, h = 0;
    menu->GetCursorSprite()->GetPosition(&x, &y);
    EXPECT_EQ(x, 20 - 5 + 1);
    EXPECT_EQ(y, 56 - 2 + 26 / 2 - 16 / 2);
    menu->GetCursorSprite()->GetSize(&w, &h);
    EXPECT_EQ(w, 100 + 50 - 40);
    EXPECT_EQ(h, 26);
    EXPECT_EQ(menu->GetCursorSprite()->GetBlendMode(), uint32_t(BgBltMode::Add));
}

TEST_F(MenuTest, ClickChoosesARowAndTheCursorBlinks) {
    menu->AddItem(7, "Save");
    menu->AddItem(8, "Load game");
    Open();
    const POINT p = RowPoint(1);
    MoveMouse(p.x, p.y);
    Frame();
    Frame();
    EXPECT_EQ(menu->GetFocusedId(), 8);
    EXPECT_EQ(se->played.size(), 0u);  // menu rows are the engine's plain buttons
    MouseDown();                       // rows act on press
    Frame();
    Frame();
    EXPECT_EQ(menu->GetSelectedId(), 8);
    EXPECT_TRUE(menu->IsLocked());
    EXPECT_FALSE(menu->GetCursorSprite()->IsVisible());  // the blink starts hidden
    Run(150);
    EXPECT_TRUE(menu->GetCursorSprite()->IsVisible());
    Run(150);
    EXPECT_FALSE(menu->GetCursorSprite()->IsVisible());
}

TEST_F(MenuTest, CancelKeyRightClickAndLeftClickOutside) {
    menu->AddItem(1, "Save");
    Add(root.Get(), menu.Get(), 1000);
    menu->SetPosition(100, 100, 0);
    Frame();
    menu->StartEffect("open");
    Press(2);  // right button, during the open effect
    Frame();
    EXPECT_TRUE(menu->IsCancelled());
    Frame();
    EXPECT_FALSE(menu->IsCancelled());
    Run(120);
    Press(QLIB_INPUT_CANCEL);
    Frame();
    EXPECT_TRUE(menu->IsCancelled());
    MoveMouse(5, 5);
    Press(1);
    Frame();
    EXPECT_TRUE(menu->IsCancelled());
    const POINT p = RowPoint(0);
    MoveMouse(p.x, p.y);
    Press(1);
    Frame();
    EXPECT_FALSE(menu->IsCancelled());
}

TEST_F(MenuTest, SameIdTwiceAndDisabledItems) {
    menu->AddItem(3, "First");
    menu->AddItem(3, "Second");
    menu->AddItem(4, "Off");
    menu->EnableItem(4, false);
    Open();
    EXPECT_FALSE(Item(2).enabled);
    EXPECT_EQ(Item(2).button->GetAlpha(), 127);
    // The disabled row takes neither the focus nor a click.
    POINT p = RowPoint(2);
    MoveMouse(p.x, p.y);
    Frame();
    MouseDown();
    Frames(2);
    EXPECT_EQ(menu->GetFocusedId(), -1);
    EXPECT_EQ(menu->GetSelectedId(), -1);
    MouseUp();
    Frame();
    // The first row reports id 3; the cursor follows the row the id map holds (the later).
    p = RowPoint(0);
    MoveMouse(p.x, p.y);
    Frames(2);
    EXPECT_EQ(menu->GetFocusedId(), 3);
    int32_t x = 0, y = 0;
    menu->GetCursorSprite()->GetPosition(&x, &y);
    EXPECT_EQ(y, 56 - 2 + 13 - 8);
}

TEST_F(MenuTest, SetSelectedIdTurnsTheFocusedRowOn) {
    menu->AddItem(1, "Save");
    menu->SetInitialFocus(1);
    Open();
    Frames(3);
    ASSERT_EQ(menu->GetFocusedId(), 1);
    menu->SetSelectedId(1);
    EXPECT_TRUE(Item(0).button->IsOn());
    menu->SetSelectedId(-1);
    EXPECT_FALSE(Item(0).button->IsOn());
    EXPECT_EQ(menu->GetSelectedId(), -1);
}

}  // namespace
