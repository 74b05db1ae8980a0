// The backlog screen: where it starts, paging and scrolling by keys, wheel, toolbar and
// list events, the resume rules, the events it raises for the flow, voice replay, the
// mode switch and what it writes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backlog_fixture.h"
#include "stage/director.h"

namespace {

using gametest::backlogtest::BacklogTest;
using gametest::backlogtest::PageFacts;
using gametest::backlogtest::PlainHistory;
using gametest::backlogtest::StepPageView;
using gametest::backlogtest::TestScreen;
namespace Key = BacklogKey;

// A player whose "%memory%" variable the test can set. Any other name reads 0, so ResumeRules can
// switch a single condition between two openings of the same history.
class PlayerWithVariables : public qlibtest::StubScPlayer {
public:
    // A null name is turned into "" first, because building a std::string from a null pointer is
    // undefined; it then reads 0 like any unknown name.
    int32_t GetVariable(const char* name) override { return std::string(name ? name : "") == "%memory%" ? memory : 0; }
    int32_t memory = 0;
};

// Holds one screen at a time. Tests read results from the screen itself, from the player's local
// and config trees, and from the events drained with Events().
class BacklogScreenTest : public BacklogTest {
protected:
    // The mode is written to the config before the screen is built and attached, and one frame
    // then runs so that the caller sees an opened screen. No director is passed, so tests that
    // need one build the screen by hand. A test that opens twice closes the first screen and runs
    // a frame before the second call.
    TestScreen* Open(IQCDBNode* history, const char* mode = "single") {
        player->config->CreateString("control/history_mode")->Set(mode);
        screen.Reset(new TestScreen(player.Get(), history, nullptr));
        root->AddChild(screen.Get(), 10001);
        Frame();
        return screen.Get();
    }
    // A test may already have closed or released the screen, hence both checks. The frame lets the
    // close take effect while the fixture still holds its reference and the base class has not yet
    // torn down the tree.
    void TearDown() override {
        if (screen && screen->IsAttached()) screen->Close();
        Frame();
        screen.Release();
        BacklogTest::TearDown();
    }
    std::string ShownText() { return screen->GetTextWindow()->GetLastText(); }
    // Scroll target relative to the list's middle position. It needs a page view, which a screen
    // opened in single mode lacks until its mode button is first clicked.
    int32_t Target() { return screen->GetPageView()->GetScrollTarget() - StepPageView::kMiddle; }

