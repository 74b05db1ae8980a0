// The choice window: the row column's arithmetic, rows built from the menu node (hidden
// items, disabled items, fonts, texts), the "open" and "close" animations in both
// layouts, locking, taking a choice with the keys, and a menu without rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/null_director.h"
#include "game/choice_window.h"
#include "game/font_sets.h"
#include "game/text_window.h"
#include "shell/input.h"
#include "stage/ease.h"
#include "story_fixture.h"

namespace {

using namespace gametest;

TEST(MenuRowsTest, ColumnSpacingAndPlace) {
    struct Case {
        int32_t screen, text, row, n, top, step;
    } cases[] = {
        {1200, 300, 100, 3, 360, 160},  // room enough: 1.6 rows apart
        {1200, 300, 100, 5, 290, 124},  // 620 / 5 bounds the spacing
        {1200, 0, 100, 5, 200, 160},    // a text window of no size
        {1200, 0, 100, 6, 171, 143},     {1200, 300, 100, 1, 520, 160},
        {1200, 1150, 100, 3, 360, 160},   // negative room never bounds the spacing
        {1200, 0, 1000, 2, -1000, 1600},  // taller than the screen: starts above it
    };
    for (const Case& c : cases) {
        const MenuRowLayout rows = ComputeMenuRows(c.screen, c.text, c.row, c.n);
        EXPECT_EQ(rows.top, c.top) << c.text << " " << c.row << " " << c.n;
        EXPECT_EQ(rows.step, c.step) << c.text << " " << c.row << " " << c.n;
    }
}

// A director whose only part is its text window.
class TextWindowDirector : public qlibtest::NullDirector {
public:
    QLibScTextWindow* GetTextWindow() override { return window; }
    QLibScTextWindow* window = nullptr;
};

struct Item {
    int32_t id;
    const char* text;
    int32_t show;
    int32_t isDefault = 0;
    int32_t jumpFlag = 0;
};

class ChoiceWindowTest : public StoryWindowTest {
protected:
    void SetUp() override {
        StoryWindowTest::SetUp();
        director.Reset(new TextWindowDirector);
        player->director = director.Get();
        window = MakeRef<AVG_MenuWindow>(director.Get());
    }
    void TearDown() override {
        player->director = nullptr;
        StoryWindowTest::TearDown();
    }
    ref_ptr<IQCDBNode> Menu(const std::vector<Item>& items, bool debug = false) {
        ref_ptr<IQCDBNode> menu = MakeRef<QLibCDBNode>();
        IQCDBDataLongArray* order = menu->CreateLongArray("menu_info/order");
        int32_t i = 0;
        for (const Item& it : items) {
            order->Set(it.id, i++);
            IQCDBNode* node = menu->GetNode(("menu_item/" + std::to_string(it.id)).c_str());
            node->CreateString("text")->Set(it.text);
            node->CreateLong("show")->Set(it.show);
            node->CreateLong("default")->Set(it.isDefault);
            node->CreateLong("jumpflag")->Set(it.jumpFlag);
        }
        if (debug) menu->CreateLong("menu_info/debug")->Set(1);
        return menu;
    }
    // Setup, attach, and the "open" effect run to its end.
    void Show(IQCDBNode* menu) {
        window->Setup(menu);
        root->AddChild(window.Get(), 110);
        window->StartEffect("open");
        for (int i = 0; i < 100 && window->IsEffectRunning(); ++i) Frame(16);
        ASSERT_FALSE(window->IsEffectRunning());
    }
    AVGMenuParts* Row(size_t i) { return window->GetEntries()[i].button.Get(); }
    int32_t X(size_t i) {
        int32_t x = 0, y = 0;
        Row(i)->GetPosition(&x, &y);
        return x;
    }
    int32_t Y(size_t i) {
        int32_t x = 0, y = 0;
        Row(i)->GetPosition(&x, &y);
        return y;
    }
    bool AllLocked(bool locked) {
        for (const MenuChoiceEntry& e : window->GetEntries())
            if (e.button->IsLocked() != locked) return false;
        return true;
    }
    int FocusedRow() {
        for (size_t i = 0; i < window->GetEntries().size(); ++i)
            if (Row(i)->IsFocused()) return int(i);
        return -1;
    }
    void Tap(uint32_t key) {
        Press(key);
        Frame(16);
        Release(key);
        Frame(16);
        Frame(16);
    }

