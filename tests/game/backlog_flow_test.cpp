// The backlog flow: opening and closing around the screen, the answers it writes, the
// resume question, the screen replay of the pages' pictures, hiding, what a quit
// request leaves behind, and a resume reaching the scenario player's pending load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backlog_fixture.h"
#include "common/temp_folder.h"
#include "core/exception.h"
#include "fake_services.h"
#include "game/avg_director.h"
#include "game/backlog_flow.h"
#include "game/game_services.h"
#include "sound/fake_device.h"
#include "stage/director_fixture.h"
#include "stage/stand_mng.h"

namespace {

using gametest::backlogtest::BacklogTest;
using gametest::backlogtest::PageFacts;
using gametest::backlogtest::PlainHistory;
using gametest::backlogtest::TestScreen;
namespace Key = BacklogKey;

// The director with its planes recorded instead of built ("plane/bg/no" of each page).
class PlaneDirector : public AvgDirector {
public:
    explicit PlaneDirector(game::GameServices& services) : AvgDirector(services) {}
    // Records instead of drawing: each call appends the page's "plane/bg/no", or -1 for a null
    // page, so a test can read from the list which pages were rebuilt and in what order.
    HRESULT UpdatePlanes(IQCDBNode* page) override {
        updated.push_back(page ? page->CreateLong("plane/bg/no")->Get() : -1);
        return QLIB_S_OK;
    }
    std::vector<int32_t> updated;
};

// Runs the backlog flow of a real director against a fake player and a fake sound device. The
// screen and the yes/no question come in through hooks in services, so a test can drive the one
// and answer the other.
class BacklogFlowTest : public BacklogTest {
protected:
    void SetUp() override {
        BacklogTest::SetUp();
        game.Reset(new directortest::FakePlayer);
        SetScenarioPlayer(game.Get());
        QLibIfSingleton<IQPcmDevice>::Set(IQPcmDevice::IID, device.Get());
        director.Reset(new PlaneDirector(services));
        ASSERT_EQ(director->Open(), QLIB_S_OK);
        ASSERT_EQ(director->Start(game.Get()), QLIB_S_OK);
        // Marks the game's own page with a number no history page here uses, so that a 99 in the
        // director's list means the game's page was rebuilt and not one of the backlog's.
        game->page->CreateLong("plane/bg/no")->Set(99);
        // Hands the flow a TestScreen and keeps a reference to it. Scripts reach the open screen
        // through that reference, and a test can still ask it after the flow has let go whether it
        // is attached.
        services.backlogScreen = [this](IQScPlayer* p, IQCDBNode* h, AvgDirector* d) {
            screen.Reset(new TestScreen(p, h, d));
            return ref_ptr<HistoyScreenJob>(screen.Get());
        };
        // Stands in for the dialog: notes the text, lets one frame pass as if the question were on
        // show, and only then reads the answer.
        services.askYesNo = [this](const char* text, int32_t) {
            questions.push_back(text);
            Frame();
            return answer;
        };
    }
    void TearDown() override {
        // The script goes first: if a flow was left by an exception, the script would still refer
        // to locals of a test that has ended.
        onFrame = nullptr;
        screen.Release();
        // The director ends and closes while the sound device and the player are still registered;
        // both are taken away only after it has been released.
        director->End();
        director->Close();
        director.Release();
        QLibIfSingleton<IQPcmDevice>::Set(IQPcmDevice::IID, nullptr);
        SetScenarioPlayer(nullptr);
        game.Release();
        BacklogTest::TearDown();
    }
    // Runs the flow; script(frame) runs before every frame of it, counted from 1.
    void Run(IQCDBNode* history, std::function<void(int)> script) {
        int frame = 0;
        // Counts before calling the script, so the first frame is 1. The lambda holds frame and
        // script by reference and is therefore removed again before Run returns.
        onFrame = [&] {
            ++frame;
            if (script) script(frame);
        };
        // Returns only when the backlog has closed, so whatever a test does to the open screen has
        // to happen in the script. The script must also end the flow, with Cancel or a resume that
        // is answered yes.
        EXPECT_EQ(director->ShowHistory(history, 0), 0);
        onFrame = nullptr;
    }
    int32_t Local(const char* path) { return Long(game->local.Get(), path); }
    std::string Result(IQCDBNode* history) { return ReadTreeString(history, "result/code"); }
    // A key newly pressed in the current frame of a script (held keys settle on their own).
    void Hit(uint32_t code) { input->states[code] = QLIB_INPUT_PRESSED; }

