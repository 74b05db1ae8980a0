// The director's request handlers and its per-frame manager job.
#include "director_fixture.h"
#include "shell/menubar.h"
#include "shell/window.h"

using namespace directortest;

namespace {

// Counts calls to Refresh, so a test can tell whether a request handler redrew the menu bar even
// when no state changed.
class CountingMenubar : public QLibMenubar {
public:
    void Refresh() override { ++refreshes; }
    int refreshes = 0;
};

// A main window that only hands out its menu bar.
class MenubarWindow : public QLibUnknown<IQWindow> {
public:
    HRESULT Create(const char*, uint32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    HRESULT CreateEx(uint32_t, const char*, uint32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    HRESULT SetStyle(uint32_t) override { return 0; }
    HRESULT SetStyleEx(uint32_t, uint32_t) override { return 0; }
    uint32_t GetStyle() override { return 0; }
    uint32_t GetStyleEx() override { return 0; }
    HWND GetHWND() override { return nullptr; }
    bool SetPos(int32_t, int32_t) override { return true; }
    bool SetSize(int32_t, int32_t) override { return true; }
    bool SetClientSize(int32_t, int32_t) override { return true; }
    bool SetTopMost(bool) override { return true; }
    void GetPos(int32_t*, int32_t*) override {}
    void GetSize(int32_t*, int32_t*) override {}
    void GetClientSize(int32_t*, int32_t*) override {}
    HRESULT SetTitle(const char*) override { return 0; }
    HRESULT SetIcon(IQBg*) override { return 0; }
    void Show(bool) override {}
    bool IsVisible() override { return true; }
    HRESULT SetCursor(platform::HCURSOR) override { return 0; }
    HRESULT SetCursorVisible(bool) override { return 0; }
    HRESULT ModifyStyle(uint32_t, uint32_t, uint32_t) override { return 0; }
    HRESULT SetMenubar(QLibMenubar*, QLibJob*) override { return 0; }
    // Points into this object, so the menu bar lives exactly as long as the window and callers
    // must not delete it.
    QLibMenubar* GetMenubar() override { return &menubar; }
    HRESULT AddHook(QLibWindowHook*) override { return 0; }
    HRESULT RemoveHook(QLibWindowHook*) override { return 0; }
    LRESULT Dispatch(uint32_t, WPARAM, LPARAM) override { return 0; }
    CountingMenubar menubar;
};

// Runs the request handlers of an opened director, with a main window whose menu bar counts its
// refreshes.
class RequestTest : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        // Set before the director opens, so the window can already be found through the singleton
        // while the director starts.
        QLibIfSingleton<IQWindow>::Set(IID_IQWindow, window.Get());
        OpenDirector();
    }
    void TearDown() override {
        // The fixture is torn down first, so the window stays registered until that is done; the
        // member reference keeps it alive throughout.
        DirectorFixture::TearDown();
        QLibIfSingleton<IQWindow>::Set(IID_IQWindow, nullptr);
    }
    // Reads through CreateLong, which hands back the existing entry for a known key, so values set
    // earlier are seen. The result is used at once and must not be null.
    int32_t Sys(const char* key) { return player->system->CreateLong(key)->Get(); }
    // Posts and dispatches in one call, so the handler has finished, with any frames it ran
    // itself, when its result comes back.
    QLIB_SC_SEQ_RESULT Request(const char* name, const char* param = "") {
        player->PostRequest(name, param);
        return player->DispatchRequest();
    }
    int Refreshes() const { return window->menubar.refreshes; }
    ref_ptr<MenubarWindow> window{new MenubarWindow};
};

}  // namespace

