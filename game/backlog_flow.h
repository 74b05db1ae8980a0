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
// the flow ends, also when a quit request unwinds it from a frame step. The screen and
// the resume question come from the director's services. Main thread.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "game/backlog_screen.h"

class AvgDirector;
class IQCDBNode;

namespace game {

struct GameServices;

constexpr int32_t kBacklogBackgroundPriority = 890;
constexpr int32_t kBacklogScreenPriority = 10001;
constexpr int32_t kBacklogClosingPriority = 900;
constexpr uint32_t kBacklogOpenFadeMs = 300, kBacklogReplayFadeMs = 200;

// Runs the backlog for the history tree over the director's stage. Always 0; the
// answer is in "result" of the tree.
int32_t RunBacklogFlow(AvgDirector* director, IQCDBNode* history);

// Installs the backlog in the services (game/game_services.h): opening the backlog from
// outside the story asks the running player for it, as the text window's log button
// does.
void InstallBacklogScreen(GameServices& services);

}  // namespace game
