// The director's request handlers and its per-frame manager job.
//
// The handlers keep their state in the player's system tree (window hidden, skip to
// menu, auto play) or in its configuration ("sound/mute"), where the game's screens
// and menu bar read it, and ask the menu bar to refresh itself after a change.
#include <cstring>

#include "core/if_singleton.h"
#include "scenario/sc_buttons.h"
#include "scenario/tree_paths.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "shell/menubar.h"
#include "shell/window.h"
#include "sound/music_mng.h"
#include "stage/director.h"
#include "stage/ease.h"
#include "stage/transition.h"

namespace {

// Does nothing when there is no window or no menu bar yet, so the handlers call it
// unconditionally, even when they changed no value.
void RefreshMenubar() {
    if (IQWindow* window = QLibIfSingleton<IQWindow>::Get(IID_IQWindow))
        if (QLibMenubar* menubar = window->GetMenubar()) menubar->Refresh();
}

// Can be null; each user tests the result before asking for buttons.
IQInput* Input() { return QLibIfSingleton<IQInput>::Get(IID_IQInput); }

// A missing player or system tree reads as 0, which the handlers take as "not enabled" or "not
// running".
int32_t SystemValue(IQScPlayer* player, const char* key) {
    IQCDBNode* system = player ? player->GetSystemCDB() : nullptr;
    return system ? system->CreateLong(key)->Get() : 0;
}

// The write is dropped silently when there is no player or system tree, so callers need no test of
// their own.
void SetSystemValue(IQScPlayer* player, const char* key, int32_t value) {
    if (IQCDBNode* system = player ? player->GetSystemCDB() : nullptr) system->CreateLong(key)->Set(value);
}

// The music goes down by this much (hundredths of a decibel) over this time while a
// voice plays.
constexpr int32_t kDuckAmount = 1000;
// In milliseconds, used for the way down and again for the way back up.
constexpr int32_t kDuckTime = 700;

}  // namespace

// Fades both windows out, hides them, waits for a fresh press, then restores and fades them in.
// The state flag is 1 only between the two fades and through the second one. The handler blocks
// its caller and steps frames itself through WaitFrame.
QLIB_SC_SEQ_RESULT QLibScDirector::OnWinHide(const char*, const char*, IQScPlayer* player) {
    if (!player) player = m_player.Get();
    // Either window may be missing, so every later use of the array tests the entry.
    QLibScWindow* windows[2] = {m_textWindow.Get(), m_menuWindow.Get()};
    auto setAlpha = [&windows](int32_t alpha) {
        for (QLibScWindow* w : windows)
            if (w) w->SetAlpha(uint8_t(alpha));
    };
    // Without frames to step no input could ever bring the windows back.
    const bool canWait = HasCurrentApp();
    QLibTimeCounter clock;
    WaitFrame();
    clock.Start(0, 0);
    WaitFrame();
    // Remembered before anything is hidden, so that a window which was already invisible does not
    // appear when the others come back.
    bool visible[2];
    for (int i = 0; i < 2; ++i) visible[i] = windows[i] && windows[i]->IsVisible();
    while (canWait && clock.GetTime() < 100) {
        // Half cosine from opaque to clear: at 50 ms the weight is about 0.5 and the alpha 127.
        setAlpha(Ease(4, 100, clock.GetTime(), 255, 0));
        WaitFrame();
    }
    for (QLibScWindow* w : windows)
        if (w) w->SetVisible(false);
    SetSystemValue(player, treepath::kAvgWindowHideState, 1);
    // Two waits are needed. The first lets go of the press that asked for hiding; without it the
    // second loop would end at once and the windows would come straight back.
    if (IQInput* input = Input(); input && canWait) {
        while (input->AnyPressed()) WaitFrame();
        while (!input->AnyPressed()) WaitFrame();
    }
    // The fade-out loop ends on its last frame before 100 ms, possibly short of 0. Clearing the
    // alpha before the windows turn visible keeps them from flashing up ahead of the fade-in.
    setAlpha(0);
    for (int i = 0; i < 2; ++i)
        if (windows[i]) windows[i]->SetVisible(visible[i]);
    WaitFrame();
    clock.Start(0, 0);
    WaitFrame();
    while (canWait && clock.GetTime() < 100) {
        setAlpha(Ease(4, 100, clock.GetTime(), 0, 255));
        WaitFrame();
    }
    // The loop stops short of its end value, so full opacity is set here. When no frames can be
    // stepped, this is also what undoes the alpha of 0 set above.
    setAlpha(255);
    SetSystemValue(player, treepath::kAvgWindowHideState, 0);
    // The press that brought the windows back does nothing else.
    if (m_player) m_player->ClearPendingRequest();
    return QLIB_SC_SEQ_CONTINUE;
}

// The result alone carries the request: EXIT ends the sequence, and no state is touched.
QLIB_SC_SEQ_RESULT QLibScDirector::OnQuit(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_EXIT; }

