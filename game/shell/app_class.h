// The game's application object: the engine's application (window, display, input,
// frame pacing) with what the game adds around it: the scenario player (an
// AvgScenario), the popup notices, the task list with the reader of command lines
// that later starts of the program hand over, and a frame step that turns those
// command lines into title commands or scenario requests.
//
// Where its operations live:
//   app_class.cpp     construction, Initialize, Terminate, DoFrame, ProcessMessage
//   game_startup.cpp  InitGame, LoadMenuFonts, LoadSystemSounds, CreateMenubar
//   app_jump_list.cpp UpdateJumpListTasks, UpdateJumpListRecentSaves
//   main_flow.cpp     Main: start-up, opening, the title loop and the game runs
//   game_run.cpp      RunGame, CreateGameUid, CountExit, GetExitCount
//   app_screens.cpp   Opening, TitleScreen
//
// The frame step polls the command lines every > 200 ms of frame-clock time and takes
// one per poll:
//   "showactive"            brings the window to the front (also before a player exists)
//   "start_newgame"         title: command "newgame"; game: request "return" "newgame"
//   "load_abortdata"        title: command "continue"; game: request "loadabort"
//   "load:" + tag + path    title: command "loadfile"; game: request "loadfile", both
//                           with the text after "load:"; only for a path inside the
//                           game's save folders
// Anything else is dropped, and so is every command but "showactive" while no player
// exists. The title is told by the system tree's "titlescreen/exec" (non-zero while
// it shows); title commands go to "titlescreen/commandname" and "commandparam".
//
// Main thread only. There is one application at a time (GetAppClass).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "game/avg_scenario.h"
#include "game/game_services.h"
#include "game/jump_list.h"
#include "game/popup_mng.h"
#include "game/program_entry.h"
#include "platform/termination_watch.h"
#include "scenario/dev_switches.h"
#include "shell/app.h"
#include "sprite/input_stop.h"

class IQMusicMng;

// The application's identity texts.
inline constexpr const char* kAppMaker = "Yarrow Soft";
inline constexpr const char* kAppProduct = "そよね 体験版";
// The copyright line of the version box.
inline constexpr const char* kAppCopyrightLine = "Copyright (C) Yarrow Soft. All rights reserved.";
inline constexpr const char* kAppWindowClass = "Q17_APP_CLASS";
inline constexpr const char* kAppUserModelId = "Yarrowsoft.Q17.Demo.Web";
// The game's main archive, relative to the game folder.
inline constexpr const char* kMainArchive = "data.qac";
// Title codes of TitleScreen.
inline constexpr int32_t kTitleStart = 1, kTitleContinue = 3, kTitleLoadFile = 6, kTitleExit = 16;
// Milliseconds of frame-clock time that must pass between two command-line polls.
inline constexpr int32_t kCommandPollMs = 200;
// How long after a termination request the program may take to begin its end, and to
// have ended, before the termination watch writes the global save from its copy (when
// the program has not written it) and ends the process: a desktop ending a session kills
// its programs a few seconds after asking, and the user waits for the game to go. The
// end itself writes the global save first, then the settings, and takes a few hundred
// milliseconds at most on an idle disk; the watch's write and the process's own exit fit
// in what is left of a second. A busy disk may hold the global save's write up: the
// watch waits for that write (or makes its own) until the last limit, two seconds after
// the request less what the exit takes, and the process is gone by then however far the
// write came (the file is then the last whole one).
inline constexpr int32_t kTerminationGraceMs = 500;
inline constexpr int32_t kTerminationEndMs = 750;
inline constexpr int32_t kTerminationGoneMs = 1900;
// How long the watch's last words wait for a global save write of the main thread's.
inline constexpr int32_t kTerminationLastWaitMs = kTerminationGoneMs - kTerminationEndMs - 100;
// Frames between two updates of the copy of the global tree the watch writes.
inline constexpr int32_t kGlobalCopyFrames = 30;

class AppClass : public QLibApp {
public:
    AppClass();
    ~AppClass() override;

    // The task list (with the command-line reader), the engine's components, the popup
    // notices under the root job.
    void Initialize() override;
    // After a termination request the global save, then the settings (WriteEndSettings);
    // then the engine's Terminate, the popup notices gone, the thumbnail cache emptied.
    void Terminate() override;
    // Polls the command lines (see above), then the engine's frame step.
    void DoFrame() override;
    // A message for an open modeless dialog goes to it; every other to the engine.
    void ProcessMessage(const platform::Message& message) override;
    // A modeless dialog that takes the window's messages while it is open: its route
    // answers true for a message it took. The dialog keeps the id in the system tree's
    // "win_dialog/hwnd" and sets "win_dialog/active" while it is open.
    using DialogRoute = std::function<bool(const platform::Message&)>;
    int32_t AddDialogRoute(DialogRoute route);
    void RemoveDialogRoute(int32_t id);

