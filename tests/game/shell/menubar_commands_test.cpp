// The commands of the game's menu bar on a fake game: the requests they post, the keys
// they write, the dialogs and services they call.
#include <deque>

#include "core/callback.h"
#include "game/abort_save.h"
#include "game/game_services.h"
#include "game/save_files.h"
#include "game/shell/app_class.h"
#include "game/shell/menubar.h"
#include "menubar_fixture.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"

namespace {

using namespace menubartest;
using namespace menubar;

// Calls the AVGMenubar commands directly on the fixture's window, trees and fake game. Their
// effects are read back from game->requests, the trees, and the pages and closes recorded here.
class MenubarCommandsTest : public MenubarFixture {
protected:
    void SetUp() override {
        MenubarFixture::SetUp();
        // The fixture has to be set up first: the bar, the services and the window used below come
        // from it.
        bar = Install();
        services.configDialog = [this](const std::string& page) { pages.push_back(page); };
        closeHook = MakeFunctionCallback<LRESULT(HWND, uint32_t, WPARAM, LPARAM, QLibWindowCallbackInfo&)>(
            [this](HWND, uint32_t message, WPARAM, LPARAM, QLibWindowCallbackInfo& info) -> LRESULT {
                // Only WM_CLOSE is counted and marked as handled; other messages pass with
                // info.handled untouched, so commands sent through the window still reach the bar.
                if (message != WM_CLOSE) return 0;
                ++closes;
                info.handled = true;
                return 0;
            });
        window->AddHook(closeHook.Get());
    }
    void TearDown() override {
        // Taken off before the fixture is torn down, while the window is still there. The hook
        // writes to this object, so it must not stay attached.
        window->RemoveHook(closeHook.Get());
        MenubarFixture::TearDown();
    }
    std::string SystemString(const char* path) { return ReadTreeString(System(), path); }

    AVGMenubar* bar = nullptr;
    std::vector<std::string> pages;
    // Kept as a member because the same pointer that was given to AddHook is needed again for
    // RemoveHook.
    ref_ptr<QLibWindowHook> closeHook;
    int closes = 0;
};

// On the title screen a command goes to the title through the system tree; in a game it
// becomes a request to the game.
TEST_F(MenubarCommandsTest, NewGameAndLoadScreenGoToTheTitleOrAskTheGame) {
    struct Case {
        const char* name;
        void (AVGMenubar::*command)(unsigned long, IQCDBNode*);
        const char* titleCommand;
        Requests requests;
    };
    const Case cases[] = {
        {"new game", &AVGMenubar::OnNewGame, "newgame", {{"return", "newgame"}}},
        {"load screen", &AVGMenubar::OnLoadScreen, "load", {{"load", ""}}},
    };
    // Through a local pointer, as below: a member as the object of a member-function-
    // pointer call stops g++'s undefined-behaviour checks.
    AVGMenubar* const menubar = bar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->requests.clear();
        // "titlescreen/exec" decides the way: at 1 the command's name is written for the title and
        // no request may be posted.
        SetLong(System(), "titlescreen/exec", 1);
        System()->CreateString("titlescreen/commandname")->Set("");
        (menubar->*c.command)(0, nullptr);
        EXPECT_EQ(SystemString("titlescreen/commandname"), c.titleCommand);
        EXPECT_TRUE(game->requests.empty());
        SetLong(System(), "titlescreen/exec", 0);
        // Emptied again so that the last check can tell that the command in a game left the
        // title's key alone.
        System()->CreateString("titlescreen/commandname")->Set("");
        (menubar->*c.command)(0, nullptr);
        EXPECT_EQ(game->requests, c.requests);
        EXPECT_EQ(SystemString("titlescreen/commandname"), "");
    }
}