    ref_ptr<TestScreen> screen;
};

TEST_F(BacklogScreenTest, StartIndexByModeAndPageCountAndTheLocalKeys) {
    struct Case {
        // Index 0 is the newest page. Single mode starts one page back, at 1, when there are at
        // least two pages; multi mode starts at 0. An empty history gives -1 in both, and the
        // empty mode string behaves as single.
        const char* mode;
        int32_t pages;
        int32_t index;
    } cases[] = {{"single", 0, -1}, {"single", 1, 0}, {"single", 2, 1}, {"single", 30, 1},
                 {"multi", 0, -1},  {"multi", 1, 0},  {"multi", 30, 0}, {"", 30, 1}};
    for (const Case& c : cases) {
        ref_ptr<IQCDBNode> history = PlainHistory(c.pages);
        Open(history.Get(), c.mode);
        EXPECT_EQ(screen->GetCurrentIndex(), c.index) << c.mode << " " << c.pages;
        EXPECT_EQ(screen->GetMode(), std::string(c.mode) == "multi" ? 1 : 0);
        EXPECT_EQ(screen->GetPageView() != nullptr, std::string(c.mode) == "multi");
        if (c.index >= 0) {
            EXPECT_EQ(ShownText(), "t" + std::to_string(c.index));
        }
        // These values are the same in every case, even with no pages or one: the enable keys do
        // not depend on the page at opening.
        EXPECT_EQ(Long(player->local.Get(), "system/history/enable/voice"), 0);
        EXPECT_EQ(Long(player->local.Get(), "system/history/enable/next"), 0);
        EXPECT_EQ(Long(player->local.Get(), "system/history/enable/prev"), 1);
        EXPECT_NE(player->local->FindNode("system/history/input"), nullptr);
        // Only a page before the newest one with its snapshot can be resumed from.
        EXPECT_EQ(ToolbarEnabled(screen.Get(), "load"), c.index >= 1);
        // Each case needs the previous screen out of the tree before Open() attaches the next one.
        screen->Close();
        Frame();
    }
}

// A choice window that never decides: up while it is in the job tree.
class StandingChoice : public QLibScMenuWindow {
public:
    void Setup(IQCDBNode*) override {}
    // Never deciding keeps the window standing until the test closes it, so only its presence in
    // the job tree varies between cases.
    bool IsDecided() override { return false; }
};

// While a choice is up the screen shows the choice, not the newest page: the one-page
// view starts on the newest page, the last one read. A choice window the director keeps
// but that is not up changes nothing.
TEST_F(BacklogScreenTest, AtAChoiceTheOnePageViewStartsOnTheLastPageRead) {
    ref_ptr<QLibScDirector> director(new QLibScDirector);
    ref_ptr<StandingChoice> choice(new StandingChoice);
    // The director keeps this window through all the cases; "up" only says whether it is also
    // attached. The 5-page single case thus starts at 0 with it up and at 1 without.
    director->SetMenuWindow(choice.Get());
    struct Case {
        bool up;
        const char* mode;
        int32_t pages, index;
    } cases[] = {{true, "single", 5, 0}, {true, "single", 1, 0},  {true, "single", 0, -1},
                 {true, "multi", 5, 0},  {false, "single", 5, 1}, {false, "single", 1, 0}};
    for (const Case& c : cases) {
        // Attached, with a frame run, before the screen exists, so that the choice is already up
        // when the screen picks its starting page.
        if (c.up) root->AddChild(choice.Get(), 110);
        Frame();
        ref_ptr<IQCDBNode> history = PlainHistory(c.pages);
        player->config->CreateString("control/history_mode")->Set(c.mode);
        screen.Reset(new TestScreen(player.Get(), history.Get(), director.Get()));
        root->AddChild(screen.Get(), 10001);
        Frame();
        EXPECT_EQ(screen->GetCurrentIndex(), c.index) << c.up << " " << c.mode << " " << c.pages;
        if (c.index >= 0) {
            EXPECT_EQ(ShownText(), "t" + std::to_string(c.index)) << c.up << " " << c.mode;
        }
        // The newest page never resumes: it is where the game stands.
        EXPECT_EQ(ToolbarEnabled(screen.Get(), "load"), c.index >= 1) << c.up << " " << c.mode;
        screen->Close();
        if (choice->IsAttached()) choice->Close();
        Frame();
    }
    // The choice is declared after the director and so its reference goes first; clearing the
    // pointer keeps the director from still naming it then.
    director->SetMenuWindow(nullptr);
}

TEST_F(BacklogScreenTest, ControlsSitAtTheirLayoutRectanglesOrAtTheOriginWithoutThem) {
    ref_ptr<IQCDBNode> history = PlainHistory(3);
    Open(history.Get());
    EXPECT_EQ(int32_t(screen->GetToolbar()->GetPosition()[0]), 20);
    EXPECT_EQ(int32_t(screen->GetToolbar()->GetPosition()[1]), 400);
    EXPECT_EQ(int32_t(screen->GetModeButton()->GetPosition()[0]), 560);
    EXPECT_EQ(int32_t(screen->GetCloseButton()->GetPosition()[0]), 600);
    EXPECT_TRUE(screen->GetToolbar()->IsShown());
    screen->Close();
    Frame();

    // Replaces the screen's picture with one of the same kind that has no layers, so the second
    // opening finds no layout rectangles.
    AddPicture(TestScreen::kScreenPicture, gametest::PartsPicture(640, 480).Build());
    Open(history.Get());
    // The casts give the braced list one element type, since the toolbar and the buttons are
    // different classes.
    for (QLibSprite* s :
         {static_cast<QLibSprite*>(screen->GetToolbar()), static_cast<QLibSprite*>(screen->GetModeButton()),
          static_cast<QLibSprite*>(screen->GetCloseButton())}) {
        EXPECT_EQ(int32_t(s->GetPosition()[0]), 0);
        EXPECT_EQ(int32_t(s->GetPosition()[1]), 0);
    }
}

TEST_F(BacklogScreenTest, SingleModePagesByKeysTwoAtATimeWhenHeldAndPageDownClosesAtTheNewest) {
    ref_ptr<IQCDBNode> history = PlainHistory(6);
    Open(history.Get());
    ASSERT_EQ(screen->GetCurrentIndex(), 1);
    // Each step continues from the index the last one left, starting at 1. A hold of 1000 still
    // moves one page and 1001 moves two, so PageUp at 1500 goes from 3 to 5. Up stops at 5, the
    // oldest of six. PageDown raises "cancel" at index 1 as well as at 0, while Down goes on from
    // 1 to 0 and then stays there.
    struct Step {
        uint32_t key;
        int32_t hold;
        int32_t index;
        bool cancel;
    } steps[] = {
        {Key::Up, 0, 2, false},       {Key::Left, 0, 3, false},    {Key::PageUp, 1500, 5, false},
        {Key::Up, 0, 5, false},       {Key::Down, 1001, 3, false}, {Key::Right, 0, 2, false},
        {Key::PageDown, 0, 1, false}, {Key::PageDown, 0, 1, true}, {Key::Down, 0, 0, false},
        {Key::Down, 0, 0, false},     {Key::PageDown, 0, 0, true}, {Key::Up, 1000, 1, false},
    };
    for (const Step& s : steps) {
        Tap(s.key, s.hold);
        EXPECT_EQ(screen->GetCurrentIndex(), s.index) << std::hex << s.key;
        EXPECT_EQ(ShownText(), "t" + std::to_string(s.index));
        // Reading the events also empties them, so each step sees just its own.
        auto events = Events(screen.Get());
        EXPECT_EQ(events.size(), s.cancel ? 1u : 0u);
        if (s.cancel && !events.empty()) {
            EXPECT_EQ(events[0].name, "cancel");
        }
    }
    // From the first change on, "prev" is off on the oldest page and "next" on the newest.
    Tap(Key::PageUp, 2000);
    Tap(Key::PageUp, 2000);
    Tap(Key::PageUp, 2000);
    // From index 1 the held presses go to 3, then 5, and the third is stopped at the oldest page.
    EXPECT_EQ(screen->GetCurrentIndex(), 5);
    EXPECT_FALSE(ToolbarEnabled(screen.Get(), "prev"));
    EXPECT_TRUE(ToolbarEnabled(screen.Get(), "next"));
    // Five single steps bring index 5 to 0, the newest page.
    for (int i = 0; i < 5; ++i) Tap(Key::Down);
    EXPECT_TRUE(ToolbarEnabled(screen.Get(), "prev"));
    EXPECT_FALSE(ToolbarEnabled(screen.Get(), "next"));
}

TEST_F(BacklogScreenTest, AnEmptyBacklogShowsNothingAndNeverResumes) {
    ref_ptr<IQCDBNode> history = PlainHistory(0);
    Open(history.Get());
    EXPECT_EQ(screen->GetCurrentIndex(), -1);
    Tap(Key::Down);
    // The limits at the two ends are separate: Down stops at 0 and Up at the page count less one.
    // With no pages, Down therefore gives 0 and Up gives -1, and neither index has a page node.
    EXPECT_EQ(screen->GetCurrentIndex(), 0);
    Tap(Key::Up);
    EXPECT_EQ(screen->GetCurrentIndex(), -1);
    EXPECT_EQ(ShownText(), "");
    EXPECT_FALSE(ToolbarEnabled(screen.Get(), "load"));
    EXPECT_EQ(screen->FindPageNode(0), nullptr);
}

TEST_F(BacklogScreenTest, ResumeRules) {
    ref_ptr<PlayerWithVariables> variables(new PlayerWithVariables);
    // The player is replaced before Open(), which hands the fixture's current player to the
    // screen.
    player = variables;
    SetScenarioPlayer(player.Get());
    std::vector<PageFacts> pages(6, PageFacts{"a", "b", "", "", 0});
    // This page has a snapshot to resume from, so the refusal at index 3 comes from the "$menu$"
    // command alone. The "$other" on the next page shows that a leading "$" is not enough to
    // refuse.
    pages[3].command = "$menu$";
    pages[4].command = "$other";
    // Snapshots for pages 1, 3, 4 and 5 (that is, indices 0, 2, 3 and 4).
    ref_ptr<IQCDBNode> history = gametest::backlogtest::HistoryTree(pages, {0, 2, 3, 4});
    Open(history.Get());
    // Index i needs the entry i - 1 in the snapshot list: 1 uses 0, 4 uses 3 and 5 uses 4, while 2
    // fails because 1 is not listed. Index 0 is the newest page and never resumes.
    const bool expected[] = {false, true, false, false, true, true};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(screen->CanResumeFrom(i), expected[i]) << i;
    EXPECT_FALSE(screen->CanResumeFrom(6));
    EXPECT_FALSE(screen->CanResumeFrom(-1));
    screen->Close();
    Frame();

    variables->memory = 1;  // a gallery scene replay
    Open(history.Get());
    for (int32_t i = 0; i < 6; ++i) EXPECT_FALSE(screen->CanResumeFrom(i)) << i;
    EXPECT_FALSE(ToolbarEnabled(screen.Get(), "load"));
}

TEST_F(BacklogScreenTest, ToolbarLoadAndPlayAndTheVoiceRequestOfTheTextWindow) {
    ref_ptr<IQCDBNode> history = PlainHistory(4);
    Open(history.Get());
    TestScreen* s = screen.Get();
    // The ASSERT leaves only this lambda, not the test. Setting the button on stands in for a
    // click, and the frames let the screen act on it.
    auto clickTool = [&](const char* name) {
        AVGPtButton* b = ToolbarButton(s, name);
        ASSERT_NE(b, nullptr);
        b->SetOn(true);
        Frames(2);
    };
    clickTool("load");
    auto events = Events(s);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "load");
    // The parameter is the index of the page shown, here the starting page 1.
    EXPECT_EQ(events[0].param, 1);

