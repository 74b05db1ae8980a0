// The in-game system menu: its commands, where it opens, and what each choice posts.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_folder.h"
#include "core/exception.h"
#include "fake_services.h"
#include "game/abort_save.h"
#include "game/common_menu.h"
#include "game/common_yes_no.h"
#include "game/save_files.h"
#include "game/system_menu.h"
#include "story_fixture.h"

namespace {

using gametest::StoryWindowTest;
using Requests = std::vector<std::pair<std::string, std::string>>;

// The stub player with the replay variable and a count of abort saves.
class MenuPlayer : public qlibtest::StubScPlayer {
public:
    // A null name is looked up as the empty string. count() does not insert, so asking whether a
    // variable is defined never defines it.
    bool IsVariableDefined(const char* name) override { return variables.count(name ? name : "") != 0; }
    // operator[] adds a missing name with the value 0, so once a name has been read here
    // IsVariableDefined reports it as defined.
    int32_t GetVariable(const char* name) override { return variables[name ? name : ""]; }
    // The call is counted before the result is returned, so an attempt that fails through
    // abortResult counts as well.
    HRESULT SaveAbortData() override {
        ++abortSaves;
        return abortResult;
    }
    std::map<std::string, int32_t> variables;
    int abortSaves = 0;
    HRESULT abortResult = QLIB_S_OK;
};

// Drives the menu from inside its own call: Run installs an onFrame callback, and ShowSystemMenu
// runs the frames in which that callback picks a command and answers the question. Tests then
// compare what the player recorded in requests and abortSaves with the rows and position that Run
// stored.
class SystemMenuTest : public StoryWindowTest {
protected:
    void SetUp() override {
        StoryWindowTest::SetUp();
        AddPicture("pic/parts/common/cmn_window.png", gametest::CommonWindowPicture().Build());
        AddPicture("pic/parts/common/cmn_select.png", gametest::PartsPicture(50, 20)
                                                          .Layer("%text", RECT{5, 2, 45, 18})
                                                          .Layer("%zoom", RECT{10, 5, 40, 15})
                                                          .Build());
        AddPicture("pic/parts/common/cmn_window_yesno.png", gametest::CommonWindowPicture()
                                                                .Layer("%yes", RECT{10, 40, 30, 55})
                                                                .Layer("%no", RECT{70, 40, 90, 55})
                                                                .Build());
        AddPicture("pic/parts/common/cmn_buttons.png", gametest::CommonButtonsPicture());
        // Takes the place of the stub player the base class has just registered, so requests must
        // be read from game and not from the inherited player.
        game.Reset(new MenuPlayer);
        SetScenarioPlayer(game.Get());
    }
    void TearDown() override {
        // Cleared before the base class runs its closing frame: a test that left Run by an
        // exception would otherwise leave a callback referring to locals that no longer exist.
        onFrame = nullptr;
        SetScenarioPlayer(nullptr);
        game.Release();
        StoryWindowTest::TearDown();
    }
    template <class T>
    T* Find() {
        // Returns the first job of the type, or null when there is none. No reference is added, so
        // the pointer is fetched anew on each frame instead of being kept.
        for (const auto& e : root->GetAllJobs())
            if (auto* job = dynamic_cast<T*>(e.job)) return job;
        return nullptr;
    }
    // Runs the menu; once it has opened, picks the command (-1: cancels it) and, when a
    // question comes, answers it. Records the menu's rows and position.
    void Run(bool fixed, int32_t command, bool answer = false, game::GameServices* services = nullptr) {
        // The callback runs on many frames; these two flags make it pick once and answer once per
        // run.
        bool picked = false, answered = false;
        rows.clear();
        onFrame = [&] {
            AvgCommonMenu* menu = Find<AvgCommonMenu>();
            if (menu && !picked && menu->GetEffectName().empty()) {
                picked = true;
                for (const CommonMenuItem& item : menu->GetItems()) rows.emplace_back(item.id, item.text);
                menu->GetPosition(&menuX, &menuY);
                menu->GetSize(&menuW, &menuH);
                if (command == -1)
                    Press(QLIB_INPUT_CANCEL);
                else
                    menu->SetSelectedId(command);
            }
            if (AvgCommonYesNo* box = Find<AvgCommonYesNo>(); box && !answered) {
                // Run only ever sets this flag and never clears it, so a test that runs the menu
                // twice must reset it in between.
                asked = true;
                answered = true;
                box->SetChoice(answer);
            }
        };
        ShowSystemMenu(fixed, services);
        onFrame = nullptr;
        EXPECT_TRUE(picked);
        Frame();
        EXPECT_EQ(Find<AvgCommonMenu>(), nullptr);  // closed when done
    }