// The order is question, abort save, request. A non-zero bypass skips the question and a non-zero
// %memory% skips the save, each on its own: "replay, bypassed" does neither and still returns.
// After "no" nothing is saved or posted.
TEST_F(MenubarCommandsTest, SuspendAsksWritesTheAbortSaveAndReturns) {
    struct Case {
        const char* name;
        int32_t bypass, memory;
        bool answer;
        const char* question;  // null: none asked
        // Saves expected in this one case; the fake's counter is set back to 0 before each.
        int abortSaves;
        Requests requests;
    };
    const char* kGameQuestion = "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？";
    const char* kReplayQuestion = "回想を終了します。\nよろしいですか？";
    const Case cases[] = {
        {"game, yes", 0, 0, true, kGameQuestion, 1, {{"return", "abort"}}},
        {"game, no", 0, 0, false, kGameQuestion, 0, {}},
        {"game, bypassed", 1, 0, false, nullptr, 1, {{"return", "abort"}}},
        {"replay", 0, 1, true, kReplayQuestion, 0, {{"return", "abort"}}},
        // Any replay value keeps the suspended game as it was.
        {"replay of another kind", 0, 2, true, kReplayQuestion, 0, {{"return", "abort"}}},
        {"replay, bypassed", 5, 1, false, nullptr, 0, {{"return", "abort"}}},
    };
    for (const Case& c : cases) {
        game->requests.clear();
        game->abortSaves = 0;
        questions.clear();
        SetLong(Config(), "control/bypass_conf_abort", c.bypass);
        game->variables["%memory%"] = c.memory;
        // In the bypassed rows this is false, so a request there shows that the answer was not
        // used.
        answer = c.answer;
        bar->OnSuspendGame(0, nullptr);
        EXPECT_EQ(questions, c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{}) << c.name;
        EXPECT_EQ(game->abortSaves, c.abortSaves) << c.name;
        EXPECT_EQ(game->requests, c.requests) << c.name;
    }
}

// An interrupted game that cannot be saved is told, with its cause and its folder, and
// the game is left without it only when the player says so ("no", the default, stays).
TEST_F(MenubarCommandsTest, SuspendThatCannotSaveTellsWhyAndLeavesOnlyWhenTheUserSaysSo) {
    const char* kGameQuestion = "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？";
    const char* kLeaveQuestion = "中断したゲームをセーブせずにタイトル画面へ戻ります。\nよろしいですか？";
    game->abortResult = QLIB_E_FAIL;
    std::deque<bool> answers;
    std::vector<int32_t> focus;
    services.askYesNo = [&](const char* question, int32_t defaultFocus) {
        questions.push_back(question);
        focus.push_back(defaultFocus);
        // Each question takes one answer from the front. The queue must hold as many answers as
        // there are questions, since front() on an empty deque is undefined.
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    };
    // The user folder has no "AUTOSAVE": the box says so and names where it should be.
    const std::string told = std::string(game::kAbortSaveFailed) + "\nセーブデータのフォルダがありません。\n" +
                             game::ShownPath(folder.Root() + "/AUTOSAVE");
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "leave" : "stay");
        game->requests.clear();
        questions.clear();
        focus.clear();
        services.messages.clear();
        // The first answer agrees to suspend, which leads to the failing save; the second decides
        // whether to leave without it.
        answers = {true, leave};
        bar->OnSuspendGame(0, nullptr);
        EXPECT_EQ(questions, (std::vector<std::string>{kGameQuestion, kLeaveQuestion}));
        EXPECT_EQ(focus, (std::vector<int32_t>{0, 0}));  // "no" has the focus: staying is the default
        EXPECT_EQ(services.messages, std::vector<std::string>{told});
        EXPECT_EQ(game->requests, (leave ? Requests{{"return", "abort"}} : Requests{}));
    }
    // Asked also when the question before it is bypassed.
    SetLong(Config(), "control/bypass_conf_abort", 1);
    questions.clear();
    // One answer is enough here: the bypass drops the first question but not the one about leaving
    // without a save.
    answers = {false};
    game->requests.clear();
    bar->OnSuspendGame(0, nullptr);
    EXPECT_EQ(questions, std::vector<std::string>{kLeaveQuestion});
    EXPECT_TRUE(game->requests.empty());
    // The fake counts attempts, failed ones too: two from the loop and one from the bypassed call.
    EXPECT_EQ(game->abortSaves, 3);
}

