/*
 * Checks how a player's configuration is filled with defaults, merged with a global save, reset,
 * cancelled and put into effect. The tests write settings straight into the live tree, call
 * ApplySystemConfig, and then look at what the fake system recorded: hide times, frame periods,
 * key bindings and screen requests. Its argument decides the direction: true puts back the state
 * last kept by SnapshotConfig, false accepts the edits and saves them. A snapshot therefore has to
 * be taken before the edits it is meant to undo.
 */
#include <filesystem>
#include <functional>

#include "fake_sc_system.h"
#include "scenario_fixture.h"

namespace {
using namespace sctest;

// Counts the data items of a tree and its children.
int CountItems(IQCDBNode* node) {
    // Counts the node's own data first and then adds each child's total by recursion; nodes
    // without data add nothing. Every enumeration that is begun is also ended before the next one
    // starts.
    int n = 0;
    QLibCDBEnum* e = node->BeginData();
    while (node->NextData(e)) ++n;
    node->EndData(e);
    e = node->BeginChild();
    while (IQCDBNode* child = node->NextChild(e)) n += CountItems(child);
    node->EndChild(e);
    return n;
}

class DirectorWatch : public FakeDirector {
public:
    // The number of notifications, so that a test can tell one call per apply from none or
    // several.
    int configChanges = 0;
    void OnConfigChanged() override { ++configChanges; }
};

class ConfigTest : public ScenarioTest {
protected:
    ref_ptr<FakeScSystem> fake = MakeRef<FakeScSystem>();
    std::string globalFile;

