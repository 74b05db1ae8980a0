// The developer modes of the player program, chosen by command-line switches:
//   /script_check[=REPORT]  checks every loaded scenario file and the data tables and
//                           writes the report (default "debug.txt" in the working
//                           folder); with /check_fileexist the files the tables name
//                           are looked for too. Then the program ends.
//   /dump_tables=ARCHIVE    packs the data tables and the project's scenario files
//                           into the archive. Then the program ends.
//   /debug_window           the game window becomes the developer's test bench: it
//                           plays the blocks a developer tool sends over the private
//                           debug channel until the program is closed.
// Only one mode runs: /dump_tables before /script_check before /debug_window. The
// program opens its player and director as usual, then hands them to RunScDevMode.
#pragma once
#include <string>

#include "core/result.h"

class CommandLineOptions;
class QLibScenario;
class IQScDirector;

struct QLibScDevMode {
    enum Kind { kNone, kScriptCheck, kDumpTables, kDebugWindow };
    Kind kind = kNone;
    bool checkFileExist = false;
    std::string path;  // the report or the archive
};

QLibScDevMode ParseScDevSwitches(const CommandLineOptions& options);

// Runs the mode with the opened player and the director (kNone: nothing; the game runs
// as usual). The result is the tool's: a check or dump that could not write its file
// fails. The debug window returns only when it cannot open (E_FAIL); a quit of the
// program passes out as the application's quit exception.
HRESULT RunScDevMode(const QLibScDevMode& mode, QLibScenario* player, IQScDirector* director);