// The requests are compared as one list, so their order counts, and a call that posts nothing
// shows up as a gap.
TEST_F(MenubarCommandsTest, RequestsOfThePlainCommands) {
    bar->OnAutoPlay(0, nullptr);
    bar->OnSkipToMenu(0, nullptr);
    // The same command starts or stops the skip depending on this key: unset it posts "start", at
    // 1 it posts "stop".
    SetLong(System(), "avg/skip_to_menu/state", 1);
    bar->OnSkipToMenu(0, nullptr);
    bar->OnTextLog(0, nullptr);
    SetLong(Local(), "system/history/active", 1);
    bar->OnTextLog(0, nullptr);  // the backlog is open already
    bar->OnSaveScreen(0, nullptr);
    bar->OnLoadScreen(0, nullptr);
    bar->OnQuickSaveSlot(10, nullptr);
    // The backlog has to be closed first, because with it open OnHideTextWindow flips a key and
    // posts no request.
    SetLong(Local(), "system/history/active", 0);
    bar->OnHideTextWindow(0, nullptr);
    EXPECT_EQ(game->requests, (Requests{{"autoplay", ""},
                                        {"skip_to_menu", "start"},
                                        {"skip_to_menu", "stop"},
                                        {"history", ""},
                                        {"save", ""},
                                        {"load", ""},
                                        {"qsave", "10"},
                                        {"win_hide", ""}}));
    bar->OnScreenCapture(0, nullptr);
    EXPECT_EQ(game->screenshots, 1);
    // Exit goes through the window as WM_CLOSE, where closeHook counts it, and not through a
    // request to the game.
    bar->OnExit(0, nullptr);
    EXPECT_EQ(closes, 1);

    // Without a player nothing is posted and nothing breaks.
    game->requests.clear();
    // Only the link to the game is cut. The fake itself lives on, so its empty request list and
    // unchanged screenshot count can still be checked.
    SetScenarioPlayer(nullptr);
    // The call goes through a local pointer: g++'s undefined-behaviour checks, given a
    // member (this->bar) as the object of a member-function-pointer call, check the
    // fixture's type at the address of the function instead and stop the test.
    AVGMenubar* const menubar = bar;
    for (auto command :
         {&AVGMenubar::OnNewGame, &AVGMenubar::OnSuspendGame, &AVGMenubar::OnAutoPlay, &AVGMenubar::OnSkipToMenu,
          &AVGMenubar::OnTextLog, &AVGMenubar::OnScreenCapture, &AVGMenubar::OnSaveScreen, &AVGMenubar::OnLoadScreen,
          &AVGMenubar::OnMute, &AVGMenubar::OnHideTextWindow, &AVGMenubar::OnQuickLoadSlot, &AVGMenubar::OnLoadSpecial})
        (menubar->*command)(1, nullptr);
    EXPECT_TRUE(game->requests.empty());
    EXPECT_EQ(game->screenshots, 1);
}

// The key is a switch between zero and one: 0 becomes 1, and any other value becomes 0, as the 3
// below shows. A bitwise flip or 1 - x would get that case wrong.
TEST_F(MenubarCommandsTest, HideTextWindowWhileTheBacklogIsOpenFlipsItsKey) {
    SetLong(Local(), "system/history/active", 1);
    bar->OnHideTextWindow(0, nullptr);
    EXPECT_EQ(ReadTreeLong(Local(), "system/history/input/hide"), 1);
    bar->OnHideTextWindow(0, nullptr);
    EXPECT_EQ(ReadTreeLong(Local(), "system/history/input/hide"), 0);
    SetLong(Local(), "system/history/input/hide", 3);
    bar->OnHideTextWindow(0, nullptr);
    EXPECT_EQ(ReadTreeLong(Local(), "system/history/input/hide"), 0);
    EXPECT_TRUE(game->requests.empty());
}