    clickTool("play");
    // The voice may still be queued or may already have started, so the two lists are counted
    // together and the entry is taken from whichever holds it.
    ASSERT_EQ(s->voices->GetQueue().size() + s->voices->started.size(), 1u);
    const HistoryVoiceEntry& played =
        s->voices->started.empty() ? s->voices->GetQueue().front() : s->voices->started[0];
    EXPECT_EQ(played.voice, "v1");
    EXPECT_EQ(played.speaker, "N1");
    EXPECT_EQ(played.volume, 1);
    EXPECT_TRUE(ToolbarEnabled(s, "play"));

    // Emptied so that the count below covers the next request alone. "played" may refer into this
    // list and must not be read after this point.
    s->voices->started.clear();
    // The text window asks for a replay by setting this node to 1. The screen answers with the
    // current page's voice and puts the node back to 0, so one request plays once.
    player->local->CreateLong("system/history/input/voiceplay")->Set(1);
    Frames(4);
    EXPECT_EQ(Long(player->local.Get(), "system/history/input/voiceplay"), 0);
    ASSERT_EQ(s->voices->started.size(), 1u);
    EXPECT_EQ(s->voices->started[0].voice, "v1");
}

TEST_F(BacklogScreenTest, AutomaticReplayQueuesEachNewPagesVoiceAndAPageWithoutVoiceDisablesPlay) {
    player->config->CreateString("control/voice_auto_replay")->Set("enable");
    // The bar in "v1|v1b" separates two voices, which are queued as two entries in that order. The
    // screen opens on index 1, so "v0" is not replayed.
    std::vector<PageFacts> pages = {{"a", "t0", "v0", "", 0}, {"b", "t1", "v1|v1b", "", 0}, {"c", "t2", "", "", 0}};
    ref_ptr<IQCDBNode> history = gametest::backlogtest::HistoryTree(pages, {0, 1});
    Open(history.Get());
    Frames(2);
    std::vector<std::string> voices;
    for (auto& e : screen->voices->started) voices.push_back(e.voice);
    EXPECT_EQ(voices, (std::vector<std::string>{"v1", "v1b"}));
    EXPECT_TRUE(ToolbarEnabled(screen.Get(), "play"));
    Tap(Key::Up);
    Frames(2);
    EXPECT_EQ(screen->voices->started.size(), 2u);  // page 2 has no voice
    EXPECT_FALSE(ToolbarEnabled(screen.Get(), "play"));
}