    // The whole program between Initialize and Terminate: start-up, the opening, the
    // title loop and the game runs; returns when the user quits from the title or
    // start-up fails.
    void Main() override;
    // The opening sequence; steps frames until it ends.
    virtual void Opening();
    // The title screen until a code: kTitleStart, kTitleContinue, kTitleLoadFile or
    // kTitleExit (previous: the code of the last pass, 0 on the first).
    virtual int32_t TitleScreen(int32_t previous);

    // One game from its start (savePath null: a new game; else that save) until the
    // user is back at the title. 0 when a run took place, QLIB_E_FAIL when none started.
    HRESULT RunGame(const char* savePath);
    // The global count of endings reached (0 when absent).
    int32_t GetExitCount();
    // Counts a reached ending for the route the exit code names.
    void CountExit(const char* exitCode);

    // Everything the game needs before the first screen: the player, mounts, fonts, the
    // save folders, the system tree, the player opened with a new game state, further
    // archives, the global-save check, system sounds, the task list. The player's Open
    // result, or QLIB_E_FAIL when no save folder can be settled.
    HRESULT InitGame();
    // The four common font settings.
    void LoadMenuFonts();
    // The system sound effects (kSeSelect, kSeConfirm). 0.
    HRESULT LoadSystemSounds();
    // The game's menu bar and its manager job, installed on the main window (nothing
    // without a window). 0.
    HRESULT CreateMenubar();

    // Both tasks anew, the recent saves, then a commit (at the start, and when the saves
    // move to another folder).
    void UpdateJumpListTasks();
    // Clears and refills the recent saves (no commit).
    // False when the list was left as it was (the program is ending).
    bool UpdateJumpListRecentSaves();

    // Where the game's files are (its folder with a trailing '/', or empty: the
    // current folder). Set before InitGame.
    void SetGameFolder(const std::string& folder);
    const std::string& GetGameFolder() const { return m_gameFolder; }
    // The main archive's path as mounted (the game folder + "data.qac").
    std::string MainArchivePath() const;
    // The reader of received command lines the task list gets at Initialize (the
    // entry function's receiver; tests give a queue).
    void SetCommandReader(AvgJumpList::CommandReader reader) { m_commandReader = std::move(reader); }
    // Where the task list goes once the jump list is made (null: kept as a model only).
    void SetJumpListBackend(std::unique_ptr<JumpListBackend> backend) { m_jumpListBackend = std::move(backend); }
    // A save root to use instead of "config/savedest" (tests; empty: the setting).
    void SetSaveRootOverride(const std::string& folder) { m_saveRootOverride = folder; }
    // Answers the first run's question where saves go, in place of the user (drivers
    // that play the game unattended): "" the standard folder, else a checked folder or
    // "<exitgame>". Empty function: the user chooses in the first-run dialogs.
    void SetSaveFolderChoice(std::function<std::string()> choice) { m_saveFolderChoice = std::move(choice); }
    // The developer mode start-up runs after the player opens (none by default).
    void SetDevMode(const QLibScDevMode& mode) { m_devMode = mode; }
    // Called at the end of Initialize, once the window and the root job exist.
    void SetStartedHook(std::function<void(AppClass*)> hook) { m_startedHook = std::move(hook); }
    // The write of the settings the run keeps at its end (the window's place and the
    // screen mode, from the screen settings), made once by WriteEndSettings.
    void SetEndSettingsWriter(std::function<void()> write) { m_endSettingsWriter = std::move(write); }
    // Makes that write, the first time only: Terminate makes it when a termination
    // request ends the run, right after the global save and before the screens, the
    // window and the sound close (a window system slow to let them go, or the watch's
    // end limit, must not cut it); the program's entry after Run otherwise.
    void WriteEndSettings();
    // The logical screen the game is made for (before Initialize).
    void SetLogicalScreenSize(int32_t width, int32_t height);
    // Starts in full screen or in a window whatever the settings file says (after the
    // screen settings were read).
    void SetFullScreen(bool fullScreen);

    // Whether the main archive is there, opens and has a whole entry table (every
    // entry inside the file); tells the player which file is missing or damaged when
    // it is not (InitGame checks it too). The entries' data is not read here: a
    // damaged entry fails when it is read ("qarc verify" checks the whole data).
    bool CheckMainArchive(const std::string& archive);
    // Whether the game could not start (a main archive missing or damaged, no save
    // folder, a story that does not open); the player was told why.
    bool StartFailed() const { return m_startFailed; }

