// The plain text and choice windows under a real root job, with a fake font maker, a
// scripted mouse and keyboard and a manual frame clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director_fixture.h"
#include "sprite/text_fake_font.h"
#include "stage/plain_windows.h"
#include "stage_fakes.h"
#include "storage/cdb_node.h"

namespace {

class PlainWindowTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        maker.Reset(new FakeTextFontMaker);
        RegisterFontMaker(maker.Get());
        InitRoot(800, 600);
        root->SetInputDevices(mouse.Get(), input.Get());
    }
    void TearDown() override {
        RegisterFontMaker(nullptr);
        StageFixture::TearDown();
    }
    // One frame, then the one-frame mouse and key states are gone.
    void Step(uint32_t ms = 16) {
        Frame(ms);
        mouse->buttons[0] = 0;
        mouse->moved = false;
        input->states.clear();
    }
    void Click(int32_t x, int32_t y) {
        mouse->MoveTo(x, y);
        mouse->buttons[0] = QLIB_MOUSE_DOWN;
        Step();
        mouse->buttons[0] = QLIB_MOUSE_UP;
        Step();
    }

    ref_ptr<FakeTextFontMaker> maker;
    ref_ptr<FakeMouse> mouse{new FakeMouse};
    ref_ptr<FakeInput> input{new FakeInput};
};

TEST_F(PlainWindowTest, TextEffectRevealsTheTextAndEndsAtOnceWhenToldItMay) {
    auto* window = Add(root.Get(), new QLibPlainTextWindow(800, 600), 100);
    Step();
    window->SetupPage("栞", "shiori", nullptr, 0);
    window->SetText("放課後、急に雨が降り出した。");
    window->StartEffect("text_effect");
    Step();
    Step();
    EXPECT_TRUE(window->IsEffectRunning()) << "the text is still being revealed";
    EXPECT_FALSE(window->GetBody()->IsAllShown());
    window->SetEffectDone(3);
    Step();
    EXPECT_FALSE(window->IsEffectRunning());
    EXPECT_TRUE(window->GetBody()->IsAllShown());
    EXPECT_EQ(window->GetName(), "栞");

    // Left alone, the reveal ends by itself.
    window->SetText("雨はまだ、やみそうになかった。");
    window->StartEffect("text_effect");
    for (int i = 0; i < 200 && window->IsEffectRunning(); ++i) Step(50);
    EXPECT_FALSE(window->IsEffectRunning());
    EXPECT_TRUE(window->GetBody()->IsAllShown());

    // Other effects end at their first frame; an empty page ends the text effect too.
    window->ClearText();
    EXPECT_EQ(window->GetText(), "");
    EXPECT_TRUE(window->GetBody()->GetEntries().empty());
    window->StartEffect("text_effect");
    Step();
    EXPECT_FALSE(window->IsEffectRunning());
    window->StartEffect("open");
    Step();
    EXPECT_FALSE(window->IsEffectRunning());
}

TEST_F(PlainWindowTest, FitQueriesAnswerTrueWhenTheTextOrTheNameDoesNotFit) {
    auto* window = Add(root.Get(), new QLibPlainTextWindow(800, 600), 100);
    Step();
    window->SetupPage("栞", "", nullptr, 0);
    window->SetText("短い文。");
    EXPECT_FALSE(window->IsTextOverflow());
    EXPECT_FALSE(window->IsNameOverflow());
    std::string longText;
    for (int i = 0; i < 400; ++i) longText += "雨";
    window->SetText(longText.c_str());
    EXPECT_TRUE(window->IsTextOverflow());
    window->SetupPage("とてもとても長い名前の登場人物です", "", nullptr, 0);
    EXPECT_TRUE(window->IsNameOverflow());
}

TEST_F(PlainWindowTest, WaitCursorStaysShownUntilTheTextIsCleared) {
    auto* window = Add(root.Get(), new QLibPlainTextWindow(800, 600), 100);
    Step();
    window->SetWaitCursorVisible(true);
    int on = 0;
    for (int i = 0; i < 30; ++i) {
        Step();
        on += window->IsWaitCursorVisible();
    }
    EXPECT_EQ(on, 30);
    window->ClearText();
    EXPECT_FALSE(window->IsWaitCursorVisible());
    window->SetTextVisible(false);
    EXPECT_FALSE(window->IsTextVisible());
}

ref_ptr<IQCDBNode> Menu() {
    ref_ptr<IQCDBNode> menu = CreateCDBNode();
    menu->CreateString("menu_info/title")->Set("どうする？");
    IQCDBDataLongArray* order = menu->CreateLongArray("menu_info/order");
    const struct {
        int32_t id;
        const char* text;
        int32_t show;
        int32_t order;
    } items[] = {{2, "「走って帰るよ」と言う", 1, 1},
                 {1, "「一緒に帰ろう」と言う", 1, 0},
                 {3, "黙っている", 0, 2},
                 {4, "傘を差し出す", 2, 3}};
    for (const auto& it : items) {
        IQCDBNode* item = menu->GetNode(("menu_item/" + std::to_string(it.id)).c_str());
        item->CreateString("text")->Set(it.text);
        item->CreateLong("show")->Set(it.show);
        order->Set(it.id, it.order);
    }
    return menu;
}

