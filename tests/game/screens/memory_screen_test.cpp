/*
 * Runs the memory gallery screen against fake display, music and scenario services and checks its
 * tabs, lists, percentages, viewer and scene replay. A test fills the tables and the player's
 * data, calls Build, queues steps in actions and calls Run, which works through them until one
 * leaves the screen. Fades, music, director and menu calls land in one shared log, so their order
 * can be compared as a whole. State that exists only while Run is busy is copied into local flags
 * by the queued steps or hooks and checked afterwards.
 */
#include "game/screens/memory_screen.h"

#include "gallery_screen_fixture.h"
#include "game/screens/cg_viewer.h"
#include "game/shell/flow_fakes.h"
#include "scenario/sc_buttons.h"
#include "sprite/root_job.h"
#include "storage/stream.h"

namespace {

using galleryscreentest::GalleryScreenTest;
using namespace memscreen;

constexpr RECT kWin{20, 20, 620, 400};
// Tabs are 80 wide and 90 apart: tab 4 spans x 390 to 470, and tab 5 ends at 560, where the close
// button begins.
RECT TabRect(int32_t t) { return RECT{30 + 90 * t, 30, 110 + 90 * t, 60}; }
RECT PercentRect(int32_t t) { return RECT{30 + 90 * t, 70, 110 + 90 * t, 90}; }
constexpr RECT kClose{560, 30, 600, 60};

// Gives each test a screen whose parts have known places, one music track and a running script.
// Build is left to the test, because the tables must be filled before it.
class MemoryScreenTest : public GalleryScreenTest {
protected:
    // Layers that share a name are told apart by their order, so they are added in tab order; the
    // tests expect the button and figure of tab t at the t-th rectangle.
    void LayoutLayers(gametest::PartsPicture& layout) override {
        layout.Layer("win", kWin);
        for (int32_t t = 0; t < kTabCount; ++t) layout.Layer("%btn_common", TabRect(t));
        layout.Layer("%btn_close", kClose);
        layout.Layer("%char", RECT{500, 100, 560, 160}).Layer("%char", RECT{500, 170, 560, 230});
        for (int32_t t = 0; t < kTabCount; ++t) layout.Layer("%percent", PercentRect(t));
    }
    void SetUp() override {
        GalleryScreenTest::SetUp();
        Picture(kBackgroundPicture, kScreenW, kScreenH, 0xFF202020u);
        Picture(kWhitePicture, kScreenW, kScreenH, 0xFFFFFFFFu);
        AddPicture(kTabPicture, galleryscreentest::ButtonSheet({"cg", "ev"}));
        AddPicture(kClosePicture, galleryscreentest::ButtonSheet({}));
        Track(1, "bgm_a", 0, 0, "A");
        // Each replay gets a fresh director that writes to the shared log, so its opening and
        // closing appear in sequence with the fades and music.
        screen.SetDirectorFactory([this] { return ref_ptr<IQScDirector>(new flowtest::FlowDirector(&log)); });
        screen.SetMenuStateHandler([this](int32_t state) { log.Add("menu " + std::to_string(state)); });
        StartScript();
    }
    void TearDown() override {
        // The screen's parts hang under the fixture's root, so the screen is taken down while that
        // root still exists.
        screen.TearDown();
        GalleryScreenTest::TearDown();
    }
    // True only for a direct child of the root. A null job counts as not in the tree.
    bool InTree(QLibJob* job) { return job && job->GetParent() == root.Get(); }
    // A "push" of the current tab's list, as a chosen thumbnail sends it.
    std::function<void()> PushCg(CgData data) {
        // The data is copied into the step because it runs later, inside Run; the current tab is
        // also looked up then, not when the step is queued.
        return [this, data] {
            AvgUICallbackStatus status;
            status.name = "push";
            data.ToValues(&status.values);
            screen.GetTabList(screen.GetCurrentTab())->PushEvent(status);
        };
    }
    std::function<void()> PushEvent(const char* seen, int32_t number) {
        // Only the pointer is captured, so the text must outlive the step; the callers pass string
        // literals.
        return [this, seen, number] {
            AvgUICallbackStatus status;
            status.name = "push";
            status.strings.push_back(seen);
            status.values.push_back(number);
            screen.GetTabList(screen.GetCurrentTab())->PushEvent(status);
        };
    }

