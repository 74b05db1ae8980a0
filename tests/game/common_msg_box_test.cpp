// The message box: the window composed around the text (wrap at 700, tiles, minimum
// size, the "ok" button's place), the fades, and the modal run: what answers it and
// when, the time-out, and the requests dispatched while it waits.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/stub_sc_player.h"
#include "game/common_msg_box.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;
using gametest::PartsPicture;

constexpr char kWindow[] = "pic/parts/common/cmn_window.png";
constexpr char kYesNoWindow[] = "pic/parts/common/cmn_window_yesno.png";
constexpr char kButtons[] = "pic/parts/common/cmn_buttons.png";

using gametest::CommonWindowPicture;

// A game's player that counts the dispatches of its pending request.
class CountingPlayer : public qlibtest::StubScPlayer {
public:
    QLIB_SC_SEQ_RESULT DispatchRequest() override {
        ++dispatched;
        return QLIB_SC_SEQ_CONTINUE;
    }
    int dispatched = 0;
};

class MsgBoxTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        AddPicture(kWindow, CommonWindowPicture().Build());
        AddPicture(kYesNoWindow, CommonWindowPicture().Layer("%no", RECT{70, 40, 90, 55}).Build());
        AddPicture(kButtons, gametest::CommonButtonsPicture());
        SetScenarioPlayer(player.Get());
    }
    void TearDown() override {
        SetScenarioPlayer(nullptr);
        GameWidgetTest::TearDown();
    }
    ref_ptr<CountingPlayer> player{new CountingPlayer};
    int& dispatched = player->dispatched;
};

TEST_F(MsgBoxTest, WindowHugsTheText) {
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetText("Hello");
    box->SetButton(MsgBoxKind::NoButton);
    int32_t tw = 0, th = 0;
    box->GetTextSprite()->GetSize(&tw, &th);
    EXPECT_EQ(tw, 5 * 10 + 10);
    EXPECT_EQ(box->GetWidth(), tw + 40);
    EXPECT_EQ(box->GetHeight(), th + 40);
    int32_t w = 0, h = 0;
    box->GetSize(&w, &h);
    EXPECT_EQ(w, box->GetWidth());
    EXPECT_EQ(h, box->GetHeight());
    int32_t x = 0, y = 0;
    box->GetTextSprite()->GetPosition(&x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(box->GetOkButton(), nullptr);
    EXPECT_EQ(bgMng->Count(kWindow), 1);
    EXPECT_EQ(bgMng->lastFlags, 5u);

    // Drawn: the red border at the corners, the grown middle white, centred 40 above.
    box->CenterOnScreen(0, -40);
    Add(root.Get(), box.Get(), 300);
    Frame();
    box->GetPosition(&x, &y);
    EXPECT_EQ(x, kScreenW / 2 - box->GetWidth() / 2);
    EXPECT_EQ(y, kScreenH / 2 - box->GetHeight() / 2 - 40);
    EXPECT_EQ(At(x + 2, y + 2), 0xC00000u);
    EXPECT_EQ(At(x + box->GetWidth() - 3, y + box->GetHeight() - 3), 0xC00000u);
}

TEST_F(MsgBoxTest, LongMessageWrapsAt700) {
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetText(std::string(100, 'x').c_str());  // 1000 pixels of text
    box->SetButton(MsgBoxKind::NoButton);
    int32_t tw = 0, th = 0;
    box->GetTextSprite()->GetSize(&tw, &th);
    EXPECT_EQ(tw, 700);
    EXPECT_GE(box->GetTextSprite()->GetLines().size(), 2u);
    EXPECT_EQ(box->GetWidth(), 740);
    EXPECT_EQ(box->GetHeight(), th + 40);
}

// The text of each line of a box, as the engine's text (CP932).
std::vector<std::string> LineTexts(QLibTextSprite* text) {
    std::vector<std::string> lines;
    const auto& entries = text->GetEntries();
    for (const TextLineRecord& line : text->GetLines()) {
        std::string shown;
        for (size_t j = line.first; j <= line.last && j < entries.size(); ++j) {
            if (!entries[j].IsBody()) continue;
            if (entries[j].code >= 0x100) shown += char(entries[j].code >> 8);
            shown += char(entries[j].code & 0xFF);
        }
        lines.push_back(shown);
    }
    return lines;
}

// A number in a long message goes to the next line whole, as a path's names do, where
// it used to break inside ("(42949672" and "95バイト…)"); a number longer than a line is
// still cut, every digit kept. Single-byte glyphs are 10 pixels wide, double-byte ones
// 20, the text 690 (the box's 700 less its margins).
TEST_F(MsgBoxTest, ANumberMovesToTheNextLineWhole) {
    std::string filler;
    for (int i = 0; i < 29; ++i) filler += "あ";
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {filler + " (4294967295バイト…)", {filler + " ", "(4294967295バイト…)"}},
        {filler + "（4294967295バイト、上限16777216バイト）", {filler, "（4294967295バイト、上限16777216バイト）"}},
    };
    for (const auto& c : cases) {
        ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
        box->SetText(c.text.c_str());
        box->SetButton(MsgBoxKind::NoButton);
        EXPECT_EQ(LineTexts(box->GetTextSprite()), c.lines);
    }
    std::string digits;
    for (int i = 0; i < 10; ++i) digits += "1234567890";
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetText(("上限は" + digits + "バイトです").c_str());
    box->SetButton(MsgBoxKind::NoButton);
    const std::vector<std::string> lines = LineTexts(box->GetTextSprite());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "上限は" + digits.substr(0, 62));  // cut at the width
    EXPECT_EQ(lines[1], digits.substr(62) + "バイトです");
}