    ref_ptr<MenuPlayer> game;
    std::vector<std::pair<int32_t, std::string>> rows;
    int32_t menuX = 0, menuY = 0, menuW = 0, menuH = 0;
    bool asked = false;
};

TEST_F(SystemMenuTest, CommandsInOrderAtTheLowerRightCorner) {
    Run(true, SystemMenuCommand::Close);
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {0, "ゲーム中断"}, {3, "ウィンドウ消去"}, {4, "スキップ開始"}, {6, "セーブ"},
        {7, "ロード"},     {1, "設定"},           {5, "ゲーム終了"},   {99, "閉じる"}};
    EXPECT_EQ(rows, expected);
    EXPECT_GT(menuW, 0);
    // The fixed placement keeps a margin of 10 pixels to the right and lower edges: on a screen
    // 640 wide, a menu 200 wide would open at x = 430.
    EXPECT_EQ(menuX, kScreenW - menuW - 10);
    EXPECT_EQ(menuY, kScreenH - menuH - 10);
    EXPECT_TRUE(game->requests.empty());
}

TEST_F(SystemMenuTest, FreePlacementOpensAtThePointerInsideTheScreen) {
    // The pointer as the input's last poll saw it.
    input->pos = POINT{30, 40};
    Run(false, SystemMenuCommand::Close);
    EXPECT_EQ(menuX, 30);
    EXPECT_EQ(menuY, 40);
    // Only 5 pixels are left to the right of and below the pointer, too few for the menu, so it is
    // moved back until it lies flush with both edges, without the margin of the fixed placement.
    input->pos = POINT{kScreenW - 5, kScreenH - 5};
    Run(false, -1);
    EXPECT_EQ(menuX, kScreenW - menuW);
    EXPECT_EQ(menuY, kScreenH - menuH);
    EXPECT_TRUE(game->requests.empty());  // cancelled
}

TEST_F(SystemMenuTest, EachCommandPostsItsRequest) {
    const std::pair<int32_t, std::pair<std::string, std::string>> cases[] = {
        {SystemMenuCommand::Config, {"config", ""}},
        {SystemMenuCommand::HideWindow, {"win_hide", ""}},
        {SystemMenuCommand::Skip, {"skip_to_menu", "start"}},
        {SystemMenuCommand::Save, {"save", ""}},
        {SystemMenuCommand::Load, {"load", ""}},
    };
    for (const auto& [command, request] : cases) {
        // The player keeps its requests across runs. Emptying them lets the comparison with a
        // one-element list also catch a second, unwanted request.
        game->requests.clear();
        Run(true, command);
        EXPECT_EQ(game->requests, Requests{request}) << command;
    }
    EXPECT_EQ(game->abortSaves, 0);
}

TEST_F(SystemMenuTest, AbortAsksThenSavesTheGameAndReturns) {
    Run(true, SystemMenuCommand::Abort, false);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(game->requests.empty());  // "no" leaves the game untouched
    EXPECT_EQ(game->abortSaves, 0);

    asked = false;
    Run(true, SystemMenuCommand::Abort, true);
    EXPECT_TRUE(asked);
    EXPECT_EQ(game->requests, (Requests{{"return", ""}}));
    EXPECT_EQ(game->abortSaves, 1);

    // Asking can be turned off.
    game->config->CreateLong("control/bypass_conf_abort")->Set(1);
    game->requests.clear();
    asked = false;
    // The answer defaults to "no", so a question that still appeared would also keep the "return"
    // request from being posted.
    Run(true, SystemMenuCommand::Abort);
    EXPECT_FALSE(asked);
    EXPECT_EQ(game->requests, (Requests{{"return", ""}}));
    // The count runs on through the test: one save from the confirmed abort above and one from
    // this run.
    EXPECT_EQ(game->abortSaves, 2);
}