TEST_F(BacklogScreenTest, CancelAndHideFromKeysButtonsAndTheInputNode) {
    ref_ptr<IQCDBNode> history = PlainHistory(3);
    Open(history.Get());
    Tap(Key::Cancel);
    Hold(Key::Cancel);  // held, not newly pressed: nothing more
    Frame();
    Release(Key::Cancel);
    Tap(Key::Hide);
    // The close button raises the same "cancel" as the key. The screen only reports these events
    // and stays open, which is why one opening serves all four.
    Click(605, 15);  // the close button
    player->local->CreateLong("system/history/input/hide")->Set(1);
    Frame();
    std::vector<std::string> names;
    for (auto& e : Events(screen.Get())) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"cancel", "hide", "cancel", "hide"}));
}

TEST_F(BacklogScreenTest, MultiModeScrollsByKeysWheelAndListButtonsAndActsOnListEvents) {
    ref_ptr<IQCDBNode> history = PlainHistory(8);
    Open(history.Get(), "multi");
    AvgListControl* view = screen->GetPageView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetParent(), screen.Get());
    EXPECT_EQ(view->GetPriority(), 20);
    EXPECT_TRUE(screen->GetToolbar()->GetButton(0)->IsAttached());
    // The wheel moves one row per full 120: -360 gives 3 and 240 gives -2. A turn of -100 moves
    // nothing and is not carried over, as the next step moves exactly 10. Holding a key past 1000
    // multiplies its step by five, so Right goes from 1 to 5 and PageUp from -10 to -50.
    struct Step {
        uint32_t key;
        int32_t hold;
        int32_t wheel;
        int32_t moved;  // + toward newer pages (ScrollDown), - toward older ones
    } steps[] = {
        {Key::Down, 0, 0, 1},  {Key::Right, 1200, 0, 5},  {0, 0, -360, 3},
        {0, 0, -100, 0},       {Key::PageDown, 0, 0, 10}, {Key::Up, 0, 0, -1},
        {Key::Left, 0, 0, -1}, {0, 0, 240, -2},           {Key::PageUp, 1001, 0, -50},
    };
    for (const Step& s : steps) {
        const int32_t before = Target();
        wheelMouse->wheel = s.wheel;
        // A key of 0 marks a wheel step, which needs just one frame.
        if (s.key)
            Tap(s.key, s.hold);
        else
            Frame();
        // Reset so that the wheel value does not scroll again in later frames.
        wheelMouse->wheel = 0;
        EXPECT_EQ(Target() - before, s.moved) << std::hex << s.key << " " << std::dec << s.wheel;
    }
    // Feeds an event into the list's own queue, as if the list had raised it, and runs the frame
    // in which the screen handles it.
    auto push = [&](const char* name, std::vector<int32_t> values) {
        AvgUICallbackStatus status;
        status.name = name;
        status.values = values;
        view->PushEvent(status);
        Frame();
    };
    int32_t before = Target();
    push("btn_down", {});
    EXPECT_EQ(Target() - before, 1);
    push("btn_up", {});
    // "before" was taken ahead of "btn_down", so the two buttons cancel out.
    EXPECT_EQ(Target() - before, 0);
    push("scr_pick", {1234});
    // "scr_pick" carries an absolute target, so it is compared without the middle offset that
    // Target() takes off.
    EXPECT_EQ(view->GetScrollTarget(), 1234);
    push("voice", {3});
    ASSERT_EQ(screen->voices->started.size(), 1u);
    // The voice comes from the event's own value, not from the page currently shown.
    EXPECT_EQ(screen->voices->started[0].voice, "v3");
    push("screenupdate", {6});
    EXPECT_EQ(screen->GetCurrentIndex(), 6);
    EXPECT_EQ(ShownText(), "t6");
    push("load", {5});
    push("load", {});  // no value: nothing
    auto events = Events(screen.Get());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "load");
    // The value sent with the event is reported, although the current index is 6 by now.
    EXPECT_EQ(events[0].param, 5);
    // The toolbar is locked in multi mode.
    ToolbarButton(screen.Get(), "load")->SetOn(true);
    Frames(2);
    EXPECT_TRUE(Events(screen.Get()).empty());
}

