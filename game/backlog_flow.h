// The backlog flow: the game director's backlog, run modally. It hides the story
// windows, fades the backlog screen (game/backlog_screen.h) in over the stage, steps
// frames until the player closes it or chooses a page to resume from, and fades back to
// the page the game shows. Around the screen it provides:
//
//   screen replay   with "control/screen_replay" = "enable", the stage behind the
//                   backlog shows the pictures of the page being read (a 200 ms cross
//                   fade whenever they differ from the last ones shown);
//   hide            the backlog disappears until any input (or the menu bar's hide
//                   item again), so the player can look at the picture;
//   resume          "このページから再開します。" asked unless "control/bypass_conf_load"
//                   is set; a yes answers "load" with the page index.
//
// The answer goes into the history tree: "result/code" = "none" or "load", and with
// "load" "result/pageno". While the backlog is open the local "system/history/active"
// is 1 and the director works with a stand manager of its own; both are restored when
// the flow ends, also when a quit request unwinds it from a frame step. Main thread.
#pragma once
#include <cstdint>
#include <functional>

#include "core/ref_ptr.h"
#include "game/backlog_screen.h"

class AvgDirector;
class IQCDBNode;

namespace game {

constexpr int32_t kBacklogBackgroundPriority = 890;
constexpr int32_t kBacklogScreenPriority = 10001;
constexpr int32_t kBacklogClosingPriority = 900;
constexpr int32_t kBacklogQuestionPriority = 100000;
constexpr uint32_t kBacklogOpenFadeMs = 300, kBacklogReplayFadeMs = 200;

// Runs the backlog for the history tree over the director's stage. Always 0; the
// answer is in "result" of the tree.
int32_t RunBacklogFlow(AvgDirector* director, IQCDBNode* history);

// The screen the flow creates (tests give their own); an empty function restores the
// game's screen.
using BacklogScreenFactory =
    std::function<ref_ptr<HistoyScreenJob>(IQScPlayer* player, IQCDBNode* history, AvgDirector* director)>;
void SetBacklogScreenFactory(BacklogScreenFactory factory);

// The resume question (tests answer it themselves); empty restores the game's yes/no box.
using BacklogQuestion = std::function<bool(const char* text)>;
void SetBacklogQuestion(BacklogQuestion question);

// Installs the backlog hook (game/screen_hooks.h): opening the backlog from outside the
// story asks the running player for it, as the text window's log button does.
void InstallBacklogScreen();

}  // namespace game
