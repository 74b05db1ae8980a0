// The game's answers to the scenario player's system requests: "return", "save",
// "load", "config", "volume", "saveconfig", "qsave", "qload", "qloadex", "loadabort",
// "loadfile" and "backlastauto". The director registers them with its player when its
// run starts and takes them back when it ends.
//
// A handler answers QLIB_SC_SEQ_CONTINUE to go on with the scenario or
// QLIB_SC_SEQ_EXIT to leave the run: after a load was set as the player's pending load,
// after "return" and after a new game was chosen. Loads are refused during a
// recollection replay ("%memory%"). Files named by a request ("qloadex", "loadfile")
// are opened only when they lie in one of the user's save folders, carry a save name
// of that folder and are a save record of this game. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/ref_ptr.h"
#include "game/program_entry.h"

class IQScPlayer;
class IQStream;

namespace game {

struct GameServices;

// Registers the twelve handlers of kSystemRequests (game/game_services.h) with the
// player (replacing any of the same name); they ask, tell and open screens through
// services, which must outlive the registration.
void RegisterSystemRequests(IQScPlayer* player, GameServices& services);
// Removes them.
void UnregisterSystemRequests(IQScPlayer* player);

// The engine path of the quick save of a slot (1-10) under the user folder; empty
// when there is no user folder or the slot is outside 1-10.
std::string QuickSavePath(const std::string& userFolder, int32_t slot);
// Whether an engine path names a save file the requests may open: inside one of the
// save folders of userFolder (no "." or ".." parts), with a save name of that folder
// ("qsave01.sav"-"qsave10.sav" in the quick saves, "auto", "abort" or "etc" and 15
// digits in the autosaves, any valid save name ending in ".sav" in the save folders).
bool IsSaveFileRequestPath(const std::string& userFolder, const std::string& path);

// What a load does with a save file that is not there.
enum class MissingSave { Tell, PassOver };
// The save a load of path (engine path) would read, opened and read through before the
// game is left for it (its position back at 0): none when it will not load, the player
// then told in a box which file and why (the folder or the file not theirs to read, not
// there, damaged, not this game's), with the same line in the system log. Every load
// of the game checks its file here; a missing file is passed over in silence with
// MissingSave::PassOver.
ref_ptr<IQStream> OpenSaveToLoad(GameServices& services, IQScPlayer* player, const std::string& path,
                                 MissingSave missing = MissingSave::Tell);
// The player's text for a load that is refused before its file is opened, with the
// reason and the file, and for a file outside the save folders the save folder of now
// (userFolder, engine path; left out when empty); the same goes to the system log.
std::string LoadRefusalText(LoadRefusal refusal, const std::string& path, const std::string& userFolder);

}  // namespace game