    void SetUp() override {
        // Installed before the player is opened, so that what Open sets up already reaches the
        // fake, such as the key bindings checked below.
        fake->Install();
        globalFile = dir.Path("global.dat");
        system->CreateString("app/name")->Set("config-test");
        system->CreateString("global_savedata/filename")->Set(globalFile.c_str());
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
        // Removed after opening, so a test that finds the file later knows that its own calls
        // wrote it.
        std::filesystem::remove(globalFile);
    }
    IQCDBNode* Config() { return player->GetConfigCDB(); }
    std::string Text(const char* path) { return GetCDBString(Config(), path)->Get(); }
    int32_t Long(const char* path) { return GetCDBLong(Config(), path)->Get(); }
    void SetText(const char* path, const char* v) { Config()->CreateString(path)->Set(v); }
    // The setters create the item when it is missing, so a test can also add settings that the
    // default table does not have.
    void SetLong(const char* path, int32_t v) { Config()->CreateLong(path)->Set(v); }
    // Records n complete pages in the backlog.
    void AddPages(int n) {
        for (int i = 0; i < n; ++i) {
            ref_ptr<IQCDBNode> page = CreateCDBNode();
            page->CreateString("text/text")->Set(("page " + std::to_string(i)).c_str());
            // The true marks the page as complete, so each call records one page of its own.
            player->AddHistoryPage(page.Get(), true);
        }
    }
};

TEST_F(ConfigTest, DefaultTableFillsTheConfigurationAtOpen) {
    // Open built the defaults and the configuration is a copy of them.
    EXPECT_EQ(CountItems(Config()), 52);
    // Live configuration and default table are separate trees, which is why both are counted. A
    // setting added to the table changes the 52 here and in the tests below.
    EXPECT_EQ(CountItems(player->GetInitialConfig()), 52);
    EXPECT_EQ(Text("view/screen"), "window");
    EXPECT_EQ(Text("view/text_speed"), "normal");
    EXPECT_EQ(Text("view/textfont"), "ＭＳ ゴシック");
    EXPECT_EQ(Long("view/textwindow_alpha"), 200);
    EXPECT_EQ(Long("control/history_num"), 100);
    EXPECT_EQ(Text("control/mouse_hide"), "5sec");
    EXPECT_EQ(Text("control/right_button"), "system_menu");
    EXPECT_EQ(Text("control/middle_button"), "autoplay");
    EXPECT_EQ(Long("control/keyconf_push"), 13);
    EXPECT_EQ(Long("control/keyconf_snapshot"), 44);
    EXPECT_EQ(Long("control/keyconf_fullscreen"), 122);
    EXPECT_EQ(Long("control/second/keyconf_menu"), 96);
    EXPECT_EQ(Long("control/second/keyconf_ctrlskip"), 107);
    EXPECT_EQ(Long("control/second/keyconf_tabskip"), 109);
    EXPECT_EQ(Long("control/second/keyconf_push"), 0);
    EXPECT_EQ(Text("system/cpu_share"), "0");
    EXPECT_EQ(Text("system/resume_on_boot"), "non");
    EXPECT_EQ(Long("system/printscreen_enable"), 1);
    EXPECT_EQ(Text("system/jpeg_quality"), "standard");
    EXPECT_EQ(Long("sound/master"), 0);
    EXPECT_EQ(Long("sound/bgm"), -4);
    EXPECT_EQ(Long("sound/se"), -2);
    EXPECT_EQ(Long("sound/voice"), -2);
    EXPECT_EQ(Text("sound/music_over_voice"), "disable");
    EXPECT_EQ(Text("sound/stop_voice_pageend"), "enable");
    // The backlog is bounded from the first page on.
    EXPECT_EQ(player->Backlog().Limit(), 100);
    // Five pages more than the limit: the oldest are dropped while recording, and 100 stay.
    AddPages(105);
    EXPECT_EQ(player->GetHistoryCount(), 100);
}

TEST_F(ConfigTest, GlobalSaveKeepsItsSettingsAndGainsTheMissingOnes) {
    // A global save whose configuration knows only two settings.
    Config()->RemoveNode("control");
    // The defaults are taken out first, so that the save lacks them and the next Open has
    // something to fill in.
    Config()->RemoveNode("sound");
    SetLong("control/history_num", 20);
    SetLong("control/keyconf_push", 0);
    SetText("sound/bgm", "loud");  // another type: taken as missing
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    ASSERT_EQ(player->Close(), QLIB_S_OK);

    ref_ptr<QLibScenario> next = MakeRef<QLibScenario>();
    ASSERT_EQ(next->Open(system.Get(), false), QLIB_S_OK);
    IQCDBNode* config = next->GetConfigCDB();
    EXPECT_EQ(GetCDBLong(config, "control/history_num")->Get(), 20);
    // A stored 0 is a choice of the player and not a missing value, so the default of 13 must not
    // replace it.
    EXPECT_EQ(GetCDBLong(config, "control/keyconf_push")->Get(), 0);
    EXPECT_EQ(GetCDBLong(config, "control/keyconf_menu")->Get(), 27);
    EXPECT_EQ(GetCDBLong(config, "sound/bgm")->Get(), -4);
    EXPECT_STREQ(GetCDBString(config, "view/screen")->Get(), "window");
    // Still 52: the text stored under sound/bgm was replaced by the default number and not kept
    // beside it.
    EXPECT_EQ(CountItems(config), 52);
    EXPECT_EQ(next->Backlog().Limit(), 20);
    // The keys it never knew are bound; the one it cleared stays unbound.
    EXPECT_EQ(fake->ButtonsOf(27), (std::set<uint32_t>{0x1000001b, 0x10000020}));
    // 13 is the default key of keyconf_push, which the save holds as 0, so no button may be bound
    // to it.
    EXPECT_TRUE(fake->ButtonsOf(13).empty());
    next->Close();
}

TEST_F(ConfigTest, ResetPutsBackExactlyTheDefaults) {
    SetText("view/text_speed", "high");
    SetLong("sound/bgm", -9);
    Config()->CreateString("extra/setting")->Set("x");
    EXPECT_EQ(player->ResetConfig(), QLIB_S_OK);
    // The count shows that extra/setting is gone as well: a reset replaces the tree and does not
    // just overwrite the known settings.
    EXPECT_EQ(CountItems(Config()), 52);
    EXPECT_EQ(Text("view/text_speed"), "normal");
    EXPECT_EQ(Long("sound/bgm"), -4);
    // Rebuilding gives a fresh table with the same 52 settings.
    EXPECT_EQ(player->BuildDefaultConfig(), QLIB_S_OK);
    EXPECT_EQ(CountItems(player->GetInitialConfig()), 52);
}

TEST_F(ConfigTest, SnapshotRecordsTheScreenMode) {
    struct Case {
        QLibScScreenMode mode;
        bool display;
        const char* screen;
    } cases[] = {
        {{800, 600, 32, false}, true, "window"},
        {{800, 600, 16, true}, true, "full16"},
        {{800, 600, 24, true}, true, "full32"},
        {{800, 600, 32, true}, true, "full32"},
        {{800, 600, 0, true}, true, "full32"},  // depth unset: 32
        {{}, false, "window"},                  // no display: window
    };
    // SnapshotConfig first writes the current screen mode into the live configuration and then
    // copies it, so both trees must show the same text. In full screen only a depth of 16 gives
    // full16; 24, 32 and 0 all give full32.
    for (const Case& c : cases) {
        fake->mode = c.mode;
        fake->hasDisplay = c.display;
        EXPECT_EQ(player->SnapshotConfig(), QLIB_S_OK);
        EXPECT_EQ(Text("view/screen"), c.screen) << c.mode.bitsPerPixel << " " << c.mode.fullScreen;
        EXPECT_STREQ(GetCDBString(player->GetConfigSnapshot(), "view/screen")->Get(), c.screen);
    }
}

TEST_F(ConfigTest, CancelRestoresPutsIntoEffectAndSavesNothing) {
    auto director = MakeRef<DirectorWatch>();
    player->SetDirector(director.Get());
    player->SnapshotConfig();
    SetText("control/mouse_hide", "2sec");
    SetText("system/cpu_share", "max");
    SetLong("control/keyconf_qsave", 113);
    // All three edits are dropped, and the old values are applied again, since the system may
    // already be running with the edited ones.
    player->ApplySystemConfig(true);
    EXPECT_EQ(Text("control/mouse_hide"), "5sec");
    EXPECT_EQ(Text("system/cpu_share"), "0");
    EXPECT_EQ(Long("control/keyconf_qsave"), 112);
    // The restored settings act again.
    EXPECT_EQ(fake->hideTimes.back(), 5000);
    // 5 and 20 are the periods of cpu_share "0", the value put back by the cancel.
    EXPECT_EQ(fake->periods.back(), (std::pair<uint32_t, uint32_t>{5, 20}));
    EXPECT_EQ(fake->ButtonsOf(112), std::set<uint32_t>{0x1000001d});
    EXPECT_TRUE(fake->ButtonsOf(113).empty());
    EXPECT_EQ(director->configChanges, 1);
    // SetUp removed the file, so its absence shows that cancelling wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(globalFile));

    // Accepted: the changes stay, act, and the global save holds them.
    player->SnapshotConfig();
    // The snapshot just taken becomes the new point of return, and accepting leaves it unused.
    SetText("control/mouse_hide", "disable");
    player->ApplySystemConfig(false);
    EXPECT_EQ(fake->hideTimes.back(), 0);
    EXPECT_EQ(director->configChanges, 2);
    EXPECT_TRUE(std::filesystem::exists(globalFile));
    // The director is a local of this test and goes away before the fixture is torn down, so the
    // player is detached from it first.
    player->SetDirector(nullptr);
}

TEST_F(ConfigTest, CpuShareSetsTheFramePeriods) {
    struct Case {
        const char* share;
        uint32_t active, inactive;
    } cases[] = {{"-2", 50, 100}, {"-1", 15, 50}, {"0", 5, 20}, {"1", 5, 10}, {"2", 0, 5}, {"max", 0, 0}};
    // The first number is the period while active, the second while inactive: "-2" gives 50 and
    // 100, "max" gives 0 for both.
    for (const Case& c : cases) {
        SetText("system/cpu_share", c.share);
        player->ApplySystemConfig(false);
        EXPECT_EQ(fake->periods.back(), (std::pair<uint32_t, uint32_t>{c.active, c.inactive})) << c.share;
    }
    // A value outside the list changes nothing.
    const size_t before = fake->periods.size();
    // The comparison is case-sensitive, so "MAX" is not "max". The number of recorded calls is
    // compared, because the last entry would look the same after a repeated call.
    SetText("system/cpu_share", "MAX");
    player->ApplySystemConfig(false);
    EXPECT_EQ(fake->periods.size(), before);
}

TEST_F(ConfigTest, MouseHideTimes) {
    struct Case {
        const char* value;
        // -1 means that no call is expected. That differs from "disable", which does make a call,
        // with a time of 0.
        int32_t ms;
    } cases[] = {{"2sec", 2000}, {"5sec", 5000}, {"10sec", 10000}, {"disable", 0}, {"3sec", -1}};
    for (const Case& c : cases) {
        // Cleared in each round, so the comparison with a one-element list also proves that
        // exactly one call was made.
        fake->hideTimes.clear();
        SetText("control/mouse_hide", c.value);
        player->ApplySystemConfig(false);
        if (c.ms < 0)
            EXPECT_TRUE(fake->hideTimes.empty()) << c.value;
        else
            EXPECT_EQ(fake->hideTimes, std::vector<int32_t>{c.ms}) << c.value;
    }
}

TEST_F(ConfigTest, ScreenModeRequests) {
    struct Case {
        QLibScScreenMode current;
        const char* screen;
        bool requested;
        // Read only when requested is true. Width and height are those of the current mode, and
        // going back to a window asks for depth 0.
        QLibScScreenMode request;
    } cases[] = {
        {{1024, 768, 32, false}, "full16", true, {1024, 768, 16, true}},
        {{1024, 768, 16, true}, "full16", false, {}},
        {{1024, 768, 32, true}, "full16", true, {1024, 768, 16, true}},
        {{1024, 768, 32, false}, "full32", true, {1024, 768, 32, true}},
        {{1024, 768, 24, true}, "full32", false, {}},
        {{1024, 768, 0, true}, "full32", false, {}},  // unset depth counts as 32
        {{1024, 768, 16, true}, "full32", true, {1024, 768, 32, true}},
        {{1024, 768, 32, true}, "window", true, {1024, 768, 0, false}},
        {{1024, 768, 32, false}, "window", false, {}},
        {{1024, 768, 32, true}, "fullscreen", false, {}},
    };
    for (const Case& c : cases) {
        fake->requests.clear();
        fake->mode = c.current;
        SetText("view/screen", c.screen);
        // A request is made only if the current mode does not already match. Full screen at 24
        // bits satisfies "full32" and gives none, while 16 bits leads to a request for 32. The
        // unknown "fullscreen" is ignored.
        player->ApplySystemConfig(false);
        ASSERT_EQ(fake->requests.size(), c.requested ? 1u : 0u) << c.screen << " " << c.current.bitsPerPixel;
        if (c.requested) {
            EXPECT_EQ(fake->requests[0].width, c.request.width);
            EXPECT_EQ(fake->requests[0].height, c.request.height);
            EXPECT_EQ(fake->requests[0].bitsPerPixel, c.request.bitsPerPixel);
            EXPECT_EQ(fake->requests[0].fullScreen, c.request.fullScreen);
        }
    }
}

TEST_F(ConfigTest, HistorySizeChangesKeepTheBacklog) {
    AddPages(80);
    player->SnapshotConfig();
    SetLong("control/history_num", 50);
    // The change is found by comparing with the snapshot, 100 against 50, and only then are both
    // limits set.
    player->ApplySystemConfig(false);
    EXPECT_EQ(player->Backlog().Limit(), 50);
    EXPECT_EQ(player->Backlog().Current().recentPageLimit, 50u);
    EXPECT_EQ(player->GetHistoryCount(), 80);  // cut only at the next recorded page
    // The 81st page triggers the cut, which goes straight down to 50.
    AddPages(1);
    EXPECT_EQ(player->GetHistoryCount(), 50);

    // Unchanged: neither limit is touched.
    player->Backlog().ChangeLimits(7, 9);
    // The snapshot now holds the same history_num as the configuration, so the 7 and 9 set by hand
    // must survive the apply.
    player->SnapshotConfig();
    player->ApplySystemConfig(false);
    EXPECT_EQ(player->Backlog().Limit(), 7);
    EXPECT_EQ(player->Backlog().Current().recentPageLimit, 9u);
}

TEST_F(ConfigTest, AutoSaveFolderFollowsTheUserFolder) {
    QLibScenario::SetUserFolderLookup([](const char* sub) { return std::string("/users/me/") + sub; });
    player->ApplySystemConfig(true);
    EXPECT_EQ(player->GetAutoSaveFolder(), "/users/me/AUTOSAVE\\");
    // A folder ending in a character whose second byte is 0x5C still gets its separator.
    QLibScenario::SetUserFolderLookup([](const char*) { return std::string("/users/発表"); });
    // The second byte of 表 in CP932 is 0x5C, the code of the backslash. A test of the last byte
    // alone would take the separator as present, so the check has to go by whole characters.
    player->ApplySystemConfig(true);
    EXPECT_EQ(player->GetAutoSaveFolder(), "/users/発表\\");
    // The lookup is static and outlives this player, so it is cleared for the tests that follow.
    // Without one the folder is empty and gets no separator either.
    QLibScenario::SetUserFolderLookup(nullptr);
    player->ApplySystemConfig(true);
    EXPECT_EQ(player->GetAutoSaveFolder(), "");
}

}  // namespace
