// Page play and page check of the director on the test player: how a page's wait ends
// (click, time, skipping, the next-page request, a request that leaves the run), what
// the text window is asked, and the reports of the page check.
#include <string>
#include <vector>

#include "director_fixture.h"
#include "stage/stage_startup.h"

using namespace directortest;

namespace {

// A text window whose fit answers the test scripts.
class FitWindow : public FakeTextWindow {
public:
    bool IsTextOverflow() override { return textOverflow; }
    bool IsNameOverflow() override { return nameOverflow; }
    void SetWaitCursorVisible(bool v) override { cursor = v; }
    bool textOverflow = false, nameOverflow = false, cursor = false;
};

class PagePlayTest : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        OpenDirector();
        window.Reset(new FitWindow);
        director->SetTextWindow(window.Get());
    }
    // Fills the player's current page.
    IQCDBNode* Page(const char* text, const char* flag = nullptr) {
        IQCDBNode* page = player->page.Get();
        page->CreateString("text/text")->Set(text);
        page->CreateString("text/name")->Set("栞");
        if (flag) page->CreateString("page_setting/page_skip/pageflag")->Set(flag);
        return page;
    }
    // Plays the page; the frame count it took.
    int Play(QLIB_SC_SEQ_RESULT expected = QLIB_SC_SEQ_CONTINUE) {
        const int before = frames;
        EXPECT_EQ(director->PlayPage(), expected);
        return frames - before;
    }
    // Presses the logical button in the frame numbered at (counted from the page's start).
    void PressAt(int at, uint32_t code) {
        const int start = frames;
        onFrame = [this, start, at, code](int f) {
            input->ReleaseAll();
            if (f - start == at) input->Hit(code);
        };
    }

    ref_ptr<FitWindow> window;
};

TEST_F(PagePlayTest, ATextPageWaitsForTheAdvanceButtonsAndClearsItsText) {
    for (uint32_t button : {ScenarioButton::kAdvance, ScenarioButton::kNextPage, ScenarioButton::kHoldSkip,
                            ScenarioButton::kToggleSkip}) {
        player->NextPage();
        Page("放課後、急に雨が降り出した。");
        window->calls.clear();
        PressAt(60, button);
        const int took = Play();
        EXPECT_GE(took, 60) << std::hex << button;
        EXPECT_LE(took, 70) << std::hex << button;
        EXPECT_EQ(window->calls,
                  (std::vector<std::string>{"setup 栞", "text 放課後、急に雨が降り出した。", "clear"}));
        EXPECT_FALSE(window->cursor) << "the page-end cursor is hidden when the page ends";
    }
    EXPECT_EQ(player->history, (std::vector<bool>{true, true, true, true}));
    EXPECT_GE(player->thumbnails, 4);
}

TEST_F(PagePlayTest, AdvanceButtonsAreIgnoredWhileASpriteHoldsTheFocus) {
    Page("テキスト");
    ref_ptr<QLibUISprite> focused(new QLibUISprite);
    director->GetStageSprite()->AddChild(focused.Get(), 50);
    Step();
    root->SetFocus(focused.Get());
    ASSERT_EQ(root->GetFocus(), focused.Get());
    const int start = frames;
    onFrame = [&](int f) {
        input->ReleaseAll();
        if (f - start == 20) input->Hit(ScenarioButton::kAdvance);
        if (f - start == 40) root->SetFocus(nullptr);
        if (f - start == 50) input->Hit(ScenarioButton::kAdvance);
    };
    const int took = Play();
    EXPECT_GE(took, 50);
    focused->Close();
}

TEST_F(PagePlayTest, SkippingEndsThePageByItsSkipMode) {
    // Hold-skip ends a page at once; fast-skip only a page that keeps its text; the
    // next-page request ends any page.
    Page("テキスト");
    player->skipMode = 3;
    EXPECT_LT(Play(), 15);

    player->NextPage();
    Page("テキスト");
    player->skipMode = 2;
    PressAt(80, ScenarioButton::kAdvance);
    EXPECT_GE(Play(), 80) << "fast skip does not end a page that closes its text";

    player->NextPage();
    Page("テキスト");
    player->skipMode = 0;
    const int start = frames;
    onFrame = [&](int f) {
        if (f - start == 30) director->RequestNextPage();
    };
    const int took = Play();
    EXPECT_GE(took, 30);
    EXPECT_LE(took, 40);
}

TEST_F(PagePlayTest, APageWithoutTextEndsWhenTheStageIsSettled) {
    Page("");
    EXPECT_LT(Play(), 15);
    EXPECT_TRUE(player->history.empty()) << "no text, no backlog entry";
    EXPECT_EQ(window->calls, (std::vector<std::string>{"clear"})) << "nothing is shown, the block still ends";
}

TEST_F(PagePlayTest, ARequestThatLeavesTheRunEndsThePageWithTwo) {
    Page("テキスト");
    const int start = frames;
    onFrame = [&](int f) {
        if (f - start == 25) player->PostRequest("quit", "");
    };
    const int took = Play(QLIB_SC_SEQ_EXIT);
    EXPECT_GE(took, 25);
    EXPECT_LE(took, 35);
    EXPECT_EQ(window->calls.back(), "clear") << "the end-of-page steps still run";
    EXPECT_EQ(window->GetParent(), director->GetStageSprite());
}

}  // namespace
