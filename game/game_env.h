// What the game's windows and widgets take from the running game: the logical screen
// size, the frame step of modal waits, the dispatch of the scenario player's pending
// request (which a modal box keeps doing while it waits), the font settings of the
// common windows, and the sound of the widgets.
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "game/font_sets.h"
#include "image/geometry.h"

// The common windows' text is drawn with kFontSetCommon20 (game/font_sets.h), paired
// with this ruby setting.
constexpr GUID kFontSetCommonSecond = MakeGUID("{9DC84D2E-3D74-4B61-ACA5-3227AF9A97E1}");

// The logical screen the game's windows are placed on: the size of the root job's
// screen, which the display makes from the application's width and height; 1600 x 1200
// before there is one.
SIZE GetGameScreenSize();

// One frame of the current application (its DoFrame). False (nothing done) without a
// current application, so a modal wait can give up instead of spinning. Throws what
// DoFrame throws (the quit exception ends every modal wait).
bool StepGameFrame();

// Dispatches the pending request of the scenario player of the game run
// (GetScenarioPlayer, game/game_player.h); nothing without one.
void DispatchPendingRequest();

// The system sound effects that start-up registers with the sound-effect manager.
constexpr int32_t kSeSelect = 0;   // "se/se_select01.wav": a widget takes the focus
constexpr int32_t kSeConfirm = 1;  // "se/se_confirm01.wav": a widget is chosen
// Plays a registered sound effect through the sound-effect manager; nothing without a
// manager or for a negative id.
void PlayGameSe(int32_t id);