TEST_F(BacklogScreenTest, TheModeButtonSwitchesKeepingOnePageViewAndTheModeIsWrittenBack) {
    ref_ptr<IQCDBNode> history = PlainHistory(4);
    Open(history.Get());
    Click(565, 15);
    Frames(2);
    EXPECT_EQ(screen->GetMode(), 1);
    ASSERT_NE(screen->GetPageView(), nullptr);
    // Kept so that the later checks can tell a reused view from a new one. Going back to single
    // mode detaches the view but the screen still holds it.
    AvgListControl* view = screen->GetPageView();
    EXPECT_TRUE(view->IsAttached());
    Click(565, 15);
    Frames(2);
    EXPECT_EQ(screen->GetMode(), 0);
    EXPECT_FALSE(view->IsAttached());
    EXPECT_EQ(screen->GetPageView(), view);
    Click(565, 15);
    Frames(2);
    EXPECT_TRUE(view->IsAttached());
    EXPECT_EQ(screen->pageViewsMade, 1);

    screen->SetScreenVisible(false);
    EXPECT_FALSE(view->IsVisible());
    EXPECT_FALSE(screen->GetTextWindow()->IsVisible());
    EXPECT_FALSE(screen->GetCloseButton()->IsVisible());
    screen->SetScreenVisible(true);
    EXPECT_TRUE(view->IsVisible());

    screen->Close();
    Frame();
    screen.Release();
    // Open() wrote "single" and three clicks end in multi mode, so this value can only come from
    // the screen.
    EXPECT_EQ(ReadTreeString(player->config.Get(), "control/history_mode"), "multi");
}