    ref_ptr<TextWindowDirector> director;
    ref_ptr<AVG_MenuWindow> window;
};

TEST_F(ChoiceWindowTest, RowsFromTheMenuNode) {
    ref_ptr<IQCDBNode> menu =
        Menu({{7, "first", 1}, {3, "hidden", 0}, {9, "100% sure", 2, 0, 1}, {4, "read twice", 1, 0, 2}});
    window->Setup(menu.Get());
    ASSERT_EQ(window->GetEntries().size(), 3u);
    EXPECT_EQ(window->GetEntries()[0].id, 7);
    EXPECT_EQ(window->GetEntries()[1].id, 9);
    EXPECT_EQ(window->GetEntries()[2].id, 4);
    EXPECT_FALSE(window->IsDecided());
    EXPECT_FALSE(window->IsDebugLayout());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(Row(i)->IsVisible()) << i;
        const FocusLinks* links = Row(i)->GetFocusLinks();
        ASSERT_NE(links, nullptr);
        EXPECT_EQ(links->down.code, FocusLink::kNearest);
        EXPECT_EQ(links->left.code, FocusLink::kNearest);
    }
    EXPECT_TRUE(Row(0)->IsEnabled());
    EXPECT_FALSE(Row(1)->IsEnabled());  // "show" 2
    // Only "jumpflag" 1 selects the second menu font.
    EXPECT_EQ(Row(0)->GetTextSprite()->GetFontDesc()->textSetting, kFontSetMenu);
    EXPECT_EQ(Row(1)->GetTextSprite()->GetFontDesc()->textSetting, kFontSetMenu2);
    EXPECT_EQ(Row(2)->GetTextSprite()->GetFontDesc()->textSetting, kFontSetMenu);
    // The text in the picture's "%text" rectangle, "%" shown as it stands.
    EXPECT_EQ(Row(1)->GetTextSprite()->GetEntries().size(), 9u);
    int32_t x = 0, y = 0, w = 0, h = 0;
    Row(1)->GetTextSprite()->GetPosition(&x, &y);
    Row(1)->GetTextSprite()->GetSize(&w, &h);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(w, 280);
    EXPECT_EQ(h, 20);
    Row(0)->GetSize(&w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 40);
    EXPECT_GE(bgMng->Count(kMenuWinPicture), 3);
}

TEST_F(ChoiceWindowTest, OpenSlidesTheRowsInOneAfterAnother) {
    InitRoot(1600, 1200);
    auto text = MakeRef<AVG_TextWindow>(director.Get());
    text->SetSize(1600, 300);
    director->window = text.Get();
    ref_ptr<IQCDBNode> menu = Menu({{1, "a", 1}, {2, "b", 1}, {3, "c", 1}});
    window->Setup(menu.Get());
    root->AddChild(window.Get(), 110);
    window->StartEffect("open");
    Frame(16);  // t = 0
    EXPECT_TRUE(AllLocked(true));
    // 40-high rows above a 300-high text window: 64 apart from 504, centred across.
    EXPECT_EQ(Y(0), 504);
    EXPECT_EQ(Y(1), 568);
    EXPECT_EQ(Y(2), 632);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(Row(i)->IsVisible());
        EXPECT_EQ(X(i), 0);
        EXPECT_EQ(Row(i)->GetAlpha(), 0);
    }
    Frame(100);  // t = 100: row 1 started at 66, row 2 starts at 132
    EXPECT_EQ(X(0), Ease(1, 400, 100, 0, 650));
    EXPECT_EQ(X(1), Ease(1, 400, 34, 0, 650));
    EXPECT_EQ(X(2), 0);
    EXPECT_EQ(Row(2)->GetAlpha(), 0);
    Frame(500);  // t = 600: every row in place, still running
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(X(i), 650);
        EXPECT_EQ(Row(i)->GetAlpha(), 255);
    }
    EXPECT_TRUE(window->IsEffectRunning());
    Frame(1);
    EXPECT_FALSE(window->IsEffectRunning());
    EXPECT_TRUE(AllLocked(true));  // the last effect frame locks
    Frame(16);
    EXPECT_TRUE(AllLocked(false));
}

// A choice after a page with a name: the page ended (its text cleared), so its plate,
// now empty, closes; a plate that still shows a name stays.
TEST_F(ChoiceWindowTest, EmptyNamePlateClosesForTheChoice) {
    auto text = MakeRef<AVG_TextWindow>(director.Get());
    root->AddChild(text.Get(), 0);
    director->window = text.Get();
    ref_ptr<IQCDBNode> menu = Menu({{1, "a", 1}, {2, "b", 1}});
    for (const bool ended : {false, true}) {
        text->SetupPage("nm", "nm", nullptr, 0);
        text->SetText("page");
        for (int i = 0; i < 100 && text->GetNamePlate()->IsEffectRunning(); ++i) Frame(16);
        ASSERT_TRUE(text->GetNamePlate()->IsOpen());
        if (ended) text->ClearText();
        window->Setup(menu.Get());
        for (int i = 0; i < 100 && text->GetNamePlate()->IsEffectRunning(); ++i) Frame(16);
        EXPECT_EQ(text->GetNamePlate()->IsOpen(), !ended) << ended;
    }
}

