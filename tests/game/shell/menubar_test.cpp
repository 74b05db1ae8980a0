// The game's menu bar: its items, the key names beside them, the states the manager
// follows, and which items are enabled and checked in each state.
#include "game/shell/menubar.h"

#include <set>

#include "menubar_fixture.h"

namespace {

using namespace menubartest;
using namespace menubar;

// Checks the bar at three points: the item tree, the menu that BuildMenu makes from it, and the
// menu the window hands to the fake backend. The tests install a bar, write flags, key bindings or
// saves into the fake player's trees and lists, and then let the bar take them in through
// SetState, Refresh or the manager's frames. That middle step is needed because checks and enabled
// flags are stored in the items and do not follow the trees by themselves. Key names are
// different: they are looked up from the configuration when a menu is built. The last test calls
// KeyName directly and needs no bar.
class GameMenubarTest : public MenubarFixture {
protected:
    IQCDBNode* Submenu(AVGMenubar* bar, const char* path) { return bar->FindSubmenu(nullptr, path); }
    bool Enabled(AVGMenubar* bar, const char* path) {
        // A path without an item fails the test and then counts as grey, so a loop over many paths
        // runs on to the end instead of reading a null item.
        IQCDBNode* item = bar->FindItem(nullptr, path);
        EXPECT_NE(item, nullptr) << path;
        return item && (bar->GetItemStatus(item) & QLIB_MENU_ENABLED) != 0;
    }
    bool Checked(AVGMenubar* bar, const char* path) {
        IQCDBNode* item = bar->FindItem(nullptr, path);
        EXPECT_NE(item, nullptr) << path;
        return item && (bar->GetItemStatus(item) & QLIB_MENU_CHECKED) != 0;
    }
    // The text a built menu shows for an item of a menu title.
    std::string BuiltText(AVGMenubar* bar, const char* title, const char* text) {
        // Each call builds a new menu, so a key binding changed since the last one shows. Building
        // also clears the dirty flag, so a test of IsDirty must not call this in between.
        platform::MenuHandle menu = bar->BuildMenu();
        for (const platform::MenuItem& m : menu->items) {
            if (m.text != title) continue;
            // Matches the start of the text, so a caller can leave out the access key and the key
            // name: "スキップ開始" finds "スキップ開始(&S)\tTAB".
            for (const platform::MenuItem& item : m.items)
                if (item.text.rfind(text, 0) == 0) return item.text;
            // Looks one level deeper once the title's own items have failed to match. The screen
            // modes need this, as they sit in a submenu of "表示(&V)".
            for (const platform::MenuItem& sub : m.items)
                for (const platform::MenuItem& item : sub.items)
                    if (item.text.rfind(text, 0) == 0) return item.text;
        }
        // A visible marker, so that a failed comparison tells a missing item from one with an
        // empty text.
        return "<missing>";
    }
};

TEST_F(GameMenubarTest, MenusAndItemsInTheirOrder) {
    AVGMenubar* bar = Install();
    EXPECT_EQ(Texts(bar->GetRootMenu()), (std::vector<std::string>{"ゲーム(&G)", "セーブ(&S)", "ロード(&L)", "表示(&V)",
                                                                   "サウンド(&S)", "ヘルプ(&H)"}));
    // Separators are items with the text "--------", so their places in the order are checked too.
    EXPECT_EQ(Texts(Submenu(bar, "ゲーム(&G)")),
              (std::vector<std::string>{"新規ゲーム(&N)", "ゲーム中断(&B)", "--------", "オートプレイ(&A)",
                                        "スキップ開始(&S)", "テキストログ表示(&L)", "--------", "設定(&C)...",
                                        "--------", "スクリーンキャプチャー(&P)", "--------", "終了(&X)"}));
    EXPECT_EQ(Texts(Submenu(bar, "セーブ(&S)")),
              (std::vector<std::string>{"セーブ画面(&S)...", "クイックセーブ(&Q)", "セーブ設定(&C)..."}));
    EXPECT_EQ(Texts(Submenu(bar, "ロード(&L)")),
              (std::vector<std::string>{"ロード画面(&L)...", "クイックロード(&Q)", "オートセーブされたデータ(&A)",
                                        "中断したゲーム(&B)", "最後のオートセーブ(&N)"}));
    EXPECT_EQ(Texts(Submenu(bar, "表示(&V)")),
              (std::vector<std::string>{"画面モード(&M)", "--------", "テキストウィンドウ消去(&H)"}));
    EXPECT_EQ(Texts(Submenu(bar, kScreenModeMenu)), (std::vector<std::string>{"ウィンドウ表示(&W)", "全画面表示(&F)"}));
    EXPECT_EQ(Texts(Submenu(bar, "サウンド(&S)")), (std::vector<std::string>{"消音(&M)", "音量調節(&C)..."}));
    EXPECT_EQ(Texts(Submenu(bar, "ヘルプ(&H)")), (std::vector<std::string>{"バージョン情報(&A)..."}));

    // Kinds, shortcuts and parameters; every command has an id of its own.
    struct Row {
        const char* path;
        int32_t type;
        // The name of a setting under "control/" in the configuration, not the key itself; GetName
        // turns it into a key name.
        const char* shortcut;
        // Handed to the item's command, so that one handler can serve two items, as with the
        // suspended save and the last automatic save.
        int32_t param;
    };
    const Row rows[] = {
        {kAutoPlay, QLIB_MENU_COMMAND, "keyconf_auto", 0},
        {kSkip, QLIB_MENU_COMMAND, "keyconf_tabskip", 0},
        {kScreenCapture, QLIB_MENU_COMMAND, "keyconf_snapshot", 0},
        {kLoadSuspended, QLIB_MENU_COMMAND, "", kSuspendedSave},
        {kLoadLastAuto, QLIB_MENU_COMMAND, "keyconf_back", kLastAutoSave},
        {kWindowMode, QLIB_MENU_RADIO_FIRST, "", 0},
        {kFullScreenMode, QLIB_MENU_RADIO_LAST, "keyconf_fullscreen", 1},  // windowed: the key goes full screen
        {kHideTextWindow, QLIB_MENU_COMMAND, "keyconf_hide", 0},
        {kNewGame, QLIB_MENU_COMMAND, "", 0},
        {kVersionInfo, QLIB_MENU_COMMAND, "", 0},
    };
    for (const Row& row : rows) {
        IQCDBNode* item = bar->FindItem(nullptr, row.path);
        ASSERT_NE(item, nullptr) << row.path;
        EXPECT_EQ(ItemLong(item, "type"), row.type) << row.path;
        EXPECT_EQ(ItemString(item, "shortcut"), row.shortcut) << row.path;
        EXPECT_EQ(ItemLong(item, "callback_param"), row.param) << row.path;
    }
    std::set<int32_t> ids;
    int commands = 0;
    // The walk does not descend by itself, so the screen modes are named beside the six titles.
    // The save submenus are left out because their entries depend on the files found.
    for (const char* title :
         {"ゲーム(&G)", "セーブ(&S)", "ロード(&L)", "表示(&V)", "サウンド(&S)", "ヘルプ(&H)", kScreenModeMenu}) {
        for (IQCDBNode* item : Items(Submenu(bar, title))) {
            const int32_t type = ItemLong(item, "type");
            // A submenu opens instead of running a command, so it is not counted and its id is not
            // looked at.
            if (type == QLIB_MENU_SUBMENU) continue;
            const int32_t id = ItemLong(item, "callback_handle");
            if (type == QLIB_MENU_SEPARATOR) {
                EXPECT_EQ(id, 0);
                continue;
            }
            ++commands;
            EXPECT_GT(id, 0);
            // The set drops duplicates: two commands sharing an id would leave it smaller than the
            // count.
            ids.insert(id);
        }
    }
    // By title: 8 for the game, 2 for saving, 3 for loading, 1 for the view, 2 for sound and 1 for
    // help, plus the 2 screen modes, make 19.
    EXPECT_EQ(commands, 19);
    EXPECT_EQ(ids.size(), 19u);
    EXPECT_EQ(bar->GetState(), kIdle);
    // The bar is on the window.
    EXPECT_NE(menus.menus[native], nullptr);
}

TEST_F(GameMenubarTest, ShortcutNamesFollowTheKeyConfiguration) {
    AVGMenubar* bar = Install();
    struct Case {
        int32_t first;  // -1: no first binding
        int32_t second;
        // Reaches the bar through the function given to it in Install, so one bar can serve cases
        // with different keyboards.
        int32_t keyboard;
        const char* name;
    };
    // Function keys count up from 0x70 for F1: 0x7A is 10 further, F11, and 0x87 is 23 further,
    // F24. Number pad digits count from 0x60, so 0x65 is "num 5". Codes from 0xBA up depend on the
    // keyboard type for some keys: 0xBA is ":" or ";" or has no name, while 0xBF has one even for
    // type 8.
    const Case cases[] = {
        {0, 0x41, kKeyboardUs, "A"},    // the second binding when the first is 0
        {0x25, 0x41, kKeyboardUs, ""},  // an arrow key has no name; the second is not read
        {0, 0, kKeyboardUs, ""},        // not bound
        {-1, 0x41, kKeyboardUs, ""},    // no first binding
        {0xBA, 0, kKeyboardJapanese, ":"},
        {0xBA, 0, kKeyboardUs, ";"},
        {0xBA, 0, 8, ""},
        {0xBF, 0, 8, "/"},
        {0xDF, 0, kKeyboardUs, "_"},
        {0xC0, 0, kKeyboardJapanese, "@"},
        {0x20, 0, kKeyboardUs, "Space"},
        {0x7A, 0, kKeyboardUs, "F11"},
        {0x87, 0, kKeyboardUs, "F24"},
        {0x65, 0, kKeyboardUs, "num 5"},
        {0x37, 0, kKeyboardUs, "7"},
        {0xDC, 0, kKeyboardUs, "\\"},
        {0x10, 0, kKeyboardUs, ""},
    };
    for (const Case& c : cases) {
        // Takes away the binding of the case before. An absent first binding and one of 0 differ:
        // with 0x41 as the second, 0 gives "A" and an absent one gives no name.
        Config()->RemoveData("control/keyconf_auto");
        if (c.first >= 0) SetLong(Config(), "control/keyconf_auto", c.first);
        SetLong(Config(), "control/second/keyconf_auto", c.second);
        keyboardType = c.keyboard;
        std::string name;
        bar->GetName(name, "keyconf_auto");
        // The hex setting holds for the rest of the message, so the second code and the keyboard
        // type are printed in hex too.
        EXPECT_EQ(name, c.name) << std::hex << c.first << " " << c.second << " type " << c.keyboard;
    }
    // A binding stored as text is no binding.
    Config()->RemoveData("control/keyconf_auto");
    // As a number 65 is 0x41 and would give "A". The second binding is still 0 from the last case,
    // so it cannot supply a name either.
    Config()->CreateString("control/keyconf_auto")->Set("65");
    // Starts with a text in it, to show that GetName empties the string when there is no name
    // instead of leaving it alone.
    std::string name = "x";
    bar->GetName(name, "keyconf_auto");
    EXPECT_EQ(name, "");

    // The built menu shows the name after a tab, and the text alone without one.
    SetLong(Config(), "control/keyconf_tabskip", 0x09);
    EXPECT_EQ(BuiltText(bar, "ゲーム(&G)", "スキップ開始"), "スキップ開始(&S)\tTAB");
    // The auto play binding is still the text "65", so this item has no name and no tab.
    EXPECT_EQ(BuiltText(bar, "ゲーム(&G)", "オートプレイ"), "オートプレイ(&A)");
    // Without a player there are no names.
    SetScenarioPlayer(nullptr);
    // The binding to TAB is still in the configuration tree, which the fixture keeps alive, but
    // without a scenario player the bar does not reach it.
    EXPECT_EQ(BuiltText(bar, "ゲーム(&G)", "スキップ開始"), "スキップ開始(&S)");
}

TEST_F(GameMenubarTest, ManagerFollowsRequestHandlers) {
    AVGMenubar* bar = Install();
    AVGMenubarMng mng;
    // One frame of 16 ms: the clock moves, the counter ticks, and the manager updates last.
    auto frame = [&] {
        clock->Advance(16);
        counter->Tick();
        mng.Update();
    };
    struct Step {
        int32_t set;  // -1: keep
        bool running;
        int32_t expected;
    };
    // A running request turns a state into its busy partner and the end of the request turns it
    // back: kGame, kGameBusy, kGame. A second running frame changes nothing more, and kNoItems has
    // no busy partner.
    const Step steps[] = {
        {kGame, true, kGameBusy}, {-1, true, kGameBusy},      {-1, false, kGame},
        {kIdle, true, kIdleBusy}, {-1, false, kIdle},         {kReplay, true, kReplayBusy},
        {-1, false, kReplay},     {kNoItems, true, kNoItems}, {-1, false, kNoItems},
    };
    for (const Step& s : steps) {
        // With -1 the step starts from the state the manager left, which is how the way back out
        // of a busy state is tested.
        if (s.set >= 0) bar->SetState(s.set);
        game->requestRunning = s.running;
        frame();
        EXPECT_EQ(bar->GetState(), s.expected) << s.set << " " << s.running;
    }
    // Without a player the state stays.
    bar->SetState(kGame);
    SetScenarioPlayer(nullptr);
    // The fixture's own reference keeps the player alive here. If the manager still read this
    // flag, the state would become kGameBusy.
    game->requestRunning = true;
    frame();
    EXPECT_EQ(bar->GetState(), kGame);
}

TEST_F(GameMenubarTest, SetStateForgetsTheWatchedTimesAndRefreshes) {
    AVGMenubar* bar = Install();
    bar->BuildSubmenus();
    EXPECT_FALSE(bar->GetWatchedTimes().empty());
    SetLong(Config(), "sound/mute", 1);
    // Setting the state the bar already has still does the whole work, so this call also serves to
    // make the next check of the submenus start afresh.
    bar->SetState(bar->GetState());
    EXPECT_TRUE(bar->GetWatchedTimes().empty());
    EXPECT_TRUE(Checked(bar, kMute));
}

// The enabled items in each situation. Items not listed are grey.
TEST_F(GameMenubarTest, EnabledItemsByState) {
    AVGMenubar* bar = Install();
    const std::vector<const char*> all = {
        kGameMenu,      kNewGame,       kSuspendGame,   kAutoPlay,     kSkip,           kTextLog,
        kSettings,      kScreenCapture, kExit,          kSaveScreen,   kQuickSaveMenu,  kLoadScreen,
        kQuickLoadMenu, kAutoSaveMenu,  kLoadSuspended, kLoadLastAuto, kScreenModeMenu, kHideTextWindow,
        kMute,          kVolume,        kVersionInfo,   kSaveSettings,
    };
    // Enabled in each case of the table below; kNoItems, tested after the loop, is the exception.
    const std::vector<const char*> always = {kGameMenu, kScreenCapture, kExit,        kScreenModeMenu,
                                             kMute,     kVersionInfo,   kSaveSettings};
    struct Case {
        const char* name;
        int32_t state;
        // Flags in the player's trees for the title screen and the backlog, then whether a
        // suspended save and a last automatic save of the current game are listed.
        bool title, backlog, suspended, lastAuto;
        std::vector<const char*> enabled;  // besides the "always" ones
    };
    // Neighbouring cases differ in little, to show what each flag does. Without the title flag,
    // kIdle loses new game and loading even though a suspended save exists. An open backlog adds
    // just the text window item to kGameBusy. A replay leaves both saves grey although they are
    // there.
    const Case cases[] = {
        {"title with a suspended save",
         kIdle,
         true,
         false,
         true,
         true,
         {kNewGame, kLoadScreen, kQuickLoadMenu, kLoadSuspended, kSettings, kVolume}},
        {"between games", kIdle, false, false, true, true, {kSettings, kVolume}},
        {"title screen with a dialog open",
         kIdleBusy,
         true,
         false,
         true,
         false,
         {kNewGame, kLoadScreen, kQuickLoadMenu, kLoadSuspended}},
        {"game",
         kGame,
         false,
         false,
         false,
         false,
         {kNewGame, kSuspendGame, kAutoPlay, kSkip, kTextLog, kSettings, kSaveScreen, kQuickSaveMenu, kLoadScreen,
          kQuickLoadMenu, kAutoSaveMenu, kHideTextWindow, kVolume}},
        {"game with both saves",
         kGame,
         false,
         false,
         true,
         true,
         {kNewGame, kSuspendGame, kAutoPlay, kSkip, kTextLog, kSettings, kSaveScreen, kQuickSaveMenu, kLoadScreen,
          kQuickLoadMenu, kAutoSaveMenu, kLoadSuspended, kLoadLastAuto, kHideTextWindow, kVolume}},
        {"game with the save screen open", kGameBusy, false, false, true, true, {}},
        {"game with the backlog open", kGameBusy, false, true, true, true, {kHideTextWindow}},
        {"scene replay",
         kReplay,
         false,
         false,
         true,
         true,
         {kSuspendGame, kAutoPlay, kSkip, kTextLog, kSettings, kHideTextWindow, kVolume}},
        {"scene replay with a dialog open", kReplayBusy, false, false, true, true, {}},
    };
    for (const Case& c : cases) {
        // Saves left from the case before would enable the load items in a case that has none.
        game->autoSaves.clear();
        game->infos.clear();
        // An abort save needs no ids, since the first one listed is taken. No file is written: the
        // lookup gets path and time from the player's list.
        if (c.suspended) game->AddAutoSave("abort", folder.Path("AUTOSAVE/abort.sav"), 1000);
        Local()->CreateString("game/uid")->Set("G1");
        Local()->CreateString("game/lastautosave/save_uid")->Set("S1");
        // Carries the same two ids as the local tree above; with others it would be passed over as
        // a save of another game or an earlier moment.
        if (c.lastAuto) game->AddAutoSave("autosave", folder.Path("AUTOSAVE/auto1.sav"), 2000, "G1", "S1");
        SetLong(System(), "titlescreen/exec", c.title ? 1 : 0);
        SetLong(Local(), "system/history/active", c.backlog ? 1 : 0);
        // Must follow the changes to trees and saves, because this call forgets the watched times
        // and works out the statuses from what is there now.
        bar->SetState(c.state);
        // Holds strings, not pointers, so that paths are compared by their text.
        std::set<std::string> expected(always.begin(), always.end());
        expected.insert(c.enabled.begin(), c.enabled.end());
        for (const char* path : all) EXPECT_EQ(Enabled(bar, path), expected.count(path) != 0) << c.name << ": " << path;
    }
    // State 0 greys the whole game menu and every item of the table; the save settings
    // keep their status.
    bar->SetState(kNoItems);
    for (const char* path : all) EXPECT_EQ(Enabled(bar, path), std::string(path) == kSaveSettings) << path;
}

TEST_F(GameMenubarTest, ChecksAndTheFullScreenKey) {
    AVGMenubar* bar = Install();
    bar->SetState(kGame);
    EXPECT_FALSE(Checked(bar, kAutoPlay));
    EXPECT_TRUE(Checked(bar, kWindowMode));
    EXPECT_FALSE(Checked(bar, kFullScreenMode));

    SetLong(System(), "avg/auto_play/state", 1);
    SetLong(System(), "avg/skip_to_menu/state", 1);
    SetLong(System(), "avg/window_hide/state", 1);
    SetLong(Local(), "system/history/active", 1);
    SetLong(Config(), "sound/mute", 1);
    // The values written above lie in three different trees and show on the items after this call.
    bar->Refresh();
    for (const char* path : {kAutoPlay, kSkip, kTextLog, kHideTextWindow, kMute}) EXPECT_TRUE(Checked(bar, path));
    // Only 1 counts as on.
    SetLong(Config(), "sound/mute", 2);
    SetLong(System(), "avg/auto_play/state", 2);
    bar->Refresh();
    EXPECT_FALSE(Checked(bar, kMute));
    EXPECT_FALSE(Checked(bar, kAutoPlay));

    // Full screen: the radio items swap and the key's name moves to the window item.
    SetLong(Config(), "control/keyconf_fullscreen", 0x7A);
    // No refresh is needed for the new binding, as the name is looked up while the menu is built.
    EXPECT_EQ(BuiltText(bar, "表示(&V)", "全画面表示"), "全画面表示(&F)\tF11");
    display->SetMode(800, 600, 32, 1);
    // The key's name belongs to the mode one would switch to, so the refresh after the change of
    // mode has to come before the next build.
    bar->Refresh();
    EXPECT_TRUE(Checked(bar, kFullScreenMode));
    EXPECT_FALSE(Checked(bar, kWindowMode));
    EXPECT_EQ(BuiltText(bar, "表示(&V)", "全画面表示"), "全画面表示(&F)");
    EXPECT_EQ(BuiltText(bar, "表示(&V)", "ウィンドウ表示"), "ウィンドウ表示(&W)\tF11");

    // Without a player the checks stay as they were.
    SetScenarioPlayer(nullptr);
    // Back to a window: with a player, the refresh would move the check to the window item.
    display->SetMode(800, 600, 32, 0);
    bar->Refresh();
    EXPECT_TRUE(Checked(bar, kFullScreenMode));
}

TEST_F(GameMenubarTest, UnchangedStateLeavesTheMenuAlone) {
    AVGMenubar* bar = Install();
    bar->SetState(kGame);
    // Clears the dirty flag that installing the bar and setting the state left, so that the checks
    // below see just the effect of Refresh.
    bar->BuildMenu();  // as the window's next rebuild
    EXPECT_FALSE(bar->IsDirty());
    bar->Refresh();
    EXPECT_FALSE(bar->IsDirty());
    SetLong(Config(), "sound/mute", 1);
    bar->Refresh();
    EXPECT_TRUE(bar->IsDirty());
}

TEST_F(GameMenubarTest, ShowingAgainChecksTheSubmenusAndSettles) {
    AVGMenubar* bar = Install();
    AVGMenubarMng mng;
    // The first showing built the submenus; a later change is shown after the
    // manager's next frames and then nothing changes any more.
    WriteQuickSave(2, LocalFileTime(2020, 1, 2, 3, 4, 5));
    // Also forgets the watched times, so the manager's frames look at the quick saves again.
    bar->SetState(kGame);
    // 30 frames of 16 ms are 480 ms, enough for the manager to check the submenus and for the new
    // menu to be set.
    for (int i = 0; i < 30; ++i) {
        clock->Advance(16);
        counter->Tick();
        mng.Update();
    }
    EXPECT_FALSE(bar->IsDirty());
    // Counts menus handed to the backend; a bar that kept marking itself dirty would raise it
    // during the next frames.
    const int sets = menus.sets;
    for (int i = 0; i < 5; ++i) {
        clock->Advance(16);
        counter->Tick();
        mng.Update();
    }
    EXPECT_EQ(menus.sets, sets);
    // The menu the window was last given, not one built here, so the change must have come the
    // whole way through the manager.
    platform::MenuHandle shown = menus.menus[native];
    ASSERT_NE(shown, nullptr);
    bool found = false;
    // Slot entries lie at the third level: title, submenu, slot. Slot 2 stands in both the
    // quick-save and the quick-load menu, and either one is enough.
    for (const platform::MenuItem& m : shown->items)
        for (const platform::MenuItem& sub : m.items)
            for (const platform::MenuItem& item : sub.items) found |= item.text == "no. 2    [2020/01/02 03:04:05]";
    EXPECT_TRUE(found);
}

TEST(GameMenubarKeys, KeyNamesOfTheLayoutKeys) {
    // The same code gives different characters by keyboard type, a type without an entry for the
    // key gives an empty name, and so does code 0.
    EXPECT_EQ(KeyName(0xDE, kKeyboardUs), "'");
    EXPECT_EQ(KeyName(0xDE, kKeyboardJapanese), "^");
    EXPECT_EQ(KeyName(0xBB, 1), "=");
    EXPECT_EQ(KeyName(0xBB, kKeyboardJapanese), ";");
    EXPECT_EQ(KeyName(0xC0, 5), "");
    EXPECT_EQ(KeyName(0x00, kKeyboardUs), "");
    EXPECT_EQ(KeyName(0x6A, kKeyboardUs), "num *");
}

}  // namespace