TEST_F(MsgBoxTest, TilesAndTheMinimumSize) {
    AddPicture(kWindow, CommonWindowPicture().Layer("%tile", RECT{30, 25, 46, 41}).Build());
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetText("Hello world");  // 110 + 10 wide
    box->SetButton(MsgBoxKind::NoButton);
    int32_t tw = 0, th = 0;
    box->GetTextSprite()->GetSize(&tw, &th);
    // The picture's size plus whole 16-pixel tiles covering the rest.
    EXPECT_EQ(box->GetWidth(), 100 + (tw + 40 - 100 + 15) / 16 * 16);
    EXPECT_EQ(box->GetHeight(), 60 + (th + 40 - 60 + 15) / 16 * 16);

    ref_ptr<AvgCommonMsgBox> empty(new AvgCommonMsgBox);
    empty->SetText("");
    empty->SetButton(MsgBoxKind::NoButton);
    EXPECT_GE(empty->GetWidth(), 100 - 40);  // never below the fixed border
    EXPECT_GE(empty->GetHeight(), 60 - 10);
}

TEST_F(MsgBoxTest, DamagedLayersAreCutToThePicture) {
    // A text area far wider than any picture, an inverted middle and a tile without width.
    AddPicture(kWindow, PartsPicture(100, 60)
                            .Layer("%text", RECT{INT32_MIN, 20, INT32_MAX, 40})
                            .Layer("%zoom", RECT{70, 35, 30, 25})
                            .Layer("%tile", RECT{10, 10, 10, 30})
                            .Build());
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetText("Hello");
    box->SetButton(MsgBoxKind::NoButton);
    int32_t tw = 0, th = 0;
    box->GetTextSprite()->GetSize(&tw, &th);
    EXPECT_EQ(box->GetWidth(), 100);  // the text area is the picture's whole width
    EXPECT_EQ(box->GetHeight(), th + 40);
    Add(root.Get(), box.Get());
    Frames(2);
}

TEST_F(MsgBoxTest, OkButtonKeepsItsDistanceFromTheCorner) {
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetText(std::string(30, 'x').c_str());
    box->SetButton(MsgBoxKind::OkButton);
    ASSERT_NE(box->GetOkButton(), nullptr);
    EXPECT_EQ(bgMng->Count(kYesNoWindow), 1);
    EXPECT_EQ(box->GetOkButton()->GetPartLayer(), 2);
    int32_t x = 0, y = 0;
    box->GetOkButton()->GetPosition(&x, &y);
    EXPECT_EQ(x, box->GetWidth() - 100 + 70);
    EXPECT_EQ(y, box->GetHeight() - 60 + 40);
    box->SetButton(MsgBoxKind::NoButton);
    EXPECT_EQ(box->GetOkButton(), nullptr);
}