// An interrupted game that cannot be saved is told with its cause and its folder; the
// game is left without it only when the player says so ("no", the default, stays).
TEST_F(SystemMenuTest, AnAbortSaveThatFailsIsToldAndTheGameIsLeftOnlyWhenThePlayerSaysSo) {
    qlibtest::TempFolder user;
    gametest::FakeServices services;
    services.folder = user.Root() + "/";
    std::vector<int32_t> focus;
    // The original function is copied before it is replaced, so the wrapper can note the default
    // focus and still pass the question on to the fake, which records it and gives the prepared
    // answer.
    const auto ask = services.askYesNo;
    services.askYesNo = [&](const char* question, int32_t defaultFocus) {
        focus.push_back(defaultFocus);
        return ask(question, defaultFocus);
    };
    game->abortResult = QLIB_E_FAIL;
    const std::string told = std::string(game::kAbortSaveFailed) + "\nセーブデータのフォルダがありません。\n" +
                             game::ShownPath(user.Root() + "/AUTOSAVE");
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "leave" : "stay");
        services.asked.clear();
        services.messages.clear();
        focus.clear();
        game->requests.clear();
        // The first answer confirms the abort, the second decides whether to leave although the
        // save failed. The false given to Run would only reach an AvgCommonYesNo box.
        services.answers = {true, leave};
        Run(true, SystemMenuCommand::Abort, false, &services);
        EXPECT_EQ(services.asked,
                  (std::vector<std::string>{"現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？",
                                            game::kLeaveUnsavedForTitle}));
        EXPECT_EQ(focus, (std::vector<int32_t>{0, 0}));
        EXPECT_EQ(services.messages, std::vector<std::string>{told});
        EXPECT_EQ(game->requests, (leave ? Requests{{"return", ""}} : Requests{}));
    }
    // Each of the two passes tried to save once, and failed attempts count too.
    EXPECT_EQ(game->abortSaves, 2);
}

// Both replay values (1 and 2): the abort save holding the real game is never written.
TEST_F(SystemMenuTest, SceneReplayOffersNoSaveOrLoadAndWritesNoAbortSave) {
    for (const int32_t memory : {1, 2}) {
        // Storing the value also makes IsVariableDefined true for this name.
        game->variables["%memory%"] = memory;
        game->requests.clear();
        asked = false;
        rows.clear();
        Run(true, SystemMenuCommand::Abort, true);
        // Must stop the test when it fails, since the next line reads the first row.
        ASSERT_FALSE(rows.empty()) << memory;
        EXPECT_EQ(rows[0].second, "シーン再生中断") << memory;
        for (const auto& row : rows) {
            EXPECT_NE(row.first, SystemMenuCommand::Save) << memory;
            EXPECT_NE(row.first, SystemMenuCommand::Load) << memory;
        }
        EXPECT_TRUE(asked) << memory;
        EXPECT_EQ(game->requests, (Requests{{"return", ""}})) << memory;
        EXPECT_EQ(game->abortSaves, 0) << memory;
    }
}

TEST_F(SystemMenuTest, QuitWithoutAWindowEndsTheProgram) {
    // The exception passes through Run, so the checks after ShowSystemMenu and the reset of
    // onFrame there are skipped; the reset is made up for below.
    EXPECT_THROW(Run(true, SystemMenuCommand::Quit), QLibAppQuitException);
    onFrame = nullptr;
    EXPECT_TRUE(app->IsQuitRequested());
    EXPECT_TRUE(game->requests.empty());
}

}  // namespace
