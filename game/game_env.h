// What the game's windows and widgets take from the running game: the logical screen
// size, the frame step of modal waits, the scenario player whose pending requests a
// modal box keeps dispatching, the font settings of the common windows, and the sound
// of the widgets. The application object fills these in at start-up; until then the
// screen is 1600 x 1200 and there is no scenario player.
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "image/geometry.h"

class IQScPlayer;

// The font settings that start-up registers from "pic/parts/font/font_common20.txt"
// (the common windows' text) and the ruby setting every common window pairs with it.
constexpr GUID kFontSetCommon20 = MakeGUID("{48CB402C-9444-42C6-8F14-3F800A785FB3}");
constexpr GUID kFontSetCommonSecond = MakeGUID("{9DC84D2E-3D74-4B61-ACA5-3227AF9A97E1}");

// The logical screen the game's windows are placed on.
void SetGameScreenSize(int32_t width, int32_t height);
SIZE GetGameScreenSize();

// One frame of the current application (its DoFrame); nothing without one. Throws what
// DoFrame throws (the quit exception ends every modal wait).
void StepGameFrame();

// The scenario player of the running game, or null (no reference added). The
// application sets it for the run and clears it afterwards.
void SetScenarioPlayer(IQScPlayer* player);
IQScPlayer* GetScenarioPlayer();

// The system sound effects that start-up registers with the sound-effect manager.
constexpr int32_t kSeSelect = 0;   // "se/se_select01.wav": a widget takes the focus
constexpr int32_t kSeConfirm = 1;  // "se/se_confirm01.wav": a widget is chosen
// Plays a registered sound effect through the sound-effect manager; nothing without a
// manager or for a negative id.
void PlayGameSe(int32_t id);
