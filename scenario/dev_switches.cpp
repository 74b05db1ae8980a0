/*
 * Turns the command line into one developer mode, then drives the player through it. Parsing only
 * fills a plain struct and needs no player; RunScDevMode acts on that struct later, once the
 * player is open.
 */
#include "scenario/dev_switches.h"

#include "core/command_string.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"

QLibScDevMode ParseScDevSwitches(const CommandLineOptions& options) {
    QLibScDevMode mode;
    if (options.HasOption("dump_tables")) {
        mode.kind = QLibScDevMode::kDumpTables;
        mode.path = options.GetOption("dump_tables");
    } else if (options.HasOption("script_check")) {
        mode.kind = QLibScDevMode::kScriptCheck;
        mode.path = options.GetOption("script_check");
        // An empty dump path gets no such default, so RunScDevMode refuses it.
        if (mode.path.empty()) mode.path = "debug.txt";
        mode.checkFileExist = options.HasOption("check_fileexist");
    } else if (options.HasOption("debug_window")) {
        mode.kind = QLibScDevMode::kDebugWindow;
    }
    return mode;
}

HRESULT RunScDevMode(const QLibScDevMode& mode, QLibScenario* player, IQScDirector* director) {
    if (!player) return QLIB_E_FAIL;
    switch (mode.kind) {
        case QLibScDevMode::kNone: return QLIB_S_OK;
        case QLibScDevMode::kDumpTables:
            if (mode.path.empty()) return QLIB_E_FAIL;
            return player->DumpTables(mode.path.c_str());
        case QLibScDevMode::kScriptCheck:
            // Written as 0 too, so a 1 already in the tree does not survive.
            if (IQCDBNode* system = player->GetSystemCDB())
                system->CreateLong(treepath::kCheckAvgBehaviorCheckFileexist)->Set(mode.checkFileExist ? 1 : 0);
            return player->CheckScriptTo(director, mode.path.c_str());
        case QLibScDevMode::kDebugWindow:
            // The window opens again after each ending until the program quits.
            for (;;) {
                // Escape in the waiting screen returns QLIB_S_OK and the window reopens; only a
                // failure code returns from here.
                HRESULT r = player->OpenDebugWindow(director);
                if (QLibFailed(r)) return r;
            }
    }
    return QLIB_S_OK;
}