    AVGMemoryScreen screen;
};

TEST_F(MemoryScreenTest, BuildPlacesTheScreenFadesItInAndStartsTheFigures) {
    ASSERT_EQ(screen.Build(0), QLIB_S_OK);
    // The music starts before the screen is prepared and faded in, and nothing else is logged
    // during Build.
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"music play music/bgm_a loop=1 in=0 out=0 start=0 looppos=-1",
                                                      "prepare", "fade 700"}));
    EXPECT_EQ(screen.GetCurrentTab(), 0);
    for (int32_t t = 0; t < kTabCount; ++t) {
        EXPECT_EQ(screen.GetTabButton(t)->IsOn(), t == 0) << t;
        EXPECT_EQ(screen.GetTabList(t)->IsVisible() != 0, t == 0) << t;
        int32_t x = 0, y = 0;
        screen.GetTabButton(t)->GetPosition(&x, &y);
        EXPECT_EQ(x, TabRect(t).left);
        screen.GetFigure(t)->GetPosition(&x, &y);
        EXPECT_EQ(y, PercentRect(t).top);
        // Each figure counts longer than the one before: 400 for tab 0, 540 for tab 1, 680 for tab
        // 2.
        EXPECT_EQ(screen.GetFigure(t)->GetDuration(), 400 + 140 * t);
        EXPECT_TRUE(screen.GetFigure(t)->IsCounting());
        // No table rows were added, so the percentage of an empty group is 0 rather than a
        // division by zero.
        EXPECT_EQ(screen.GetFigure(t)->GetTarget(), 0);
        EXPECT_TRUE(InTree(screen.GetTabList(t)));
    }
    EXPECT_EQ(screen.GetTabButton(0)->GetPriority(), 102);
    EXPECT_EQ(screen.GetFigure(0)->GetPriority(), 103);
    EXPECT_EQ(screen.GetCloseButton()->GetPriority(), 2);
    int32_t x = 0, y = 0;
    screen.GetIndicator(1)->GetPosition(&x, &y);
    // This is the top of the second "%char" layer, so indicators are matched by order too.
    EXPECT_EQ(y, 170);
    // An unknown tab number opens the first tab.
    AVGMemoryScreen other;
    ASSERT_EQ(other.Build(9), QLIB_S_OK);
    EXPECT_EQ(other.GetCurrentTab(), 0);
}

