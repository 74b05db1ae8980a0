// The player program's entry function: one running game per user, the application's
// parameters and settings file, the game application run, and the teardown.
//
// Command line: player [--game <folder>] [--window | --fullscreen] [game arguments...]
//   --game <folder>   the game folder (default: the current folder)
//   --window          start in a window, --fullscreen: start in full screen (both
//                     override the settings file for this run)
// What remains is the game's command line: a second start hands it to the running
// game ("start_newgame", "load_abortdata", "load:" + tag + save path; "showactive"
// when it is empty), and the engine's switches (/script_check, /dump_tables=...,
// /debug_window, /no3d ...) are read from it.
//
// The game folder:
//   data.qac       the main archive. The virtual folders "scenario", "pic", "se",
//                  "voice" and "music" all name its root, so the project's tables and
//                  scenario files, pictures, sounds, voices and music lie side by side
//                  at its root ("scenario/project.csv" reads "project.csv" there,
//                  "se/se_select01.wav" reads "se_select01.wav"); "parts" and
//                  "pic/parts" read its parts/ folder: the windows' pictures and
//                  parts/font/ with the font descriptions.
//   config.org     the settings template ("section/key" in INI form). On the first
//                  run it is copied to the user's settings folder as "config.cfg",
//                  which is read and written from then on. A "config.cfg" in the game
//                  folder itself is used in its place (and written back there).
//                  Keys the player reads: setting/screen ("window", "full32" ...),
//                  setting/pos, config/savedest, archive/add (a comma list of further
//                  archives, each holding an "alias" file with the folder name to
//                  mount it under), and game/screen: the game's logical screen size
//                  as "width,height" (read from config.org first; default 1600,1200).
//   <name>.qac     further archives named by archive/add.
// Ending: closing the window, a termination request (SIGTERM, SIGINT) or the terminal's
// hang-up (SIGHUP) all end the game the same way, with its end writes (the global save,
// the settings).
// The user's files: the settings under $XDG_CONFIG_HOME/<maker>/<product>/, the saves
// under the XDG documents folder's "My Games/<maker>/<product>/" (the "<mygame>"
// choice, which a first run stores in config/savedest).
#pragma once
#include <functional>
#include <string>

class AppClass;

// What a driver (a test, a check tool) may set for one run.
struct PlayerHooks {
    // The game folder (overrides --game; empty: --game, else the current folder).
    std::string gameFolder;
    // The folder of the user's "config.cfg" (empty: the application-data folder).
    std::string settingsFolder;
    // The save root (empty: from config/savedest).
    std::string saveFolder;
    // The folder of the single-instance lock and command endpoint (empty: the user's
    // runtime folder).
    std::string instanceFolder;
    // The folder of the desktop's recently-used list, where the recent saves are listed
    // (empty: $XDG_DATA_HOME, else ~/.local/share).
    std::string dataFolder;
    // Called once the window and the root job exist, before the game starts: a driver
    // adds its own jobs here.
    std::function<void(AppClass*)> onStarted;
};

// Runs the program. 0 when the program ends normally (also a second start whose
// command line the running game took); 1 after a failure the player was told of (an
// unreadable settings file, a main archive that is missing or damaged, a story that
// cannot start, a command line the running game could not be handed or would refuse:
// a load of a file outside its save folders, told on standard error); 2 for a
// malformed command line.
int RunPlayer(int argc, const char* const* argv, const PlayerHooks& hooks = {});
