// The in-game system menu that the director's "system" request opens: a common menu of
// the game's commands ("ゲーム中断" or, during a scene replay, "シーン再生中断",
// "ウィンドウ消去", "スキップ開始", "セーブ" and "ロード" outside a replay, "設定",
// "ゲーム終了", "閉じる"). The chosen command is posted to the scenario player as a
// request and runs once the "system" request has returned; aborting asks first (unless
// "control/bypass_conf_abort" is set) and writes the abort save outside a replay (one
// that cannot be written is told, and the game is left only when the player says so,
// game/abort_save.h);
// "ゲーム終了" closes the main window, where the application's close confirmation
// applies. Main thread only.
#pragma once
#include <cstdint>

namespace game {
struct GameServices;
}

// Ids of the menu's commands.
namespace SystemMenuCommand {
enum : int32_t { Abort = 0, Config = 1, HideWindow = 3, Skip = 4, Quit = 5, Save = 6, Load = 7, Close = 99 };
}

// Runs the menu until a command is chosen or the menu is cancelled: at the lower right
// corner of the game screen (fixed), or at the pointer kept inside the screen. The
// questions and boxes of the commands go through services (null: the program's own,
// game::MakeGameServices).
void ShowSystemMenu(bool fixedPlacement, game::GameServices* services = nullptr);