TEST_F(MsgBoxTest, OpenAndCloseFades) {
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetText("Hi");
    box->SetButton(MsgBoxKind::NoButton);
    Add(root.Get(), box.Get());
    box->StartEffect("open");
    Frame();
    EXPECT_EQ(box->GetAlpha(), 0);
    EXPECT_TRUE(box->IsLocked());
    Frame(150);
    EXPECT_EQ(box->GetAlpha(), 127);
    Frame(150);
    EXPECT_EQ(box->GetAlpha(), 255);
    EXPECT_FALSE(box->IsEffectRunning());
    EXPECT_FALSE(box->IsLocked());
    box->StartEffect("close");
    Frame();
    EXPECT_EQ(box->GetAlpha(), 255);
    Frame(100);
    EXPECT_EQ(box->GetAlpha(), 127);
    Frame(100);
    EXPECT_EQ(box->GetAlpha(), 0);
    EXPECT_FALSE(box->IsEffectRunning());
}

TEST_F(MsgBoxTest, ModalRunAnswersOnlyAfterTheFadeIn) {
    int frame = 0;
    onFrame = [&] {
        ++frame;
        if (frame == 5) Press(0x20);  // during the fade-in: ignored
        if (frame == 30) Press(0x20);
    };
    ShowMessageBox("Hello", MsgBoxKind::NoButton, 0, 300);
    // 19 frames of fade-in (t = 0 .. 288), the frame that ends it (t = 304), waiting
    // frames up to the press in frame 30, then 14 frames of fade-out (t = 0 .. 208).
    EXPECT_EQ(frame, 30 + 14);
    EXPECT_EQ(dispatched, 30 - 20);
    Frames(2);
    for (const auto& e : root->GetDrawables()) EXPECT_EQ(dynamic_cast<AvgCommonMsgBox*>(e.job), nullptr);
}

TEST_F(MsgBoxTest, TimeOutCountsFromTheEndOfTheFadeIn) {
    int frame = 0;
    onFrame = [&] { ++frame; };
    ShowMessageBox("Saved", MsgBoxKind::NoButton, 3000, 300);
    // The fade-in ends in frame 20; more than 3000 ms later is frame 20 + 188
    // (188 x 16 = 3008); then 14 frames of fade-out (t = 0 .. 208).
    EXPECT_EQ(frame, 20 + 188 + 14);
}

TEST_F(MsgBoxTest, OkBoxAnswersOnlyThroughItsButton) {
    int frame = 0;
    onFrame = [&] {
        ++frame;
        if (frame == 25) Press(0x20);  // any key: not an answer for this kind
        if (frame == 30) {
            for (const auto& e : root->GetDrawables())
                if (auto* b = dynamic_cast<AVGPtButton*>(e.job)) b->SetOn(true);
        }
    };
    ShowMessageBox("Overwrite?", MsgBoxKind::OkButton, 0, 300);
    EXPECT_EQ(frame, 30 + 14);
    EXPECT_EQ(se->played, std::vector<int32_t>{kSeConfirm});
}

TEST_F(MsgBoxTest, MissingPicturesAreReportedAndTheBoxStillWorks) {
    gametest::SystemLogCapture log;
    bgMng->pictures.clear();
    int frame = 0;
    onFrame = [&] {
        if (++frame == 25) Press(0x20);
    };
    ShowMessageBox("No frame", MsgBoxKind::OkButton, 500, 300);
    EXPECT_GT(frame, 20);
    const std::string text = log.Text();
    EXPECT_NE(text.find(kYesNoWindow), std::string::npos) << text;
    EXPECT_NE(text.find(kButtons), std::string::npos) << text;
}

TEST_F(MsgBoxTest, NoApplicationNoHang) {
    RegisterCurrentApp(nullptr);
    ShowMessageBox("Nobody steps frames", MsgBoxKind::NoButton, 0, 300);
    RegisterCurrentApp(app.Get());
    Frames(2);
}

}  // namespace