TEST_F(PlainWindowTest, MenuShowsVisibleItemsInOrderAndAClickDecides) {
    auto* window = Add(root.Get(), new QLibPlainMenuWindow(800, 600), 110);
    ref_ptr<IQCDBNode> menu = Menu();
    window->Setup(menu.Get());
    ASSERT_EQ(window->GetRows().size(), 3u) << "a hidden item has no row";
    EXPECT_EQ(window->GetTitle(), "どうする？");
    EXPECT_EQ(window->GetRows()[0].id, 1);
    EXPECT_EQ(window->GetRows()[1].id, 2);
    EXPECT_EQ(window->GetRows()[2].id, 4);
    EXPECT_FALSE(window->GetRows()[2].enabled);
    Step();

    // A click on the disabled row takes nothing; a press on one row released on
    // another takes nothing either.
    RECT disabled = window->GetRowRect(2);
    Click((disabled.left + disabled.right) / 2, (disabled.top + disabled.bottom) / 2);
    EXPECT_FALSE(window->IsDecided());
    RECT first = window->GetRowRect(0), second = window->GetRowRect(1);
    mouse->MoveTo(first.left + 10, first.top + 5);
    mouse->buttons[0] = QLIB_MOUSE_DOWN;
    Step();
    mouse->MoveTo(second.left + 10, second.top + 5);
    mouse->buttons[0] = QLIB_MOUSE_UP;
    Step();
    EXPECT_FALSE(window->IsDecided());
    EXPECT_EQ(GetCDBLong(menu.Get(), "result/id"), nullptr);

    Click((second.left + second.right) / 2, (second.top + second.bottom) / 2);
    EXPECT_TRUE(window->IsDecided());
    ASSERT_NE(GetCDBLong(menu.Get(), "result/id"), nullptr);
    EXPECT_EQ(GetCDBLong(menu.Get(), "result/id")->Get(), 2);

    // A new menu starts undecided.
    ref_ptr<IQCDBNode> again = Menu();
    window->Setup(again.Get());
    EXPECT_FALSE(window->IsDecided());
    EXPECT_EQ(window->GetSelected(), -1);
}

TEST_F(PlainWindowTest, KeysMoveTheChoicePastDisabledRowsAndDecide) {
    auto* window = Add(root.Get(), new QLibPlainMenuWindow(800, 600), 110);
    ref_ptr<IQCDBNode> menu = Menu();
    window->Setup(menu.Get());
    Step();
    input->states[QLIB_INPUT_DECIDE] = 0x111;  // nothing chosen yet: nothing taken
    Step();
    EXPECT_FALSE(window->IsDecided());
    input->states[QLIB_INPUT_DOWN] = 0x111;
    Step();
    EXPECT_EQ(window->GetSelected(), 0);
    input->states[QLIB_INPUT_DOWN] = 0x111;
    Step();
    EXPECT_EQ(window->GetSelected(), 1);
    input->states[QLIB_INPUT_DOWN] = 0x111;  // the disabled row is passed over
    Step();
    EXPECT_EQ(window->GetSelected(), 0);
    input->states[QLIB_INPUT_UP] = 0x111;
    Step();
    EXPECT_EQ(window->GetSelected(), 1);
    input->states[QLIB_INPUT_DECIDE] = 0x111;
    Step();
    EXPECT_TRUE(window->IsDecided());
    EXPECT_EQ(GetCDBLong(menu.Get(), "result/id")->Get(), 2);
}

}  // namespace

namespace {

// The body's characters of one kind (ruby or not) as CP932 codes, line breaks left out.
std::vector<uint32_t> Codes(QLibTextSprite* sprite, bool ruby) {
    std::vector<uint32_t> codes;
    for (const TextCharEntry& e : sprite->GetEntries())
        if (!(e.kind & TextChar::LineBreak) && bool(e.kind & TextChar::Ruby) == ruby) codes.push_back(e.code);
    return codes;
}

// The scenario's markup goes through the same expansion as in the game's text window:
// ruby over the run before a tag, the chosen names, no tag left for the sprite to
// report as bad (a report would be a message box: the test program fails on it).
TEST_F(PlainWindowTest, TheTextAndTheNameGoThroughTheScenariosMarkup) {
    directortest::FakePlayer player;
    IQCDBNode* local = player.GetLocalCDB();
    local->CreateLong("namemod/enable")->Set(1);
    local->CreateString("namemod/default/first")->Set("太郎");
    local->CreateString("namemod/current/first")->Set("一郎");
    auto* window = Add(root.Get(), new QLibPlainTextWindow(800, 600), 100);
    window->SetPlayer(&player);
    Step();
    window->SetupPage("太郎", "taro", nullptr, 0);
    window->SetText("昇降口＜しょうこうぐち＞");
    window->SetEffectDone(3);
    Step();
    // 昇降口 with its reading over it.
    EXPECT_EQ(Codes(window->GetBody(), false), (std::vector<uint32_t>{0x8FB8, 0x8D7E, 0x8CFB}));
    EXPECT_EQ(Codes(window->GetBody(), true).size(), 7u);
    // The name plate shows the chosen name.
    EXPECT_EQ(Codes(window->GetNameSprite(), false), (std::vector<uint32_t>{0x88EA, 0x9859}));
}

}  // namespace