    AvgScenario* GetPlayer() const { return m_player.Get(); }
    // Drops the scenario player (the quit branch of the main flow).
    void ReleasePlayer();
    AvgPopupMng* GetPopupManager() const { return m_popupMng.Get(); }
    // What the game layer takes from the program (game/game_services.h): made with the
    // application, its screens installed by InitGame and taken back with the player.
    // The directors, the save and load screen and the menu bar get it from here.
    game::GameServices& GetServices() { return m_services; }
    AvgJumpList* GetJumpList() const { return m_jumpList.Get(); }
    // The save folders a "load:" command may name: every save folder under the user
    // save root, as absolute host paths; empty without a save root.
    std::vector<std::string> SaveFolders();
    // Whether a "load:" command (from the program's own command line or handed over by a
    // later start) may be acted on: its save lies inside SaveFolders(), with symbolic
    // links resolved. Other commands pass.
    bool IsLoadCommandAllowed(const std::string& command);
    // The same with the reason of a refusal (game::LoadRefusal::None when allowed).
    game::LoadRefusal CheckLoadCommand(const std::string& command);
    // What the player is told of a load CheckLoadCommand refuses (the reason and the
    // file; the system log keeps it too); empty when it is allowed.
    std::string LoadRefusalText(const std::string& command);
    // A "load:" command (engine text) read from a system text whose path has no engine
    // text (game::SystemLoadRefusal): CheckLoadCommand refuses it for its name. The last
    // few are kept.
    void NoteUnusableLoadName(const std::string& command);
    // The window handle and the music manager (no reference added; null without).
    HWND GetWindowHandle();
    IQMusicMng* GetMusicMng();

protected:
    // Acts on one received command line (the poll has already happened). A load it
    // refuses (CheckLoadCommand) is told in a message box of the game's window, with
    // the file and why, and in the system log. The box runs frames, which poll on: a
    // refusal taken while the box of one is up goes to the system log only, so a flood
    // of them never stacks boxes.
    void HandleCommand(const std::string& command);
    // Settles the save root from "config/savedest"; false when none can be used.
    bool SettleSaveFolder();
    // Writes the save folder the first run chose into the settings; a write that fails is
    // told with its cause (the folder stays in force for the run).
    void KeepFirstSaveFolder(const std::string& setting);
    // Removes what writers killed in an earlier run left in the user folder, its save
    // folders and the settings folder (the temporary files of the game's own files
    // there, when their process is gone), and what a copy of saves into another folder
    // left when a run was killed during it (RemoveCutSaveCarryFiles).
    void RemoveStaleWriterFiles();
    // Mounts the archives "archive/add" names through their "alias" files.
    void MountAddedArchives();
    // Empties the last-entered names when the global save data cannot be read.
    void CheckGlobalSave();
    // Runs the developer mode, if one was chosen; true when it ran (the program ends).
    bool RunDevMode();

    game::GameServices m_services = game::MakeGameServices();
    ref_ptr<AvgPopupMng> m_popupMng;
    ref_ptr<QLibInputStop> m_inputStop;  // the game's sprites wait while a modal dialog is up
    ref_ptr<AvgJumpList> m_jumpList;
    ref_ptr<QLibTimeCounter> m_pollCounter;
    ref_ptr<AvgScenario> m_player;
    // Made with the player (after its global save was read), it lives as long as the
    // application: writes the copy of the global tree that DoFrame keeps current when a
    // termination request is not taken, and watches the end that a request began until
    // the process is gone (platform::TerminationWatch::KeepToTheEnd).
    std::unique_ptr<platform::TerminationWatch> m_terminationWatch;
    int32_t m_framesSinceGlobalCopy = 0;

    std::string m_gameFolder;
    std::string m_saveRootOverride;
    AvgJumpList::CommandReader m_commandReader;
    std::vector<std::string> m_unusableLoadNames;
    std::unique_ptr<JumpListBackend> m_jumpListBackend;
    QLibScDevMode m_devMode;
    std::function<void(AppClass*)> m_startedHook;
    std::function<void()> m_endSettingsWriter;
    bool m_endSettingsWritten = false;
    std::function<std::string()> m_saveFolderChoice;
    bool m_startFailed = false;
    bool m_refusalShown = false;  // HandleCommand's box of a refused load is up
    // Modeless dialogs that take the window's messages while they are open, by id.
    std::map<int32_t, DialogRoute> m_dialogRoutes;
    int32_t m_nextDialogId = 1;
};

// The running application object, or null (not held).
AppClass* GetAppClass();

// Gives the running game a new identity ("game/uid") and resets the per-game keys.
void CreateGameUid();
