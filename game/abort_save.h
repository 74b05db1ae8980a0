// Leaving a game that is still running (ゲーム中断 of the system menu and of the menu
// bar, a new game started from a running one): the game is kept first as the interrupted
// game, the automatic save of the kind "abort" that the title's "continue" and the
// desktop's resume task load.
//
// When it cannot be written the player learns why, in a box with the cause and the
// folder (the same words as one line of the system log), and is asked whether to leave
// without it; the question's default, and "no", stay in the game, which goes on as it
// was. Main thread only: the box and the question step the application's frames.
#pragma once

class IQScPlayer;

namespace game {

struct GameServices;

// Where the player goes when the game is left.
enum class AbortLeave { Title, NewGame };

// The texts.
extern const char* const kAbortSaveFailed;
extern const char* const kLeaveUnsavedForTitle;
extern const char* const kLeaveUnsavedForNewGame;

// Writes the interrupted game (IQScPlayer::SaveAbortData). True when the game may be
// left: it was written (or there was no run to keep), or the player chose to leave
// without it; false when the player stays.
bool SaveAbortDataOrAsk(GameServices& services, IQScPlayer* player, AbortLeave leave);

}  // namespace game