    ref_ptr<directortest::FakePlayer> game;
    gametest::FakeServices services;
    ref_ptr<PlaneDirector> director;
    // Null until the flow first asks for a screen, which is why scripts that look at it from the
    // first frame test it. In a second Run it is the previous run's screen until the new one
    // replaces it.
    ref_ptr<TestScreen> screen;
    ref_ptr<soundtest::FakeDevice> device{new soundtest::FakeDevice};
    std::vector<std::string> questions;
    bool answer = true;
};

TEST_F(BacklogFlowTest, OpensOverTheStageAndClosingRestoresEverything) {
    ref_ptr<IQCDBNode> history = PlainHistory(4);
    QLibStandMng* stands = director->GetStandMng();
    ASSERT_NE(stands, nullptr);
    director->GetAvgTextWindow()->SetVisible(true);
    bool sawOpen = false;
    int32_t closingPriority = 0;
    Run(history.Get(), [&](int frame) {
        // The first frame with the screen attached at its open priority; sawOpen makes the checks
        // of the open state run once, and shows afterwards that they ran at all.
        if (screen && screen->IsAttached() && screen->GetPriority() == game::kBacklogScreenPriority && !sawOpen) {
            sawOpen = true;
            EXPECT_EQ(Local("system/history/active"), 1);
            EXPECT_FALSE(director->GetAvgTextWindow()->IsVisible());
            EXPECT_NE(director->GetStandMng(), stands);
            EXPECT_EQ(director->GetHistoryJob(), screen.Get());
        }
        // Overwritten on each frame the screen is attached, so after the run it holds the last
        // priority seen, the one of the closing phase.
        if (screen && screen->IsAttached()) closingPriority = screen->GetPriority();
        if (frame == 60) Hit(Key::Cancel);
    });
    EXPECT_TRUE(sawOpen);
    EXPECT_EQ(closingPriority, game::kBacklogClosingPriority);
    EXPECT_EQ(Result(history.Get()), "none");
    // An answer of "none" carries no page number: the node must be absent, not merely 0, since 0
    // is a valid page.
    EXPECT_EQ(history->FindNode("result")->GetData("pageno"), nullptr);
    EXPECT_EQ(Local("system/history/active"), 0);
    EXPECT_TRUE(director->GetAvgTextWindow()->IsVisible());
    EXPECT_EQ(director->GetStandMng(), stands);
    EXPECT_TRUE(stands->IsAttached());
    EXPECT_EQ(director->GetHistoryJob(), nullptr);
    EXPECT_FALSE(screen->IsAttached());
    // No screen replay: only the game's current page is rebuilt, at the end.
    EXPECT_EQ(director->updated, std::vector<int32_t>{99});
    EXPECT_TRUE(questions.empty());
}

TEST_F(BacklogFlowTest, ResumeAsksAndAnswersLoadWithThePageOrStaysOpenOnNo) {
    ref_ptr<IQCDBNode> history = PlainHistory(5);
    answer = false;
    Run(history.Get(), [&](int frame) {
        // The answer is still "no" here, so page 3 must not end up in the result. The second
        // request, for page 2, is the one accepted, which makes two questions and a pageno of 2.
        if (frame == 50) screen->PostEvent("load", 3);
        if (frame == 80) {
            EXPECT_TRUE(screen->IsAttached());  // still open after "no"
            answer = true;
            screen->PostEvent("load", 2);
        }
    });
    EXPECT_EQ(questions, (std::vector<std::string>{"このページから再開します。", "このページから再開します。"}));
    EXPECT_EQ(Result(history.Get()), "load");
    EXPECT_EQ(ReadTreeLong(history.Get(), "result/pageno"), 2);

    // With the confirmation bypassed no question is asked.
    questions.clear();
    game->config->CreateLong("control/bypass_conf_load")->Set(1);
    ref_ptr<IQCDBNode> again = PlainHistory(5);
    Run(again.Get(), [&](int frame) {
        if (frame == 50) screen->PostEvent("load", 4);
    });
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(ReadTreeLong(again.Get(), "result/pageno"), 4);
}

TEST_F(BacklogFlowTest, ScreenReplayShowsEachPageWhosePlanesDifferAndHidesTheGamesStands) {
    game->config->CreateString("control/screen_replay")->Set("enable");
    QLibStandMng* stands = director->GetStandMng();
    // The picture numbers are 7, 1, 1, 3 for pages 0 to 3. Opening on page 1 records 1, going up
    // to page 2 records nothing as the picture is the same, page 3 records 3, and going back down
    // to page 2 records 1. Closing adds the game's 99. The 7 must not appear, as page 0 is not
    // visited.
    std::vector<PageFacts> pages = {
        {"", "t0", "", "", 7}, {"", "t1", "", "", 1}, {"", "t2", "", "", 1}, {"", "t3", "", "", 3}};
    ref_ptr<IQCDBNode> history = gametest::backlogtest::HistoryTree(pages, {0, 1, 2});
    bool hidden = false;
    int32_t runMode = -1;
    // Single mode starts at page 1; then 2 (same picture), 3, back to 2.
    Run(history.Get(), [&](int frame) {
        // Looks only at a stand manager other than the game's own and keeps the last mode seen, so
        // -1 after the run would mean that none was ever put in place.
        if (director->GetStandMng() != stands && director->GetStandMng()) runMode = director->GetStandMng()->GetMode();
        // Stays true once set; one frame between 41 and 199 with another stand manager is enough.
        // The window ends at 200, where the script cancels.
        hidden |= frame > 40 && frame < 200 && director->GetStandMng() != stands;
        if (frame == 60 || frame == 100) Hit(Key::Up);
        if (frame == 140) Hit(Key::Down);
        if (frame == 200) Hit(Key::Cancel);
    });
    EXPECT_EQ(director->updated, (std::vector<int32_t>{1, 3, 1, 99}));
    EXPECT_EQ(runMode, QLibStandMng::kHistory);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(director->GetStandMng(), stands);
}

TEST_F(BacklogFlowTest, HideUntilAnyInputDropsWhatWasRaisedMeanwhile) {
    ref_ptr<IQCDBNode> history = PlainHistory(3);
    ref_ptr<QLibSpriteBg> background;
    int hiddenFrames = 0;
    int32_t indexAfter = -1;
    Run(history.Get(), [&](int frame) {
        if (frame == 50) Hit(Key::Hide);
        // True on each frame the backlog is hidden. The load posted on every one of them must
        // neither end the hide nor raise a question later; the Up key on the 30th hidden frame is
        // what ends it.
        if (Long(game->system.Get(), "avg/window_hide/state") == 1) {
            ++hiddenFrames;
            EXPECT_FALSE(screen->GetTextWindow()->IsVisible());
            EXPECT_EQ(Local("system/history/input/hide"), 1);
            screen->PostEvent("load", 2);  // dropped when the backlog shows again
            if (hiddenFrames == 30) Hit(Key::Up);
        }
        if (frame == 150) {
            // Read before Cancel is pressed, while the screen is still open: page 1 at the start,
            // 2 after the Up.
            indexAfter = screen->GetCurrentIndex();
            EXPECT_TRUE(screen->GetTextWindow()->IsVisible());
            Hit(Key::Cancel);
        }
    });
    EXPECT_GE(hiddenFrames, 30);
    EXPECT_EQ(indexAfter, 2);  // the press that ended the hide also paged
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(Result(history.Get()), "none");
    EXPECT_EQ(Local("system/history/input/hide"), 0);
    EXPECT_EQ(Long(game->system.Get(), "avg/window_hide/state"), 0);

    // The menu bar's hide item clears the request: the backlog shows again.
    ref_ptr<IQCDBNode> again = PlainHistory(3);
    int shownAt = 0;
    Run(again.Get(), [&](int frame) {
        // Asks for the hide through the player's local tree, without the Hide key.
        if (frame == 50) game->local->CreateLong("system/history/input/hide")->Set(1);
        if (frame == 90 && Long(game->system.Get(), "avg/window_hide/state") == 1)
            game->local->CreateLong("system/history/input/hide")->Set(0);
        // Keeps the first frame after 90 on which the state is back to 0. The bounds below accept
        // frames 91 to 94, so the backlog has to return within a few frames of the request being
        // cleared.
        if (!shownAt && frame > 90 && Long(game->system.Get(), "avg/window_hide/state") == 0) shownAt = frame;
        if (frame == 200) Hit(Key::Cancel);
    });
    EXPECT_GT(shownAt, 90);
    EXPECT_LT(shownAt, 95);
}

TEST_F(BacklogFlowTest, AQuitWhileOpenUnwindsAndRestoresTheGamesState) {
    ref_ptr<IQCDBNode> history = PlainHistory(3);
    QLibStandMng* stands = director->GetStandMng();
    director->GetAvgTextWindow()->SetVisible(true);
    int frame = 0;
    // Not through Run, which expects a normal return: the exception is thrown inside a frame and
    // passes through ShowHistory, so the game's state has to be put back while the stack unwinds.
    onFrame = [&] {
        if (++frame == 60) throw QLibAppQuitException();
    };
    EXPECT_THROW(director->ShowHistory(history.Get(), 0), QLibAppQuitException);
    onFrame = nullptr;
    EXPECT_EQ(Local("system/history/active"), 0);
    EXPECT_EQ(director->GetStandMng(), stands);
    EXPECT_TRUE(director->GetAvgTextWindow()->IsVisible());
    EXPECT_EQ(director->GetHistoryJob(), nullptr);
    Frame();  // the close takes effect with the next frame
    EXPECT_FALSE(screen->IsAttached());
}

TEST_F(BacklogFlowTest, TheHookAsksTheRunningPlayerForTheBacklogOnce) {
    game::InstallBacklogScreen(services);
    game::OpenBacklog(services);
    game->DispatchRequest();
    EXPECT_EQ(game->historyShown, 1);
    game->local->CreateLong("system/history/active")->Set(1);
    game::OpenBacklog(services);  // already open: nothing is asked for
    // Dispatched again so that a request made by mistake would show in the count.
    game->DispatchRequest();
    EXPECT_EQ(game->historyShown, 1);
}

// The real scenario player: pages with their snapshots, the backlog shown through its
// director, and the answer "load" becoming the pending load the run leaves for.
TEST_F(BacklogFlowTest, ResumeBecomesTheScenarioPlayersPendingLoad) {
    qlibtest::TempFolder folder;
    std::filesystem::create_directories(folder.Root() + "/scenario");
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    system->CreateString("folder/scenario")->Set((folder.Root() + "/scenario").c_str());
    ref_ptr<QLibScenario> sp = MakeRef<QLibScenario>();
    ASSERT_EQ(sp->Open(system.Get(), false), QLIB_S_OK);
    ASSERT_EQ(sp->NewGame(nullptr), QLIB_S_OK);
    sp->SetHistoryLimits(0, 0);
    // Pages are added oldest first while the history counts from the newest, so "p3" is page 0 and
    // "p2" is page 1. Each has a checkpoint taken before it under a uid of its own.
    for (int i = 0; i < 4; ++i) {
        sp->GetLocalCDB()->CreateString("game/save/uid")->Set(("UID" + std::to_string(i)).c_str());
        sp->Checkpoint("");
        ref_ptr<IQCDBNode> page = CreateCDBNode();
        page->CreateString("text/text")->Set(("p" + std::to_string(i)).c_str());
        sp->AddHistoryPage(page.Get(), true);
    }
    // The fixture started the director on the fake player; that run has to end before it can start
    // on the real one.
    director->End();
    ASSERT_EQ(director->Start(sp.Get()), QLIB_S_OK);
    sp->SetDirector(director.Get());
    SetScenarioPlayer(sp.Get());
    onFrame = [&] {
        // Waits until the window shows a text, and posts only while no event is queued, so that a
        // request still waiting is not doubled.
        if (screen && screen->IsAttached() && screen->GetEventCount() == 0 &&
            !screen->GetTextWindow()->GetLastText().empty())
            if (screen->GetTextWindow()->GetLastText() == "p2") screen->PostEvent("load", screen->GetCurrentIndex());
    };
    // Single mode opens on page 1 ("p2"); its resume loads snapshot 0.
    EXPECT_EQ(director->OnHistory("history", nullptr, sp.Get()), QLIB_SC_SEQ_EXIT);
    onFrame = nullptr;
    EXPECT_EQ(questions.size(), 1u);
    ASSERT_TRUE(sp->HasPendingLoad());
    EXPECT_EQ(ReadTreeLong(sp->GetLocalCDB(), "system/history/active"), 0);
    sp->ClearPendingLoad();
    // The director lets go of the scenario player before that player is closed. The fake one is
    // then registered and started again, because TearDown ends the director and expects the
    // fixture's own player.
    director->End();
    sp->SetDirector(nullptr);
    sp->Close();
    SetScenarioPlayer(game.Get());
    director->Start(game.Get());
}

}  // namespace
