// The game's flow from start-up to quit, written against the few things it takes from
// the application (GameFlowHost), so that AppClass runs it and tests drive it with a
// host of their own.
//
// RunMainFlow: start-up, the opening, a short wait that any input ends, one start
// command from the command line or the offer to resume the interrupted game, then the
// title loop: the title returns a code (1 new game, 3 resume, 4 the load screen, 6
// load a save, 8 the gallery, 16 quit) and the flow cross-fades and runs a game, the
// load screen (and the game from the save chosen there) or the gallery, or quits, and
// shows the title again.
//
// RunGameFlow: one visit to the game, from a new game or a save to the moment the
// title is due again. Each pass makes and opens a new director, lets the scenario
// player run the story and acts on the exit code the run left in the system tree:
//
//   "_AbortSubtitle_for_Memory_"   the gallery, then the title (or a pending load)
//   "@@_Abort_for_Newgame_"        a new game at once
//   "", "error", "bad"             back to the title, or to a pending load
//   anything else                  a route end: counted, the route-end transition,
//                                  then the title (a pending load is not looked at)
//
// Main thread only; both step the current application's frames.
#pragma once
#include <cstdint>
#include <string>

#include "core/ref_ptr.h"
#include "core/result.h"
#include "game/screens/title_screen.h"

class IQCDBNode;
class IQScDirector;
class IQScPlayer;
class IQStream;

namespace gameflow {

// Title codes: those of the title screen, and quit.
constexpr int32_t kNewGame = title::kNewGame;
constexpr int32_t kResume = title::kContinue;
constexpr int32_t kLoadScreen = title::kLoadScreen;
constexpr int32_t kLoadFile = title::kLoadFile;
constexpr int32_t kGallery = title::kGallery;
constexpr int32_t kQuit = 16;

// Exit codes with a meaning of their own.
constexpr const char* kExitForGallery = "_AbortSubtitle_for_Memory_";
constexpr const char* kExitForNewGame = "@@_Abort_for_Newgame_";

constexpr const char* kDefaultEntryLabel = "sorel_taikenban_entry_point";
constexpr int32_t kExitCountCap = 9999;

// Menu-bar states of the game run.
constexpr int32_t kMenuInGame = 4;
constexpr int32_t kMenuOutOfGame = 2;

// Messages the flow shows.
extern const char* const kResumeQuestion;
// A resume asked for (a start command, the title) with no interrupted game saved.
extern const char* const kNoAbortSaveMessage;
extern const char* const kBadScenarioMessage;
extern const char* const kGalleryFailedMessage;

class GameFlowHost {
public:
    virtual ~GameFlowHost() = default;

    // ---- Main flow ----
    // Start-up: negative when the game cannot run.
    virtual HRESULT InitGame() = 0;
    virtual void Opening() = 0;
    virtual int32_t TitleScreen(int32_t previousCode) = 0;
    virtual HRESULT RunGame(const char* path) = 0;
    // The yes/no question of the resume offer.
    virtual bool AskYesNo(const char* question) = 0;
    // The player is closed; the application lets go of it.
    virtual void ReleasePlayer() = 0;
    // The command line the program was started with; a start command that acts once
    // clears it.
    virtual std::string CommandLine() = 0;
    virtual void ClearCommandLine() = 0;
    // Why the save a "load:" command names may not be loaded (not in the game's save
    // folders, in one the user may not read, missing), as the player is told it; empty
    // when it may.
    virtual std::string LoadRefusalText(const std::string& command) = 0;

    // ---- Both ----
    // The scenario player (null before start-up).
    virtual IQScPlayer* Player() = 0;

    // ---- Game run ----
    virtual void LoadMenuFonts() = 0;
    // A new director for one run (not opened yet).
    virtual ref_ptr<IQScDirector> NewDirector() = 0;
    virtual void SetMenuState(int32_t state) = 0;
    // The save file to load; empty when it cannot be opened.
    virtual ref_ptr<IQStream> OpenSave(const char* path) = 0;
    // A message box the user answers (the game's own).
    virtual void ShowMessage(const char* text) = 0;
    // The error channel.
    virtual void ReportError(const char* text) = 0;
    // The same for an event the host has written to the system log already: the box is
    // not copied there again.
    virtual void ReportLoggedError(const char* text) = 0;
    // The gallery, run until the user leaves it; false when it could not be shown.
    virtual bool RunGallery() = 0;
    // The load screen, run until the user leaves it: false with the save's path when a
    // load was confirmed, true when the user left without loading.
    virtual bool RunLoadScreen(std::string* path) = 0;
};

// What a command line asks of the start: code 0 when it is not a start command.
struct StartCommand {
    int32_t code = 0;
    bool clearCommandLine = false;
    std::string loadPath;  // code 6: the save to load
};
// "start_newgame" (1, cleared), "load_abortdata" (3, cleared), "load:" with a
// three-character tag and a path (6, kept; "load:" with three characters or fewer is
// none).
StartCommand ParseStartCommand(const std::string& commandLine);

void RunMainFlow(GameFlowHost& host);

// 0 when a run took place, QLIB_E_FAIL when none started (the save was missing or not
// loaded, or the entry label was refused).
HRESULT RunGameFlow(GameFlowHost& host, const char* path);

// A new game identity in the local tree ("game/uid": the current UTC file time as
// "%08X%08X", the low half first) and the per-game keys reset.
void WriteGameUid(IQCDBNode* local);
// The endings reached (global "exitcount"; 0 when absent).
int32_t GetExitCount(IQCDBNode* global);
// Counts a route end: the route is the last of "kaho", "tova", "harem" that the exit
// code contains; without one nothing is counted. "exitcount" stops at 9999.
void CountExit(IQCDBNode* global, const char* exitCode);

}  // namespace gameflow
