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
#include <functional>
#include <string>

#include "scenario/sc_result.h"

class IQScPlayer;

namespace game {

// Registers the twelve handlers with the player (replacing any of the same name).
void RegisterSystemRequests(IQScPlayer* player);
// Removes them.
void UnregisterSystemRequests(IQScPlayer* player);

// What the handlers take from the running program; every member has a default: the
// application's user folder, the game's yes/no question, message box and popup
// notice. Tests replace them; an empty member restores its default.
struct SystemRequestEnv {
    // The user folder (engine path) with no sub-path; empty when none is set.
    std::function<std::string()> userFolder;
    std::function<bool(const char* question)> askYesNo;
    std::function<void(const char* text)> showMessage;
    std::function<void(const char* text)> postPopup;
};
void SetSystemRequestEnv(SystemRequestEnv env);

// The handlers (request name, parameter, player).
QLIB_SC_SEQ_RESULT OnReturnRequest(const char* name, const char* param, IQScPlayer* player);
QLIB_SC_SEQ_RESULT OnSaveRequest(const char* name, const char* param, IQScPlayer* player);
QLIB_SC_SEQ_RESULT OnLoadRequest(const char* name, const char* param, IQScPlayer* player);
QLIB_SC_SEQ_RESULT OnConfigRequest(const char* name, const char* param, IQScPlayer* player);
QLIB_SC_SEQ_RESULT OnVolumeRequest(const char* name, const char* param, IQScPlayer* player);
QLIB_SC_SEQ_RESULT OnSaveConfigRequest(const char* name, const char* param, IQScPlayer* player);
QLIB_SC_SEQ_RESULT OnQuickSaveRequest(const char* name, const char* param, IQScPlayer* player);
QLIB_SC_SEQ_RESULT OnQuickLoadRequest(const char* name, const char* param, IQScPlayer* player);
QLIB_SC_SEQ_RESULT OnQuickLoadFileRequest(const char* name, const char* param, IQScPlayer* player);
QLIB_SC_SEQ_RESULT OnLoadAbortRequest(const char* name, const char* param, IQScPlayer* player);
QLIB_SC_SEQ_RESULT OnLoadFileRequest(const char* name, const char* param, IQScPlayer* player);
QLIB_SC_SEQ_RESULT OnBackLastAutoRequest(const char* name, const char* param, IQScPlayer* player);

// The engine path of the quick save of a slot (1-10) under the user folder; empty
// when there is no user folder or the slot is outside 1-10.
std::string QuickSavePath(const std::string& userFolder, int32_t slot);
// Whether an engine path names a save file the requests may open: inside one of the
// save folders of userFolder (no "." or ".." parts), with a save name of that folder
// ("qsave01.sav"-"qsave10.sav" in the quick saves, "auto", "abort" or "etc" and 15
// digits in the autosaves, any valid save name ending in ".sav" in the save folders).
bool IsSaveFileRequestPath(const std::string& userFolder, const std::string& path);

}  // namespace game