// Both words are compared exactly and both need the enable flag. Any other word, or a null param,
// leaves the state as it is and only refreshes the menu bar.
QLIB_SC_SEQ_RESULT QLibScDirector::OnSkipToMenu(const char*, const char* param, IQScPlayer* player) {
    if (!player) player = m_player.Get();
    if (SystemValue(player, treepath::kAvgSkipToMenuEnable) != 0 && param) {
        if (std::strcmp(param, "start") == 0)
            SetSystemValue(player, treepath::kAvgSkipToMenuState, 1);
        else if (std::strcmp(param, "stop") == 0)
            SetSystemValue(player, treepath::kAvgSkipToMenuState, 0);
    }
    RefreshMenubar();
    return QLIB_SC_SEQ_CONTINUE;
}

// Auto play starts only while its enable flag is set; otherwise the state keeps its value.
QLIB_SC_SEQ_RESULT QLibScDirector::OnAutoPlayBegin(const char*, const char*, IQScPlayer* player) {
    if (!player) player = m_player.Get();
    if (SystemValue(player, treepath::kAvgAutoPlayEnable) != 0) SetSystemValue(player, treepath::kAvgAutoPlayState, 1);
    RefreshMenubar();
    return QLIB_SC_SEQ_CONTINUE;
}

// Unlike the start, ending does not look at the enable flag, so auto play can be stopped after it
// has been disabled.
QLIB_SC_SEQ_RESULT QLibScDirector::OnAutoPlayEnd(const char*, const char*, IQScPlayer* player) {
    if (!player) player = m_player.Get();
    SetSystemValue(player, treepath::kAvgAutoPlayState, 0);
    RefreshMenubar();
    return QLIB_SC_SEQ_CONTINUE;
}

// Toggles by the stored state. The player is passed on as received, because both handlers replace
// a null one themselves. With auto play disabled and the state at 0, a toggle changes nothing.
QLIB_SC_SEQ_RESULT QLibScDirector::OnAutoPlay(const char* name, const char* param, IQScPlayer* player) {
    if (SystemValue(player ? player : m_player.Get(), treepath::kAvgAutoPlayState) == 0)
        return OnAutoPlayBegin(name, param, player);
    return OnAutoPlayEnd(name, param, player);
}

QLIB_SC_SEQ_RESULT QLibScDirector::OnHistory(const char*, const char*, IQScPlayer* player) {
    if (!player) player = m_player.Get();
    if (!player) return QLIB_SC_SEQ_CONTINUE;
    player->ShowHistory();
    RefreshMenubar();
    // A load that is pending once the history has been shown must leave the running sequence,
    // hence EXIT instead of going on with the old page.
    return player->HasPendingLoad() ? QLIB_SC_SEQ_EXIT : QLIB_SC_SEQ_CONTINUE;
}

QLIB_SC_SEQ_RESULT QLibScDirector::OnMute(const char*, const char*, IQScPlayer* player) {
    if (!player) player = m_player.Get();
    if (IQCDBNode* config = player ? player->GetConfigCDB() : nullptr) {
        IQCDBDataLong* mute = config->CreateLong(treepath::kSoundMute);
        // Any value other than 0 counts as muted and turns to 0, so the item holds 0 or 1 after
        // the first toggle.
        mute->Set(mute->Get() == 0 ? 1 : 0);
        player->KeepGlobalCopy();  // a termination right after the key keeps it
    }
    RefreshMenubar();
    return QLIB_SC_SEQ_CONTINUE;
}

// Both clocks run from construction. Phase 0 means the music is at its normal volume; the wheel
// clock also holds back the history button for the first 300 ms.
QLibScDirector::ManagerJob::ManagerJob(QLibScDirector* director) : m_director(director) {
    m_duck.Start(0, 0);
    m_wheel.Start(0, 0);
}

bool QLibScDirector::ManagerJob::IsVoicePlaying() {
    QLibScVoiceMng* voices = m_director ? m_director->GetVoiceMng() : nullptr;
    return voices && voices->IsPlaying();
}

// Input is served only while no request runs, so a handler that steps frames itself does not get
// new requests posted from here. The music is served in either case, which keeps a volume ramp
// moving during a long request.
void QLibScDirector::ManagerJob::Update() {
    QLibJob::Update();
    IQScPlayer* player = m_director ? m_director->GetPlayer() : nullptr;
    if (!player) return;
    if (!player->IsRequestRunning()) {
        ServeSkipToMenu(player);
        ServeShortcuts(player);
    }
    ServeMusicDuck(player);
}

