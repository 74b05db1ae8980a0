// The refresh of the game's menu bar: which items are enabled and checked in the
// current state, and which screen-mode item shows the full-screen key.
#include "game/game_player.h"
#include "game/shell/menubar.h"
#include "game/shell/menubar_internal.h"
#include "scenario/scenario_player.h"

using namespace menubar;

// Splits the menu state into a few flags, combines them with the save lookups and the title and
// backlog flags to enable or grey items, then sets the checks and the full-screen shortcut. It
// keeps nothing between calls, so it can be repeated whenever an input changes, but the new state
// must be stored first. Without a player it stops after the enabling half.
void AVGMenubar::Refresh() {
    const int32_t state = GetState();
    const bool allOff = state == kNoItems;
    const bool busy = state == kIdleBusy || state == kGameBusy || state == kReplayBusy;
    // Relies on the numeric order of the states: 3 to 6 belong to a game or replay, so 4 is free
    // and 3 is in a game but busy.
    const bool inGame = state >= kGameBusy && state <= kReplay;
    const bool replay = state == kReplayBusy || state == kReplay;
    const bool free = inGame && !busy;

    const bool suspended = !FindSuspendedSave().empty();
    const bool lastAuto = !FindLastAutoSave().empty();
    IQScPlayer* player = GetScenarioPlayer();
    const bool title = player && ReadTreeLong(player->GetSystemCDB(), "titlescreen/exec") != 0;
    const bool backlog = player && ReadTreeLong(player->GetLocalCDB(), "system/history/active") != 0;

    const bool on = !allOff;
    SetItemEnabled(kGameMenu, on);
    // On the title screen no game runs and free is false, so the title flag alone enables this;
    // the load items below work alike.
    SetItemEnabled(kNewGame, on && !replay && (free || title));
    SetItemEnabled(kSuspendGame, on && free);
    SetItemEnabled(kAutoPlay, on && free);
    SetItemEnabled(kSkip, on && free);
    SetItemEnabled(kTextLog, on && free);
    SetItemEnabled(kSettings, on && !busy);
    SetItemEnabled(kScreenCapture, on);
    SetItemEnabled(kExit, on);
    SetItemEnabled(kSaveScreen, on && free && !replay);
    SetItemEnabled(kQuickSaveMenu, on && free && !replay);
    SetItemEnabled(kLoadScreen, on && !replay && (free || title));
    SetItemEnabled(kQuickLoadMenu, on && !replay && (free || title));
    SetItemEnabled(kAutoSaveMenu, on && free && !replay);
    SetItemEnabled(kLoadSuspended, suspended && on && !replay && (free || title));
    SetItemEnabled(kLoadLastAuto, lastAuto && on && free && !replay);
    SetItemEnabled(kScreenModeMenu, on);
    // An open backlog lifts the busy restriction, because OnHideTextWindow then toggles the
    // backlog's own key instead of posting a request.
    SetItemEnabled(kHideTextWindow, on && inGame && (!busy || backlog));
    SetItemEnabled(kMute, on);
    SetItemEnabled(kVolume, on && !busy);
    SetItemEnabled(kVersionInfo, on);
    if (!player) return;

    int32_t width = 0, height = 0, depth = 32;
    // These presets survive when there is no display, which leaves window mode checked.
    bool fullScreen = false;
    detail::DisplayMode(&width, &height, &depth, &fullScreen);
    IQCDBNode* system = player->GetSystemCDB();
    SetItemChecked(kAutoPlay, ReadTreeLong(system, "avg/auto_play/state") == 1);
    SetItemChecked(kSkip, ReadTreeLong(system, "avg/skip_to_menu/state") == 1);
    SetItemChecked(kTextLog, backlog);
    SetItemChecked(kWindowMode, !fullScreen);
    SetItemChecked(kFullScreenMode, fullScreen);
    // The full-screen key's name stands beside the mode the key would switch to.
    SetShortcut(FindItem(nullptr, kWindowMode), fullScreen ? "keyconf_fullscreen" : "");
    SetShortcut(FindItem(nullptr, kFullScreenMode), fullScreen ? "" : "keyconf_fullscreen");
    SetItemChecked(kHideTextWindow, ReadTreeLong(system, "avg/window_hide/state") == 1);
    SetItemChecked(kMute, ReadTreeLong(player->GetConfigCDB(), "sound/mute") == 1);
}