// The state given to SetState picks the way. In the two idle states the dialog service is called
// with a page name, where the empty name belongs to OnSettings; in a game or a replay the same
// three commands post "config", "saveconfig" and "volume".
TEST_F(MenubarCommandsTest, ConfigurationOpensInPlaceOutsideAGameAndByRequestInOne) {
    struct Case {
        int32_t state;
        std::vector<std::string> pages;
        Requests requests;
    };
    const Case cases[] = {
        {kIdle, {"", "system", "sound"}, {}},
        {kIdleBusy, {"", "system", "sound"}, {}},
        {kGame, {}, {{"config", ""}, {"saveconfig", ""}, {"volume", ""}}},
        {kReplay, {}, {{"config", ""}, {"saveconfig", ""}, {"volume", ""}}},
    };
    for (const Case& c : cases) {
        pages.clear();
        game->requests.clear();
        bar->SetState(c.state);
        bar->OnSettings(0, nullptr);
        bar->OnSaveSettings(0, nullptr);
        bar->OnVolume(0, nullptr);
        EXPECT_EQ(pages, c.pages) << c.state;
        EXPECT_EQ(game->requests, c.requests) << c.state;
    }
}

// On the title the parameter is "q", the slot in two digits, then the file's path. The padding
// keeps the prefix at three characters for slot 3 ("q03") and slot 10 ("q10") alike, the length
// that the main flow drops from a "loadfile" parameter. In a game only the bare slot number is
// posted.
TEST_F(MenubarCommandsTest, QuickLoadOnTheTitleHandsItTheFile) {
    SetLong(System(), "titlescreen/exec", 1);
    bar->OnQuickLoadSlot(3, nullptr);
    EXPECT_EQ(SystemString("titlescreen/commandname"), "loadfile");
    EXPECT_EQ(SystemString("titlescreen/commandparam"), "q03" + folder.Root() + "/QUICKSAVE\\qsave03.sav");
    bar->OnQuickLoadSlot(10, nullptr);
    EXPECT_EQ(SystemString("titlescreen/commandparam"), "q10" + folder.Root() + "/QUICKSAVE\\qsave10.sav");
    EXPECT_TRUE(game->requests.empty());
    SetLong(System(), "titlescreen/exec", 0);
    bar->OnQuickLoadSlot(3, nullptr);
    EXPECT_EQ(game->requests, (Requests{{"qload", "3"}}));
}

TEST_F(MenubarCommandsTest, SuspendedGameAndLastAutomaticSave) {
    SetLong(System(), "titlescreen/exec", 1);
    bar->OnLoadSpecial(kSuspendedSave, nullptr);
    EXPECT_EQ(SystemString("titlescreen/commandname"), "continue");
    SetLong(System(), "titlescreen/exec", 0);
    bar->OnLoadSpecial(kSuspendedSave, nullptr);
    // No last automatic save: nothing to load.
    bar->OnLoadSpecial(kLastAutoSave, nullptr);
    // The last automatic save is found by two ids: the game's and the save's. Both keys must agree
    // with the listed save, here "G" and "S"; before they were set, the same command posted
    // nothing.
    Local()->CreateString("game/uid")->Set("G");
    Local()->CreateString("game/lastautosave/save_uid")->Set("S");
    game->AddAutoSave("autosave", "/u/AUTOSAVE/auto.sav", 5, "G", "S");
    bar->OnLoadSpecial(kLastAutoSave, nullptr);
    // A number that stands for neither special save is ignored, so the list below holds only two
    // requests. The "a00" in the second is again a prefix of three characters before the path.
    bar->OnLoadSpecial(3, nullptr);
    EXPECT_EQ(game->requests, (Requests{{"loadabort", ""}, {"loadfile", "a00/u/AUTOSAVE/auto.sav"}}));
}