// Starting goes through a posted request, while stopping writes the state directly. The state is
// read once per call, so the press that starts a skip cannot also end it in the same call.
void QLibScDirector::ManagerJob::ServeSkipToMenu(IQScPlayer* player) {
    IQInput* input = Input();
    IQCDBNode* system = player ? player->GetSystemCDB() : nullptr;
    const bool enabled = m_skipToMenuEnable.ReadOrCreateLong(system) != 0;
    if (m_skipToMenuState.ReadOrCreateLong(system) == 0) {
        if (enabled && ButtonPressed(input, ScButton::SkipToMenu)) player->PostRequest("skip_to_menu", "start");
    } else if (enabled && input && input->AnyPressed()) {
        // Any input ends a running skip to the next menu.
        m_skipToMenuState.WriteLong(system, 0);
    }
}

// Posts at most one request per call. The order is the priority: the first table, the history
// button, Page Down, then the second table.
void QLibScDirector::ManagerJob::ServeShortcuts(IQScPlayer* player) {
    IQInput* input = Input();
    if (!input) return;
    struct Shortcut {
        uint32_t button;
        const char* request;
        const char* param;
    };
    static const Shortcut before[] = {
        {ScButton::SystemMenu, "system", "free"},
        {ScButton::Menu, "system", "fix"},
        {ScButton::HideWindow, "win_hide", nullptr},
    };
    static const Shortcut after[] = {
        {ScButton::PageUp, "history", nullptr},  {ScButton::AutoPlay, "autoplay", nullptr},
        {ScButton::Mute, "mute", nullptr},       {ScButton::QuickSave, "qsave", nullptr},
        {ScButton::QuickLoad, "qload", nullptr}, {ScButton::BackLastAuto, "backlastauto", nullptr},
    };
    for (const Shortcut& s : before)
        if (ButtonPressed(input, s.button)) {
            player->PostRequest(s.request, s.param);
            return;
        }
    // Page Down presses both history buttons: right after a wheel-down (or page key)
    // press the backlog stays shut.
    if (ButtonPressed(input, ScButton::History)) {
        // Page Down at 0 ms and the history button at 120 ms posts nothing; at 301 ms it would. A
        // press that is held back still ends the call, so no later shortcut is served in its
        // place.
        if (m_wheel.GetTime() > 300) player->PostRequest("history", nullptr);
        return;
    }
    if (ButtonPressed(input, ScButton::PageDown)) {
        // Page Down posts no request of its own; it only restarts the clock tested above.
        m_wheel.Start(0, 0);
        return;
    }
    for (const Shortcut& s : after)
        if (ButtonPressed(input, s.button)) {
            player->PostRequest(s.request, s.param);
            return;
        }
}

// A small state machine on the phase of m_duck: 0 idle, 2 going down, 1 held down, 3 going up,
// then 0 again. Update calls it only after getting a player from m_director, so the director is
// not null here.
void QLibScDirector::ManagerJob::ServeMusicDuck(IQScPlayer* player) {
    IQMusicMng* music = m_director->GetMusic();
    bool voice = false;
    if (IQCDBNode* config = player->GetConfigCDB()) {
        const char* mode = m_musicOverVoice.ReadOrCreateText(config);
        // Both modes lower the music by the same amount. Any other mode leaves voice false, so
        // changing the setting while the music is down brings it back up.
        if (std::strcmp(mode, "down_more") == 0 || std::strcmp(mode, "down") == 0) voice = IsVoicePlaying();
    }
    if (!music) return;
    const int32_t t = m_duck.GetTime();
    switch (m_duck.GetPhase()) {
        case 0:
            if (voice) {
                // Saved only on leaving idle. All later phases compute from this value, so a
                // volume set elsewhere meanwhile is overwritten.
                m_savedVolume = music->GetVolume();
                m_duck.Start(0, 2);
            }
            break;
        case 2:
            // The ramp runs to its end even if the voice stops first; phase 1 then notices the
            // silence. Linear: at 350 ms the music is 500 below the saved volume.
            if (t < kDuckTime) {
                music->SetVolume(m_savedVolume - Ease(0, kDuckTime, t, 0, kDuckAmount));
            } else {
                m_duck.Start(0, 1);
                music->SetVolume(m_savedVolume - kDuckAmount);
            }
            break;
        case 1:
            music->SetVolume(m_savedVolume - kDuckAmount);
            if (!voice) m_duck.Start(0, 3);
            break;
        case 3:
            // True from 700 ms on. A voice that starts during the way up waits for phase 0, and by
            // then the full volume is back, so a lowered value is never saved as the normal one.
            if (t > kDuckTime - 1) {
                m_duck.Start(0, 0);
                music->SetVolume(m_savedVolume);
            } else {
                // The same line backwards: 175 ms in, the music is still 750 below the saved
                // volume.
                music->SetVolume(m_savedVolume - Ease(0, kDuckTime, t, kDuckAmount, 0));
            }
            break;
        // An unknown phase goes back to idle without touching the volume.
        default: m_duck.Start(0, 0); break;
    }
}
