// The observe job with scripted button states, focus, requests and settings.
#include "core/callback.h"
#include "fake_sc_system.h"
#include "scenario/sc_buttons.h"
#include "scenario_fixture.h"

namespace {
using namespace sctest;

constexpr uint32_t kPressed = 0x111, kHeld = 0x100, kRepeat = 0x110;

class ObserveTest : public ScenarioTest {
protected:
    ref_ptr<FakeScSystem> fake = MakeRef<FakeScSystem>();
    TempFolder shots;
    void SetUp() override {
        fake->Install();
        fake->shotFolder = shots.Root();
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    }
    // One frame of the job.
    int32_t Frame() {
        player->GetObserveJob()->Update();
        return player->GetSkipMode();
    }
    IQCDBNode* Config() { return player->GetConfigCDB(); }
    void SetSystem(const char* path, int32_t v) { system->CreateLong(path)->Set(v); }
    int32_t SystemLong(const char* path) { return GetCDBLong(system.Get(), path)->Get(); }
};

TEST_F(ObserveTest, SkipModeFromTheButtons) {
    struct Case {
        std::map<uint32_t, uint32_t> states;
        int32_t mode;
    } cases[] = {
        {{}, 0},
        {{{ScButton::Advance, kPressed}}, 1},
        {{{ScButton::PageDown, kPressed}}, 1},
        {{{ScButton::Advance, kHeld}}, 0},    // held, not pressed in this frame
        {{{ScButton::Advance, kRepeat}}, 0},  // an auto-repeat is no new press
        {{{ScButton::SkipHeld, kHeld}}, 2},
        {{{ScButton::CtrlSkip, kPressed}}, 3},
        {{{ScButton::SkipHeld, kHeld}, {ScButton::CtrlSkip, kHeld}}, 3},
        {{{ScButton::SkipHeld, kHeld}, {ScButton::Advance, kPressed}}, 2},
    };
    for (const Case& c : cases) {
        fake->states = c.states;
        EXPECT_EQ(Frame(), c.mode);
    }
    // A mode of 1 lasts one frame.
    fake->states = {{ScButton::Advance, kPressed}};
    EXPECT_EQ(Frame(), 1);
    fake->states.clear();
    EXPECT_EQ(Frame(), 0);
}

TEST_F(ObserveTest, FocusBlocksSkippingButNotScreenshots) {
    int sprite = 0;
    fake->focus.sprite = &sprite;
    fake->states = {{ScButton::SkipHeld, kHeld}, {ScButton::Advance, kPressed}, {ScButton::Screenshot, kPressed}};
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(fake->shots.size(), 1u);
    // Without an input neither skips nor shots happen.
    fake->focus.sprite = nullptr;
    fake->hasInput = false;
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(fake->shots.size(), 1u);
}

TEST_F(ObserveTest, SkipToMenuAndAutoPlayStates) {
    // Enabled (Open set it) and running: mode 5; the auto play stops with it.
    SetSystem("avg/skip_to_menu/state", 1);
    SetSystem("avg/auto_play/state", 1);
    EXPECT_EQ(Frame(), 5);
    EXPECT_EQ(SystemLong("avg/auto_play/state"), 0);
    // The advance button cancels it in that frame.
    fake->states = {{ScButton::Advance, kPressed}};
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(SystemLong("avg/skip_to_menu/state"), 0);
    // A pending request gives 1 and cancels it too.
    fake->states.clear();
    SetSystem("avg/skip_to_menu/state", 1);
    player->PostRequest("menu", "");
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(SystemLong("avg/skip_to_menu/state"), 0);
    player->ClearPendingRequest();
    // Not enabled: the state is cleared; auto play is stopped when not allowed.
    SetSystem("avg/skip_to_menu/enable", 0);
    SetSystem("avg/skip_to_menu/state", 1);
    SetSystem("avg/auto_play/state", 1);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(SystemLong("avg/skip_to_menu/state"), 0);
    EXPECT_EQ(SystemLong("avg/auto_play/state"), 1);
    SetSystem("avg/auto_play/enable", 0);
    Frame();
    EXPECT_EQ(SystemLong("avg/auto_play/state"), 0);
}

TEST_F(ObserveTest, RunningRequestClearsModeAndStatesEveryFrame) {
    using Handler = QLibFunctionCallBackProc<QLIB_SC_SEQ_RESULT(const char*, const char*, IQScPlayer*)>;
    std::vector<int32_t> modes;
    auto handler = MakeRef<Handler>([&](const char*, const char*, IQScPlayer*) {
        for (int i = 0; i < 2; ++i) {
            fake->states = {{ScButton::SkipHeld, kHeld}};
            SetSystem("avg/auto_play/state", 1);
            SetSystem("avg/skip_to_menu/state", 1);
            modes.push_back(Frame());
            EXPECT_EQ(SystemLong("avg/auto_play/state"), 0);
            EXPECT_EQ(SystemLong("avg/skip_to_menu/state"), 0);
        }
        return QLIB_SC_SEQ_CONTINUE;
    });
    player->RegisterRequest("system", handler.Get());
    player->SetRunDepth(1);
    player->PostRequest("system", "free");
    player->DispatchRequest();
    player->SetRunDepth(0);
    EXPECT_EQ(modes, (std::vector<int32_t>{0, 0}));
}

TEST_F(ObserveTest, VolumesFollowTheSettingsEveryFrame) {
    struct Case {
        int32_t master, bgm, se, mute;
        int32_t masterLevel, bgmLevel, seLevel;
    } cases[] = {
        {0, -4, -2, 0, 0, -800, -200},        // the defaults
        {3, -1, -5, 0, 0, -50, -1250},        // above 0 is full volume
        {-12, -10, 0, 0, -5000, -5000, 0},    // below -10 is -10, not silent
        {-2, -3, -4, 1, -10000, -450, -800},  // mute: master only
    };
    for (const Case& c : cases) {
        Config()->CreateLong("sound/master")->Set(c.master);
        Config()->CreateLong("sound/bgm")->Set(c.bgm);
        Config()->CreateLong("sound/se")->Set(c.se);
        Config()->CreateLong("sound/mute")->Set(c.mute);
        Frame();
        EXPECT_EQ(fake->master, c.masterLevel);
        EXPECT_EQ(fake->music, c.bgmLevel);
        EXPECT_EQ(fake->effect, c.seLevel);
    }
    EXPECT_EQ(QLibScenario::VolumeLevel(-1), -50);
    EXPECT_EQ(QLibScenario::VolumeLevel(-2), -200);
}

TEST_F(ObserveTest, SettingsReplacedBetweenFramesActOnTheNextFrame) {
    Config()->CreateLong("sound/bgm")->Set(-2);
    Frame();
    EXPECT_EQ(fake->music, -200);
    // The item removed and made again, then made of another type (read as 0 and
    // replaced by a number).
    Config()->RemoveData("sound/bgm");
    Config()->CreateLong("sound/bgm")->Set(-3);
    Frame();
    EXPECT_EQ(fake->music, -450);
    Config()->RemoveData("sound/bgm");
    Config()->CreateString("sound/bgm")->Set("-5");
    Frame();
    EXPECT_EQ(fake->music, 0);
    EXPECT_EQ(ReadCDBLong(Config(), "sound/bgm", 1), 0);
    // The whole configuration loaded from another tree, as the settings dialog applies it.
    ref_ptr<IQCDBNode> applied = CreateCDBNode();
    applied->CreateLong("sound/bgm")->Set(-1);
    applied->CreateLong("sound/mute")->Set(1);
    applied->CreateString("control/mouse_hide")->Set("2sec");
    Config()->CopyFrom(applied.Get());
    Frame();
    EXPECT_EQ(fake->music, -50);
    EXPECT_EQ(fake->master, -10000);
    EXPECT_EQ(fake->hideTimes.back(), 2000);
    // The configuration node itself removed: a new, empty one is read.
    IQCDBNode* old = Config();
    old->GetRoot()->RemoveNode("config/v2.0");
    Frame();
    EXPECT_EQ(fake->music, 0);
    EXPECT_EQ(fake->master, 0);
    EXPECT_NE(GetCDBLong(Config(), "sound/bgm"), nullptr);
    // Auto play switched off in the system tree ends a running auto play next frame.
    SetSystem("avg/auto_play/state", 1);
    SetSystem("avg/auto_play/enable", 1);
    Frame();
    EXPECT_EQ(SystemLong("avg/auto_play/state"), 1);
    SetSystem("avg/auto_play/enable", 0);
    Frame();
    EXPECT_EQ(SystemLong("avg/auto_play/state"), 0);
}

TEST_F(ObserveTest, CursorFollowsANewFocusOnce) {
    int a = 0, b = 0;
    Config()->CreateString("control/mouse_move")->Set("enable");
    fake->focus = QLibScFocus{&a, true, 120, 45};
    Frame();
    Frame();  // the same focus: no second move
    EXPECT_EQ(fake->cursorMoves, (std::vector<std::pair<int32_t, int32_t>>{{120, 45}}));
    fake->focus = QLibScFocus{&b, true, 300, 200};
    Frame();
    EXPECT_EQ(fake->cursorMoves.size(), 2u);
    EXPECT_EQ(fake->cursorMoves.back(), (std::pair<int32_t, int32_t>{300, 200}));

    // No move without links, while fading, while inactive, or when not enabled; the
    // last focus is still taken each frame, so the focus does not move later.
    struct Case {
        bool links, fading, active;
        const char* setting;
    } cases[] = {{false, false, true, "enable"},
                 {true, true, true, "enable"},
                 {true, false, false, "enable"},
                 {true, false, true, "disable"}};
    for (const Case& c : cases) {
        int sprite = 0;
        fake->focus = QLibScFocus{&sprite, c.links, 1, 1};
        fake->fading = c.fading;
        fake->active = c.active;
        Config()->CreateString("control/mouse_move")->Set(c.setting);
        Frame();
        fake->fading = false;
        fake->active = true;
        Config()->CreateString("control/mouse_move")->Set("enable");
        Frame();
        EXPECT_EQ(fake->cursorMoves.size(), 2u);
        fake->focus = QLibScFocus{};
        Frame();
    }
}

TEST_F(ObserveTest, CursorHideTimeEveryFrame) {
    Frame();
    EXPECT_EQ(fake->hideTimes.back(), 5000);
    Config()->CreateString("control/mouse_hide")->Set("10sec");
    Frame();
    EXPECT_EQ(fake->hideTimes.back(), 10000);
    const size_t n = fake->hideTimes.size();
    Config()->CreateString("control/mouse_hide")->Set("1sec");
    Frame();
    EXPECT_EQ(fake->hideTimes.size(), n);
}

}  // namespace