// A notice (a quick save's, the autosave's at a choice) that shows while the backlog opens,
// or one posted while it is open, stands clear of the mode and close buttons along the
// screen's top; it goes back up once the backlog has closed.
TEST_F(BacklogScreenTest, NoticesStandClearOfTheButtonsAlongTheTopWhileItShows) {
    StartPopups();
    PostPopup("Saved", 3000, 300);
    Frame();  // fading in at the top right, over the buttons
    ref_ptr<IQCDBNode> history = PlainHistory(3);
    Open(history.Get());
    PostPopup("Saved again", 3000, 300);
    // Gives the notices time to finish moving before their places are compared with the buttons.
    Run(800);
    auto rect = [](QLibSprite* s, int32_t w, int32_t h) {
        const int32_t x = int32_t(s->GetPosition()[0]), y = int32_t(s->GetPosition()[1]);
        return RECT{x, y, x + w, y + h};
    };
    // The comparisons are strict, so rectangles that merely share an edge do not overlap.
    auto overlap = [](const RECT& a, const RECT& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    ASSERT_EQ(popups->GetQueue().size(), 2u);
    for (const auto& notice : popups->GetQueue()) {
        int32_t w = 0, h = 0;
        // The size comes from the notice's window sprite, while the position is that of the notice
        // itself.
        notice->GetWindowSprite()->GetSize(&w, &h);
        const RECT n = rect(notice.Get(), w, h);
        SCOPED_TRACE(n.top);
        EXPECT_TRUE(notice->IsVisible());
        // Proves that the notice reaches across into the buttons' columns, so the overlap check
        // below can pass only by vertical distance.
        EXPECT_GT(n.right, kModeRect.left);  // at the top right, where the buttons are
        for (AVGPtButton* button : {screen->GetModeButton(), screen->GetCloseButton()}) {
            int32_t bw = 0, bh = 0;
            button->GetSize(&bw, &bh);
            EXPECT_FALSE(overlap(n, rect(button, bw, bh)));
        }
    }
    screen->Close();
    Run(400);
    EXPECT_EQ(int32_t(popups->GetQueue().front()->GetPosition()[1]), AvgPopupMng::kTop);
}

TEST_F(BacklogScreenTest, LeavingTheTreeClosesTheVoiceJobAndClearsItsDirector) {
    ref_ptr<IQCDBNode> history = PlainHistory(3);
    ref_ptr<QLibScDirector> director(new QLibScDirector);
    player->config->CreateString("control/history_mode")->Set("single");
    // Built by hand because Open() passes no director, and the voice job is expected to take over
    // the screen's.
    screen.Reset(new TestScreen(player.Get(), history.Get(), director.Get()));
    root->AddChild(screen.Get(), 10001);
    Frame();
    screen->ReplayVoice(2);
    Frame();
    EXPECT_TRUE(screen->voices->IsAttached());
    EXPECT_EQ(screen->voices->GetDirector(), director.Get());
    screen->Close();
    Frame();
    // Closing the screen must also take the voice job out of the tree and drop its director
    // pointer, since the test still reaches the job through the screen it holds.
    EXPECT_EQ(screen->voices->GetRoot(), nullptr);
    EXPECT_EQ(screen->voices->GetDirector(), nullptr);
}

}  // namespace