TEST_F(ChoiceWindowTest, KeysMoveAndTakeAChoiceThenCloseKeepsIt) {
    ref_ptr<IQCDBNode> menu = Menu({{10, "a", 1}, {20, "b", 2}, {30, "c", 1, 1}, {40, "d", 1}});
    Show(menu.Get());
    Frame(16);
    Frame(16);
    EXPECT_EQ(FocusedRow(), 2);  // the default row
    Tap(QLIB_INPUT_UP);          // over the disabled row
    EXPECT_EQ(FocusedRow(), 0);
    Tap(QLIB_INPUT_DOWN);
    EXPECT_EQ(FocusedRow(), 2);
    Tap(QLIB_INPUT_DOWN);
    EXPECT_EQ(FocusedRow(), 3);
    EXPECT_FALSE(window->IsDecided());
    Tap(QLIB_INPUT_DECIDE);
    EXPECT_TRUE(window->IsDecided());
    EXPECT_EQ(Long(menu.Get(), "result/id"), 40);  // the id, not the index

    const int32_t kept = X(3);
    window->StartEffect("close");
    Frame(16);
    EXPECT_TRUE(AllLocked(true));
    Frame(600);
    EXPECT_EQ(X(3), kept);
    EXPECT_EQ(Row(3)->GetAlpha(), 255);
    EXPECT_GT(X(0), kept);  // the others slide right and fade
    EXPECT_LT(Row(0)->GetAlpha(), 255);
    Frame(600);  // t = 1200: still running
    EXPECT_TRUE(window->IsEffectRunning());
    EXPECT_EQ(X(0), 480);  // toward the screen height's value
    EXPECT_EQ(Row(0)->GetAlpha(), 0);
    Frame(1);
    EXPECT_FALSE(window->IsEffectRunning());
    EXPECT_TRUE(window->IsDecided());
    EXPECT_EQ(Long(menu.Get(), "result/id"), 40);
}

TEST_F(ChoiceWindowTest, MouseTakesTheRowItIsReleasedOver) {
    // 40-high rows on the 640 x 480 harness screen without a text window: 64 apart
    // from 176, 300 wide from x 170.
    ref_ptr<IQCDBNode> menu = Menu({{5, "a", 1}, {6, "b", 1}});
    Show(menu.Get());
    EXPECT_EQ(Y(0), 176);
    EXPECT_EQ(Y(1), 240);
    EXPECT_EQ(X(1), 170);
    Frame(16);
    MoveMouse(320, 260);
    Frame(16);
    EXPECT_EQ(FocusedRow(), 1);
    MouseDown();
    Frame(16);
    EXPECT_FALSE(window->IsDecided());
    MouseUp();
    Frame(16);
    Frame(16);
    EXPECT_TRUE(window->IsDecided());
    EXPECT_EQ(Long(menu.Get(), "result/id"), 6);
}

TEST_F(ChoiceWindowTest, CloseMovesTheOtherRowsOneAfterAnother) {
    ref_ptr<IQCDBNode> menu = Menu({{1, "a", 1}, {2, "b", 1}, {3, "c", 1}, {4, "d", 1}});
    Show(menu.Get());
    Frame(16);
    Row(0)->Click();
    Frame(16);
    ASSERT_TRUE(window->IsDecided());
    const int32_t centre = X(1);
    window->StartEffect("close");
    Frame(16);                // t = 0
    Frame(100);               // t = 100: with four rows they leave at 0, 100, 200 and 300 ms
    EXPECT_EQ(X(0), centre);  // the taken row stays
    EXPECT_EQ(X(1), centre);  // row 1 starts now
    EXPECT_EQ(X(2), centre);
    // The others fade together, undelayed.
    EXPECT_EQ(Row(1)->GetAlpha(), Row(3)->GetAlpha());
    EXPECT_EQ(Row(3)->GetAlpha(), Ease(1, 1200, 100, 255, 0));
    EXPECT_EQ(Row(0)->GetAlpha(), 255);
    Frame(150);  // t = 250
    EXPECT_EQ(X(1), Ease(1, 800, 150, centre, 480));
    EXPECT_GT(X(1), centre);
    EXPECT_EQ(X(2), Ease(1, 800, 50, centre, 480));
    EXPECT_GT(X(2), centre);
    EXPECT_EQ(X(3), centre);
}