TEST_F(MenubarCommandsTest, ScreenModeSwitchesOnlyToTheOtherMode) {
    int32_t w = 0, h = 0, bits = 0;
    uint8_t full = 0;
    // Asking for the current mode must not set it again. The 32 bits below show this, as a real
    // switch to a window, at the end of this test, leaves 0.
    bar->OnScreenMode(0, nullptr);  // already windowed
    display->GetMode(&w, &h, &bits, &full);
    EXPECT_EQ(full, 0);
    EXPECT_EQ(bits, 32);
    bar->OnScreenMode(1, nullptr);
    display->GetMode(&w, &h, &bits, &full);
    EXPECT_EQ(full, 1);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    bar->OnScreenMode(1, nullptr);  // already full screen
    display->GetMode(&w, &h, &bits, &full);
    EXPECT_EQ(full, 1);
    // Back to a window: the bar comes off first.
    ASSERT_NE(menus.menus[native], nullptr);
    // The bar was checked to be on the window just before, so the null menu afterwards comes from
    // this switch.
    bar->OnScreenMode(0, nullptr);
    display->GetMode(&w, &h, &bits, &full);
    EXPECT_EQ(full, 0);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(menus.menus[native], nullptr);
}

TEST_F(MenubarCommandsTest, MuteTogglesAndTheCheckFollows) {
    // Looks the item up and reads its status anew on each call, so it shows whether OnMute itself
    // brought the check mark up to date.
    auto checked = [&] { return (bar->GetItemStatus(bar->FindItem(nullptr, kMute)) & QLIB_MENU_CHECKED) != 0; };
    bar->OnMute(0, nullptr);
    EXPECT_EQ(ReadTreeLong(Config(), "sound/mute"), 1);
    EXPECT_TRUE(checked());
    bar->OnMute(0, nullptr);
    EXPECT_EQ(ReadTreeLong(Config(), "sound/mute"), 0);
    EXPECT_FALSE(checked());
    // Any non-zero value counts as muted, so 2 goes to 0 and not to 1.
    SetLong(Config(), "sound/mute", 2);
    bar->OnMute(0, nullptr);
    EXPECT_EQ(ReadTreeLong(Config(), "sound/mute"), 0);
}

TEST_F(MenubarCommandsTest, VersionBoxNamesTheProductAndTheProgramsVersion) {
    // Must exist before the command runs, so that the box is recorded and can be read back.
    platform::MessageBoxCapture boxes;
    bar->OnVersionInfo(0, nullptr);
    const auto shown = boxes.Boxes();
    // Stops the test here if there is no box, since shown[0] is read next.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, std::string(kAppProduct) + " について");
    // The version comes from the build's own macro, so a new version number needs no change here.
    EXPECT_EQ(shown[0].text,
              std::string(kAppProduct) + "\nバージョン " + QLIB_PROJECT_VERSION + "\n\n" + kAppCopyrightLine);
    EXPECT_EQ(shown[0].owner, static_cast<void*>(window->GetHWND()));
}

TEST_F(MenubarCommandsTest, MenuCommandsReachTheirItems) {
    // The window's command message runs the item's command.
    IQCDBNode* item = bar->FindItem(nullptr, kSaveScreen);
    ASSERT_NE(item, nullptr);
    // The number in the message is read from the item's "callback_handle", so the test does not
    // depend on the order in which handles were given out. The other tests call the methods
    // directly; this one covers the way from the window to the item.
    window->Dispatch(WM_COMMAND, WPARAM(ItemLong(item, "callback_handle")), 0);
    EXPECT_EQ(game->requests, (Requests{{"save", ""}}));
}

}  // namespace