// "autoplay" toggles the state, but only while enabled; "autoplay_begin" and "autoplay_end" set it
// to 1 and 0.
TEST_F(RequestTest, AutoPlay) {
    EXPECT_EQ(Request("autoplay"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Sys("avg/auto_play/state"), 0) << "disabled";
    player->system->CreateLong("avg/auto_play/enable")->Set(1);
    EXPECT_EQ(Request("autoplay"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Sys("avg/auto_play/state"), 1);
    EXPECT_EQ(Request("autoplay"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Sys("avg/auto_play/state"), 0);
    EXPECT_EQ(Request("autoplay_begin"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Sys("avg/auto_play/state"), 1);
    player->system->CreateLong("avg/auto_play/enable")->Set(0);
    EXPECT_EQ(Request("autoplay_end"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Sys("avg/auto_play/state"), 0) << "ends even when disabled";
    // Five requests, five refreshes: the first one counts too, although it was disabled and left
    // the state at 0.
    EXPECT_EQ(Refreshes(), 5);
}

TEST_F(RequestTest, SkipToMenuMuteQuitHistory) {
    EXPECT_EQ(Request("skip_to_menu", "start"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Sys("avg/skip_to_menu/state"), 0);
    player->system->CreateLong("avg/skip_to_menu/enable")->Set(1);
    Request("skip_to_menu", "start");
    EXPECT_EQ(Sys("avg/skip_to_menu/state"), 1);
    // The upper-case word must not end the running skip: the state was 1 before and stays 1.
    Request("skip_to_menu", "START");
    EXPECT_EQ(Sys("avg/skip_to_menu/state"), 1);
    Request("skip_to_menu", "stop");
    EXPECT_EQ(Sys("avg/skip_to_menu/state"), 0);

    // Any nonzero value counts as muted. The toggle takes 7 to 0 and then 0 to 1, so it is a
    // logical flip and not a bitwise one.
    player->config->CreateLong("sound/mute")->Set(7);
    EXPECT_EQ(Request("mute"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(player->config->CreateLong("sound/mute")->Get(), 0);
    Request("mute");
    EXPECT_EQ(player->config->CreateLong("sound/mute")->Get(), 1);

    EXPECT_EQ(Request("quit"), QLIB_SC_SEQ_EXIT);

    EXPECT_EQ(Request("history"), QLIB_SC_SEQ_CONTINUE);
    // With a load pending, "history" returns EXIT in place of CONTINUE. The history is shown both
    // times, hence the count of 2.
    player->pendingLoad = true;
    EXPECT_EQ(Request("history"), QLIB_SC_SEQ_EXIT);
    EXPECT_EQ(player->historyShown, 2);
}

// The handler runs its own frames and returns only when the windows are back, so the input has to
// change from inside the frame hook.
TEST_F(RequestTest, WinHideWaitsForReleaseThenPress) {
    ref_ptr<FakeTextWindow> text(new FakeTextWindow);
    ref_ptr<FakeMenuWindow> menu(new FakeMenuWindow);
    director->SetTextWindow(text.Get());
    director->SetMenuWindow(menu.Get());
    menu->SetVisible(false);
    Step();
    frames = 0;
    int hiddenFrames = 0;
    input->anyPressed = true;  // the key of the request is still held
    // The key is held until frame 15, free until frame 20, then pressed again. Only that second
    // press may end the hiding; a handler that took the held key as a press would return far too
    // early.
    onFrame = [&](int frame) {
        if (!text->IsVisible() && Sys("avg/window_hide/state") == 1) ++hiddenFrames;
        if (frame == 15) input->anyPressed = false;
        if (frame == 20) {
            input->anyPressed = true;
            // Posted during the wait, this must be gone afterwards, or the click that brings the
            // windows back would also trigger a request. The final check for a null pending
            // request covers it.
            player->PostRequest("mute", "");  // what the press posts is dropped
        }
    };
    EXPECT_EQ(Request("win_hide"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_GE(hiddenFrames, 10) << "hidden until released and pressed again";
    EXPECT_GE(frames, 20);
    EXPECT_TRUE(text->IsVisible());
    EXPECT_FALSE(menu->IsVisible()) << "a window hidden before stays hidden";
    EXPECT_EQ(text->GetAlpha(), 255);
    EXPECT_EQ(menu->GetAlpha(), 255);
    EXPECT_EQ(Sys("avg/window_hide/state"), 0);
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
}

TEST_F(RequestTest, ShortcutsBecomeRequests) {
    // Copies the text before clearing, since the pointer belongs to the player and may not outlive
    // the clear. Gives an empty string when nothing is pending, and leaves the slot empty for the
    // next check.
    auto pending = [&]() -> std::string {
        const char* r = player->GetPendingRequest();
        std::string s = r ? r : "";
        player->ClearPendingRequest();
        return s;
    };
    // At most one request a frame, the first of the fixed order.
    input->Hit(0x1000001a);  // mute
    input->Hit(0x10000017);  // win_hide
    Step();
    EXPECT_EQ(pending(), "win_hide");
    input->ReleaseAll();
    input->states[0x10000019] = 0x110;  // auto-repeat is no press
    Step();
    EXPECT_EQ(pending(), "");
    input->ReleaseAll();
    input->Hit(0x1000001f);
    Step();
    EXPECT_EQ(pending(), "backlastauto");
    input->ReleaseAll();

    // The history button right after a wheel-down opens nothing.
    frameMs = 100;
    // With 100 ms frames, the history button comes one frame after this wheel-down and is ignored.
    input->Hit(0x10000016);
    Step();
    input->ReleaseAll();
    EXPECT_EQ(pending(), "");
    input->Hit(0x10000014);
    Step();
    input->ReleaseAll();
    EXPECT_EQ(pending(), "");
    // Four more frames, 400 ms, let the block from the wheel-down run out. The next hit sets both
    // buttons in one frame, and that must still open the history.
    Step(4);
    input->Hit(0x10000014);
    input->Hit(0x10000016);  // Page Down: both buttons
    Step();
    input->ReleaseAll();
    EXPECT_EQ(pending(), "history");

    // Skip to menu: only when enabled; any input ends a running one.
    input->Hit(0x10000018);
    Step();
    EXPECT_EQ(pending(), "");
    // The hit above has not been released, so the same input that gave nothing while disabled now
    // gives the request.
    player->system->CreateLong("avg/skip_to_menu/enable")->Set(1);
    Step();
    input->ReleaseAll();
    EXPECT_EQ(pending(), "skip_to_menu");
    // Sets the running state by hand. A frame without input leaves it at 1, and the next one, with
    // something pressed, ends it.
    player->system->CreateLong("avg/skip_to_menu/state")->Set(1);
    Step();
    EXPECT_EQ(Sys("avg/skip_to_menu/state"), 1);
    input->anyPressed = true;
    Step();
    EXPECT_EQ(Sys("avg/skip_to_menu/state"), 0);
}

namespace {
// Lets a test decide whether a voice is playing, while the rest of the manager job runs unchanged.
class VoiceJob : public QLibScDirector::ManagerJob {
public:
    using ManagerJob::ManagerJob;
    bool IsVoicePlaying() override { return voice; }
    bool voice = false;
};
}  // namespace

TEST_F(RequestTest, MusicGoesDownWhileAVoicePlays) {
    ref_ptr<RecordingMusic> music(new RecordingMusic);
    QLibIfSingleton<IQMusicMng>::Set(IQMusicMng::IID, music.Get());
    // A start value other than 0 shows that the volume returns to what was saved and not to a
    // fixed default.
    music->volume = -500;
    ref_ptr<VoiceJob> job(new VoiceJob(director.Get()));
    root->AddChild(job.Get(), 0);
    frameMs = 100;
    Step();
    job->voice = true;
    Step();  // phase 0: the volume is saved
    EXPECT_EQ(job->GetDuckPhase(), 0) << "the other value leaves the music alone";
    player->config->CreateString("sound/music_over_voice")->Set("down");
    Step();
    // As the steps below show, phase 0 is idle, 2 is lowering, 1 is held low and 3 is raising.
    // This frame only begins the lowering.
    EXPECT_EQ(job->GetDuckPhase(), 2);
    Step();
    // The drop of 1000 is spread over seven frames of 100 ms: 1000 / 7 gives 142 in whole numbers
    // for the first one.
    EXPECT_EQ(music->volume, -500 - 142);
    job->voice = false;  // once begun, the lowering runs to its end
    // Six more frames make seven, so the volume reaches -500 - 1000 = -1500 and is held, although
    // the voice has already stopped.
    Step(6);
    EXPECT_EQ(job->GetDuckPhase(), 1);
    EXPECT_EQ(music->volume, -1500);
    Step();
    EXPECT_EQ(job->GetDuckPhase(), 3);
    // Raising takes seven frames as well and ends at the saved -500, back in the idle phase.
    Step(7);
    EXPECT_EQ(music->volume, -500);
    EXPECT_EQ(job->GetDuckPhase(), 0);
    // The job is closed while the music is still registered; then the singleton is cleared so
    // later tests don't find this object.
    job->Close();
    QLibIfSingleton<IQMusicMng>::Set(IQMusicMng::IID, nullptr);
}

// The wait for a release and a new press could never end without input or without frames, so the
// handler must return by itself and leave the windows shown.
TEST_F(RequestTest, WinHideWithoutInputOrFramesDoesNotHang) {
    ref_ptr<FakeTextWindow> text(new FakeTextWindow);
    director->SetTextWindow(text.Get());
    QLibIfSingleton<IQInput>::Set(IID_IQInput, nullptr);
    EXPECT_EQ(Request("win_hide"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(text->IsVisible());
    QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());
    // Input is back, but with no application no frame can run and the input could never change.
    // Alpha and state must still end at their normal values.
    UnregisterApp();
    EXPECT_EQ(Request("win_hide"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(text->GetAlpha(), 255);
    EXPECT_EQ(Sys("avg/window_hide/state"), 0);
}