TEST_F(ChoiceWindowTest, LockedWhileARequestRuns) {
    ref_ptr<IQCDBNode> menu = Menu({{1, "a", 1, 1}, {2, "b", 1}});
    Show(menu.Get());
    Frame(16);
    EXPECT_TRUE(AllLocked(false));
    player->requestRunning = true;
    Frame(16);
    EXPECT_TRUE(AllLocked(true));
    Row(1)->Click();  // a click that slipped through is still taken once the request ends
    player->requestRunning = false;
    Frame(16);
    EXPECT_TRUE(AllLocked(false));
    EXPECT_TRUE(window->IsDecided());
    EXPECT_EQ(Long(menu.Get(), "result/id"), 2);
}

TEST_F(ChoiceWindowTest, DebugLayoutIsPlainAndQuick) {
    ref_ptr<IQCDBNode> menu = Menu({{1, "a", 1}, {2, "b", 1}}, true);
    window->Setup(menu.Get());
    EXPECT_TRUE(window->IsDebugLayout());
    root->AddChild(window.Get(), 110);
    window->StartEffect("open");
    Frame(16);
    Frame(100);
    EXPECT_EQ(X(0), -30);
    EXPECT_EQ(X(1), -30);
    EXPECT_TRUE(window->IsEffectRunning());
    const int32_t y1 = Y(1);
    Frame(1);
    EXPECT_FALSE(window->IsEffectRunning());
    Frame(16);
    Row(0)->Click();
    Frame(16);
    ASSERT_TRUE(window->IsDecided());
    window->StartEffect("close");
    Frame(16);
    Frame(100);
    EXPECT_EQ(X(0), -30);
    EXPECT_LT(Y(1), y1);                 // the other row rises toward -100
    EXPECT_LT(Row(0)->GetAlpha(), 255);  // the chosen row fades as well
    Frame(100);
    EXPECT_EQ(Row(0)->GetAlpha(), 0);
    EXPECT_EQ(Y(1), -100);
    Frame(1);
    EXPECT_FALSE(window->IsEffectRunning());
}

TEST_F(ChoiceWindowTest, MenuWithoutRowsIsDecidedAtOnceWithoutAResult) {
    ref_ptr<IQCDBNode> menu = Menu({{1, "a", 0}, {2, "b", 0}});
    window->Setup(menu.Get());
    EXPECT_TRUE(window->GetEntries().empty());
    EXPECT_TRUE(window->IsDecided());
    root->AddChild(window.Get(), 110);
    for (const char* effect : {"open", "close"}) {
        window->StartEffect(effect);
        Frame(16);
        EXPECT_FALSE(window->IsEffectRunning()) << effect;
    }
    EXPECT_EQ(menu->GetData("result/id"), nullptr);
    window->Setup(nullptr);
    EXPECT_TRUE(window->IsDecided());
}

TEST_F(ChoiceWindowTest, RowsWithoutTheirPictureStillChoose) {
    SystemLogCapture log;
    bgMng->pictures.erase(kMenuWinPicture);
    ref_ptr<IQCDBNode> menu = Menu({{1, "a", 1, 1}, {2, "b", 1}});
    Show(menu.Get());
    EXPECT_NE(log.Text().find(kMenuWinPicture), std::string::npos);
    Row(1)->Click();
    Frame(16);
    EXPECT_TRUE(window->IsDecided());
    EXPECT_EQ(Long(menu.Get(), "result/id"), 2);
    window->StartEffect("close");
    Run(1300);
    EXPECT_FALSE(window->IsEffectRunning());
}

TEST_F(ChoiceWindowTest, SetupAgainReplacesTheRows) {
    ref_ptr<IQCDBNode> first = Menu({{1, "a", 1}, {2, "b", 1}});
    Show(first.Get());
    Row(0)->Click();
    Frame(16);
    ASSERT_TRUE(window->IsDecided());
    window->Close();
    Frame(16);
    ref_ptr<IQCDBNode> second = Menu({{5, "x", 1}});
    window->Setup(second.Get());
    EXPECT_FALSE(window->IsDecided());
    Show(second.Get());
    EXPECT_EQ(window->GetChildCount(), 1u);
    EXPECT_EQ(window->GetEntries()[0].id, 5);
}

}  // namespace