TEST_F(MemoryScreenTest, WhatWasSeenIsReadFromTheGlobalDataAndLeftAsItWas) {
    Cg(1, "a.png", "ta.png", "K");
    Cg(2, "b.png", "tb.png", "T");
    // A scene counts as seen through its label: "story.one" here matches "labels/story.one" in the
    // global data below.
    player->table->GetNode("event/1")->CreateString("label")->Set("story.one");
    player->table->GetNode("event/1")->CreateString("type")->Set("K");
    player->global->GetRoot()->CreateLong("cg/1")->Set(1);
    player->global->CreateLong("labels/story.one")->Set(1);
    // Writes the whole global tree to bytes, so even an empty node added by a look-up would show
    // as a difference. The stream is set back to its start before reading what was just written.
    const auto saved = [&] {
        ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
        player->global->Save(out.Get());
        std::vector<uint8_t> bytes(out->GetSize());
        out->Seek(0);
        if (!bytes.empty()) out->Read(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    };
    const auto before = saved();
    ASSERT_EQ(screen.Build(0), QLIB_S_OK);
    // One of one 'K' pictures is seen, giving 100; the only 'T' picture is unseen, giving 0.
    EXPECT_EQ(screen.GetFigure(0)->GetTarget(), 100);  // 'K' pictures: all seen
    EXPECT_EQ(screen.GetFigure(1)->GetTarget(), 0);    // 'T' pictures: none
    EXPECT_EQ(screen.GetFigure(3)->GetTarget(), 100);  // 'K' scenes
    EXPECT_EQ(screen.GetIndicator(0)->GetPicture()->IsVisible() != 0, true);
    actions = {Key(ScButton::Cancel)};
    screen.Run();
    screen.TearDown();
    // Compared after building, running and taking down, so none of the three may write to the
    // global data.
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(GetCDBLong(player->global.Get(), "cg/1")->Get(), 1);
    // Looking up the unseen picture must not have created its node.
    EXPECT_EQ(GetCDBLong(player->global.Get(), "cg/2"), nullptr);
}

TEST_F(MemoryScreenTest, WithoutAScenarioPlayerTheScreenIsNotBuilt) {
    SetScenarioPlayer(nullptr);
    EXPECT_EQ(screen.Build(0), QLIB_E_FAIL);
    // Running a screen that was not built returns at once with success.
    EXPECT_EQ(screen.Run(), QLIB_S_OK);
}

TEST_F(MemoryScreenTest, CancelOrTheCloseButtonLeaveAndTheMusicPlaysOn) {
    ASSERT_EQ(screen.Build(0), QLIB_S_OK);
    actions = {Key(ScButton::Cancel)};
    screen.Run();
    // One queued step was used; the second run below starts again from 0 and uses two, the press
    // and the release.
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(log.Events("music stop"), std::vector<std::string>{});
    EXPECT_EQ(log.Events().back(), "prepare");

    // The cancel key is still down from the first run. It is let go so that only the close button
    // can end the second one.
    Release(ScButton::Cancel);
    Frame();
    actions = {ClickAt(kClose.left + 5, kClose.top + 5), Up()};
    next = 0;
    display->fader->prepared = false;  // the fader has taken the last picture
    screen.Run();
    EXPECT_EQ(next, 2u);
    // The button is switched off again on leaving, so a later run does not start with it pressed.
    EXPECT_FALSE(screen.GetCloseButton()->IsOn());
    screen.TearDown();
    root->ProcessFrame();
    EXPECT_EQ(FindUnderRoot<MemThumbCgListMenu>(), nullptr);
}

TEST_F(MemoryScreenTest, APictureWithSomethingSeenOpensTheViewerAndTheGalleryComesBack) {
    Cg(20, "ev20.png", "th20.png");
    Cg(21, "ev21.png", "th21.png");
    Picture("pic/ev20.png", kScreenW, kScreenH, 0xFF0000FFu);
    Picture("pic/ev21.png", kScreenW, kScreenH, 0xFF00FF00u);
    ASSERT_EQ(screen.Build(0), QLIB_S_OK);
    CgData nothing;
    nothing.numbers[0] = 20;
    nothing.numbers[1] = 21;
    CgData some = nothing;
    // Place 0 holds 20 and place 1 holds 21; only place 1 is seen, so the viewer should load ev21
    // and leave ev20 alone.
    some.SetSeen(1, true);
    bool viewerOpen = false, galleryHidden = false;
    // The steps run in order. The first cancel closes the viewer and the second leaves the
    // gallery, so the key must be released between them to count as a new press.
    actions = {PushCg(nothing),
               [&] { EXPECT_EQ(log.Events("fade").size(), 1u); },  // nothing happened
               PushCg(some),
               [&] {
                   // Recorded here because the viewer is gone again by the time Run returns.
                   viewerOpen = FindUnderRoot<cgview::MotherSp>() != nullptr;
                   galleryHidden = !InTree(screen.GetTabButton(0));
               },
               Key(ScButton::Cancel),
               [this] { Release(ScButton::Cancel); },
               [&] {
                   EXPECT_TRUE(InTree(screen.GetTabButton(0)));
                   EXPECT_TRUE(screen.GetTabList(0)->IsVisible());
                   EXPECT_FALSE(screen.GetTabList(1)->IsVisible());
               },
               Key(ScButton::Cancel)};
    screen.Run();
    EXPECT_TRUE(viewerOpen);
    EXPECT_TRUE(galleryHidden);
    // One fade each for building the gallery, opening the viewer and coming back.
    EXPECT_EQ(log.Events("fade"), (std::vector<std::string>{"fade 700", "fade 700", "fade 700"}));
    EXPECT_EQ(bgMng->Count("pic/ev21.png"), 1);
    EXPECT_EQ(bgMng->Count("pic/ev20.png"), 0);
    EXPECT_EQ(log.Events("music stop"), std::vector<std::string>{});  // the music plays across the viewer
}

TEST_F(MemoryScreenTest, ASeenSceneReplaysWithItsOwnDirectorAndTheGalleryComesBack) {
    player->table->GetNode("event/7")->CreateString("label")->Set("story.scene");
    ASSERT_EQ(screen.Build(3), QLIB_S_OK);
    EXPECT_EQ(screen.GetCurrentTab(), 3);
    bool hiddenDuringReplay = false;
    // Called while the scene plays, the only moment when the gallery's parts should be out of the
    // tree.
    player->onEvent = [&] { hiddenDuringReplay = !InTree(screen.GetTabButton(3)); };
    // The "no" push must do nothing, so the log below holds a single replay although two pushes
    // were made.
    actions = {PushEvent("no", 7), PushEvent("look", 7), Key(ScButton::Cancel)};
    // Drops the events of Build, so the list below starts with Run.
    log.lines.clear();
    screen.Run();
    EXPECT_TRUE(hiddenDuringReplay);
    // The gallery's music stops before the fade out and starts again only after the director has
    // closed and the menu state is back at 2. The new game comes before the event, so the scene
    // starts from fresh local data.
    EXPECT_EQ(log.Events(),
              (std::vector<std::string>{"prepare", "music stop 2000", "fade 700", "director open", "menu 6", "newgame",
                                        "event story.scene ismemory=1", "prepare", "fade 1200", "prepare",
                                        "director close", "menu 2", "fade 700",
                                        "music play music/bgm_a loop=1 in=0 out=0 start=0 looppos=-1", "prepare"}));
    // The key must be back at 0 after the replay, or later play would still be marked as one.
    EXPECT_EQ(GetCDBLong(player->system.Get(), kReplayKey)->Get(), 0);
    EXPECT_EQ(bgMng->Count(kWhitePicture), 1);
    // The picture figures show their value at once; the scene figures are left alone.
    for (int32_t t = 0; t < kTabCount; ++t)
        EXPECT_EQ(screen.GetFigure(t)->GetDuration(), t < 3 ? 0 : 400 + 140 * t) << t;
    EXPECT_TRUE(InTree(screen.GetTabButton(3)));
    EXPECT_TRUE(screen.GetTabList(3)->IsVisible());
}

// One case of entered names and what the scene should find: whether the name change is on, and the
// current given name.
struct ReplayNames {
    const char* name;
    const char* last;  // entered last, in the global tree (null: never)
    const char* first;
    int32_t enable;
    const char* currentFirst;
};

class ReplayNamesTest : public MemoryScreenTest, public ::testing::WithParamInterface<ReplayNames> {};

// The scenario's own names are 山田 太郎; the replay's new game knows only those, and the
// scene calls the protagonist by the names the player entered.
TEST_P(ReplayNamesTest, AReplayCallsTheProtagonistByTheNamesThePlayerEntered) {
    const ReplayNames& c = GetParam();
    // These values go into the local data that the replay's new game starts from, with the name
    // change off.
    player->newGameLocal->CreateString("namemod/default/last")->Set("山田");
    player->newGameLocal->CreateString("namemod/default/first")->Set("太郎");
    player->newGameLocal->CreateLong("namemod/enable")->Set(0);
    player->table->GetNode("event/7")->CreateString("label")->Set("story.scene");
    // A null last name means nothing was entered and no node is written. An empty one is still
    // written, as when only a given name was entered.
    if (c.last) {
        player->global->CreateString("namemod/last_enter/last")->Set(c.last);
        player->global->CreateString("namemod/last_enter/first")->Set(c.first);
    }
    // The expected values are 0 or 1, so -1 left here shows that the scene was not reached.
    int32_t enable = -1, variable = -1;
    std::string first;
    // Read at the moment the scene starts, since the names must be in place before its first line.
    player->onEvent = [&] {
        enable = GetCDBLong(player->local.Get(), "namemod/enable")->Get();
        first = ReadTreeString(player->local.Get(), "namemod/current/first");
        variable = player->GetVariable("%namemod%");
    };
    ASSERT_EQ(screen.Build(3), QLIB_S_OK);
    actions = {PushEvent("look", 7), Key(ScButton::Cancel)};
    screen.Run();
    EXPECT_EQ(enable, c.enable);
    EXPECT_EQ(variable, c.enable);
    EXPECT_EQ(first, c.currentFirst);
}

// Entering exactly the scenario's own names counts as no change: enable stays 0 and no current
// name is set. An empty last name with 花子 differs from 山田 太郎, so it turns the change on.
INSTANTIATE_TEST_SUITE_P(MemoryScreenTest, ReplayNamesTest,
                         ::testing::Values(ReplayNames{"Entered", "鈴木", "一郎", 1, "一郎"},
                                           ReplayNames{"OnlyAGivenName", "", "花子", 1, "花子"},
                                           ReplayNames{"TheScenariosOwnNames", "山田", "太郎", 0, ""},
                                           ReplayNames{"NeverEntered", nullptr, nullptr, 0, ""}),
                         [](const ::testing::TestParamInfo<ReplayNames>& info) { return info.param.name; });

TEST_F(MemoryScreenTest, AMissingSceneLabelReplaysNothingAndTheGalleryComesBack) {
    ASSERT_EQ(screen.Build(5), QLIB_S_OK);
    actions = {PushEvent("look", 99), Key(ScButton::Cancel)};
    screen.Run();
    // The two spaces enclose an empty label: the event call is still made, and the gallery must
    // recover from it.
    EXPECT_EQ(log.Events("event"), (std::vector<std::string>{"event  ismemory=1"}));
    EXPECT_EQ(GetCDBString(player->table.Get(), "event/99/label"), nullptr);  // nothing added to the table
    EXPECT_TRUE(InTree(screen.GetTabButton(5)));
}

TEST_F(MemoryScreenTest, ATabPressSwitchesTheListWithAFadeAndGivesTheFocusBack) {
    ASSERT_EQ(screen.Build(0), QLIB_S_OK);
    const RECT tab4 = TabRect(4);
    bool lockedDuringFade = false;
    QLibUISprite* focusBefore = nullptr;
    // Moving and pressing are separate steps, so the focus is read after the pointer has reached
    // the tab and before the press changes anything.
    actions = {[&] { MoveMouse(tab4.left + 5, tab4.top + 5); },
               [&] {
                   focusBefore = root->GetFocus();
                   MouseDown();
                   during = [&](int) {
                       // Overwritten on each call during the fade, so the flag ends with the last
                       // sample taken while fading.
                       if (display->fader->IsFading()) lockedDuringFade = screen.GetTabButton(0)->IsLocked();
                   };
                   wait = 40;
               },
               Up(),
               [&] {
                   EXPECT_EQ(screen.GetCurrentTab(), 4);
                   EXPECT_EQ(root->GetFocus(), focusBefore);
               },
               // A press on the current tab's own button changes nothing.
               ClickAt(tab4.left + 5, tab4.top + 5), Up(), Key(ScButton::Cancel)};
    log.lines.clear();
    screen.Run();
    EXPECT_TRUE(lockedDuringFade);
    EXPECT_EQ(screen.GetCurrentTab(), 4);
    for (int32_t t = 0; t < kTabCount; ++t) {
        EXPECT_EQ(screen.GetTabButton(t)->IsOn(), t == 4) << t;
        EXPECT_EQ(screen.GetTabList(t)->IsVisible() != 0, t == 4) << t;
        EXPECT_FALSE(screen.GetTabButton(t)->IsLocked());
    }
    // A single fade proves that the second press, on the tab already open, did not switch again.
    EXPECT_EQ(log.Events("fade"), (std::vector<std::string>{"fade 400"}));
}

}  // namespace
