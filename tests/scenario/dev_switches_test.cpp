// The developer modes chosen by the player program's switches.
#include "scenario/dev_switches.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/command_string.h"
#include "scenario_fixture.h"

namespace {

using namespace sctest;

// Checks how command line switches select one developer mode and how RunScDevMode then starts the
// tool for it. The parsed mode carries a kind, a path and a file check flag. The second test fills
// the same structure by hand to run each kind against a small project, and judges the report and
// the dump by the files they leave.
TEST(DevSwitches, TheSwitchesChooseOneMode) {
    struct Case {
        std::vector<const char*> argv;
        QLibScDevMode::Kind kind;
        std::string path;
        bool fileExist;
    };
    // Switches start with / or - and ignore letter case, and a value follows the equals sign.
    // Without a value the script check takes debug.txt as its path. One mode is chosen even when
    // several are given: the dump comes out ahead of the script check, and the script check ahead
    // of the debug window.
    const Case cases[] = {
        {{"player"}, QLibScDevMode::kNone, "", false},
        {{"player", "/script_check"}, QLibScDevMode::kScriptCheck, "debug.txt", false},
        {{"player", "-Script_Check=out.txt", "/check_fileexist"}, QLibScDevMode::kScriptCheck, "out.txt", true},
        {{"player", "/debug_window"}, QLibScDevMode::kDebugWindow, "", false},
        {{"player", "/dump_tables=data.qac", "/script_check", "/debug_window"},
         QLibScDevMode::kDumpTables,
         "data.qac",
         false},
        {{"player", "/script_check", "/debug_window"}, QLibScDevMode::kScriptCheck, "debug.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "none");
        QLibScDevMode mode = ParseScDevSwitches(CommandLineOptions(int(c.argv.size()), c.argv.data()));
        EXPECT_EQ(mode.kind, c.kind);
        EXPECT_EQ(mode.path, c.path);
        EXPECT_EQ(mode.checkFileExist, c.fileExist);
    }
}

class DevModeTest : public ScenarioTest {};

TEST_F(DevModeTest, TheModesRunTheirToolWithThePlayer) {
    WriteTable("_project.csv", {{"%filename%"}, {"main"}});
    WriteTable("main.csv", {{"%line%", "%seq%", "%text%"}, {"1", "@start", ""}, {"2", "", "hello"}});
    ASSERT_EQ(OpenPlayer(), QLIB_S_OK);
    ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();

    QLibScDevMode none;
    EXPECT_EQ(RunScDevMode(none, player.Get(), director.Get()), QLIB_S_OK);

    QLibScDevMode check;
    check.kind = QLibScDevMode::kScriptCheck;
    check.path = dir.Path("report.txt");
    check.checkFileExist = true;
    EXPECT_EQ(RunScDevMode(check, player.Get(), director.Get()), QLIB_S_OK);
    EXPECT_TRUE(std::filesystem::exists(check.path));
    // The flag reaches the check tool through the system tree, not as an argument.
    EXPECT_EQ(GetCDBLong(system.Get(), "check_avg/behavior/check_fileexist")->Get(), 1);

    QLibScDevMode dump;
    dump.kind = QLibScDevMode::kDumpTables;
    dump.path = dir.Path("tables.qac");
    EXPECT_EQ(RunScDevMode(dump, player.Get(), director.Get()), QLIB_S_OK);
    EXPECT_TRUE(std::filesystem::exists(dump.path));

    // Without an application the debug window cannot wait for anything.
    QLibScDevMode window;
    window.kind = QLibScDevMode::kDebugWindow;
    EXPECT_EQ(RunScDevMode(window, player.Get(), director.Get()), QLIB_E_FAIL);
    // The director stays untouched through all four calls, the failed window included.
    EXPECT_TRUE(director->calls.empty());
}

}  // namespace
