// GameServices: what the game layer takes from the running program, in one object the
// application makes at start-up and hands to the game director (which passes it on to
// the system requests and the backlog flow) and to the save and load screen (which
// passes it on to the save actions). Tests hand over a fake of their own.
//
//   questions and notices  the yes/no question, the message box and the popup notice
//   folders                the user folder
//   screens                the save/load screen, the configuration dialog, the quick
//                          save's number picker, the backlog, the in-game system menu,
//                          the name-entry dialog and the backlog screen; each is installed on its own when
//                          the screen exists (empty: not installed)
//   saves changed          a save file was written (the jump list and the menu bar
//                          follow)
//
// The callers at the end run a screen when it is installed. When it is not, they tell
// the user that the screen is not available with a notice and touch no data: the
// save/load screen answers "nothing chosen", the configuration dialog and the backlog
// do nothing. Choosing a quick save's number is the one exception: without a chooser
// the quick save and the quick load use number 1 (the notice says so).
//
// The names of the scenario player's requests the game answers or posts are below as
// well, with the handlers that answer them. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/ref_ptr.h"
#include "scenario/sc_result.h"

class AvgDirector;
class HistoyScreenJob;
class IQCDBNode;
class IQScPlayer;

namespace game {

namespace SaveLoadMode {
enum : int32_t { Save = 0, Load = 1 };
}

struct GameServices {
    // ---- Questions and notices ----
    // A modal yes/no question; defaultFocus as the yes/no box's (-1 none, 0 the "no"
    // button, 1 the "yes" button). True for yes.
    std::function<bool(const char* question, int32_t defaultFocus)> askYesNo;
    // The same question with what a yes stands for (AskYesNoThen below): atYes runs as
    // soon as the answer is yes, before the question has left the screen. Empty:
    // askYesNo, then atYes after it.
    std::function<bool(const char* question, int32_t defaultFocus, const std::function<void()>& atYes)> askYesNoThen;
    // A modal message box the user closes.
    std::function<void(const char* text)> showMessage;
    // A popup notice shown for displayMs at a priority of the job tree.
    std::function<void(const char* text, int32_t displayMs, int32_t priority)> postNotice;

    // ---- Folders ----
    // The user folder (engine path) with no sub-path; empty when none is set.
    std::function<std::string()> userFolder;

    // ---- Screens ----
    // The save/load screen in a mode (SaveLoadMode). False when the user chose a save
    // to load and confirmed it there, leaving the file's engine path in *resultPath;
    // true when the user left the screen otherwise.
    std::function<bool(int32_t mode, std::string* resultPath)> saveLoadScreen;
    // The configuration dialog at a start page: "" (its first page, "view"), "sound"
    // or "system". It applies its own changes.
    std::function<void(const std::string& page)> configDialog;
    // Lets the user choose a quick save's number in a mode: 1-10, or -1 when the user
    // cancelled.
    std::function<int32_t(int32_t mode)> quickSaveSlot;
    // The backlog, opened from outside the story.
    std::function<void()> backlog;
    // Replaces the in-game system menu (game/system_menu.h) that the "system" request
    // opens; fixed is false for "free" (menu at the pointer). Empty: the game's menu.
    std::function<void(AvgDirector* director, bool fixed)> systemMenu;
    // The name-entry dialog of "$name_entry": open gives the dialog's small id (0 when
    // it cannot be made), run steps frames until it closes. Empty: the game's dialog.
    std::function<int32_t()> openNameEntry;
    std::function<void()> runNameEntry;
    // Makes the backlog screen the backlog flow shows. Empty: the game's screen.
    std::function<ref_ptr<HistoyScreenJob>(IQScPlayer* player, IQCDBNode* history, AvgDirector* director)>
        backlogScreen;

    // ---- What the run has told ----
    // The unreadable saves told of in this run (the save lists' store shares it).
    std::shared_ptr<std::set<std::string>> toldUnreadableSaves = std::make_shared<std::set<std::string>>();

    // ---- Saves changed ----
    // A save file was written or renamed by the game. Empty: nobody listens.
    std::function<void()> savesChanged;
};

// The running program's own questions and notices (the game's yes/no box at priority
// 100000, its message box at priority 300, the popup notice through the popup manager
// when one is registered, else a message box) and the current application's user
// folder; no screen is installed.
GameServices MakeGameServices();

// Asks with askYesNoThen (askYesNo when it is not installed) and runs atYes for a yes,
// once: a write the user confirmed starts at the answer, so that a request to end that
// comes while the question leaves the screen ends the program after it, not without it.
// True for yes.
bool AskYesNoThen(GameServices& services, const char* question, int32_t defaultFocus,
                  const std::function<void()>& atYes);

// The callers of the screens.
bool OpenSaveLoadScreen(GameServices& services, int32_t mode, std::string* resultPath);
void OpenConfigDialog(GameServices& services, const std::string& page);
int32_t SelectQuickSaveSlot(GameServices& services, int32_t mode);
void OpenBacklog(GameServices& services);
void NotifySavesChanged(GameServices& services);

// ---- Requests ----
// The requests the game director answers itself ("system": the in-game system menu;
// "repvoc": a voice replayed from the text window), then the system requests
// (game/system_requests.h), and "history", which the engine director answers with the
// backlog flow.
namespace request {
constexpr char kSystemMenu[] = "system";
constexpr char kRepeatVoice[] = "repvoc";
constexpr char kHistory[] = "history";
constexpr char kReturn[] = "return";
constexpr char kSave[] = "save";
constexpr char kLoad[] = "load";
constexpr char kConfig[] = "config";
constexpr char kVolume[] = "volume";
constexpr char kSaveConfig[] = "saveconfig";
constexpr char kQuickSave[] = "qsave";
constexpr char kQuickLoad[] = "qload";
constexpr char kQuickLoadFile[] = "qloadex";
constexpr char kLoadAbort[] = "loadabort";
constexpr char kLoadFile[] = "loadfile";
constexpr char kBackLastAuto[] = "backlastauto";
}  // namespace request

// A system request's handler: the services, the request's parameter, the player.
using SystemRequestHandler = QLIB_SC_SEQ_RESULT (*)(GameServices& services, const char* param, IQScPlayer* player);
struct SystemRequest {
    const char* name;
    SystemRequestHandler handler;
};
// The system requests and their handlers (game/system_requests.cpp), in the order the
// director registers them.
extern const SystemRequest kSystemRequests[12];

}  // namespace game
