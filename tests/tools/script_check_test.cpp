// End-to-end tests of the script_check tool on a project written by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/temp_folder.h"
#include "run_tool.h"

namespace {

// Each test writes a small scenario project into a temporary folder, runs the checker on it as a
// separate process and compares the exit status and the printed text, with stderr merged in. The
// statuses told apart are 0 for no fault, 1 for a check that could not be completed, 2 for wrong
// usage and 3 for faults found in the scenario.
ToolRun RunTool(const std::string& args) { return RunCommand("'" SCRIPT_CHECK_PATH "' " + args + " 2>&1"); }

// In C++20 a u8 literal is made of char8_t, which std::string does not take, hence the cast. The
// u8 prefix keeps the expected messages in UTF-8 whatever encoding the compiler uses for plain
// literals.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class ScriptCheckTool : public ::testing::Test {
protected:
    qlibtest::TempFolder dir{"qlib-script-check"};
    void Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(dir.Path(name)).parent_path());
        std::ofstream(dir.Path(name), std::ios::binary) << text;
    }
    // defineNameVariable: the variable the game's name entry sets is defined.
    void WriteProject(const std::string& mainRows, bool defineNameVariable = true) {
        Write("scenario/_project.csv", "%filename%\r\nmain\r\n");
        if (defineNameVariable) Write("scenario/_variable.csv", "%name%,%type%,%default%\r\n%namemod%,local,0\r\n");
        Write("scenario/_bg.csv", "%no%,%filename%\r\n1,bg01.png\r\n");
        Write("scenario/main.csv", "%line%,%seq%,%bg%,%text%\r\n1,@start,,\r\n" + mainRows);
    }
};

TEST_F(ScriptCheckTool, FaultyRowsArePrintedAndGiveStatusThree) {
    WriteProject("2,$go nowhere,,\r\n3,,1,hello\r\n");
    ToolRun r = RunTool("'" + dir.Root() + "'");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find(Utf8(u8"■[エラー発生:       2行目(2)]")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(Utf8(u8"file[main(2):2] go:指定ラベルが見つからない:(nowhere);")), std::string::npos);
    // With no report path given, the report lands in the project folder as debug.txt.
    EXPECT_TRUE(std::filesystem::exists(dir.Path("debug.txt")));
}

TEST_F(ScriptCheckTool, ACleanProjectGivesStatusZeroAndTheExistenceCheckOnRequest) {
    WriteProject("2,,1,hello\r\n");
    // bg01.png is listed in _bg.csv but never created, so --fileexist reports it, yet the status
    // stays 0. The second argument replaces debug.txt as the report.
    ToolRun r = RunTool("--fileexist '" + dir.Root() + "' '" + dir.Path("report.txt") + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(Utf8(u8"[ファイルが存在しない]:BG 1:bg01.png:")), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir.Path("report.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("debug.txt")));
}

TEST_F(ScriptCheckTool, WrongUsageAndUnwritableReports) {
    EXPECT_EQ(RunTool("").status, 2);
    EXPECT_EQ(RunTool("--bogus x").status, 2);
    WriteProject("");
    // The folder no/such does not exist, so the report cannot be opened even though the project
    // itself is fine.
    EXPECT_EQ(RunTool("'" + dir.Root() + "' '" + dir.Path("no/such/report.txt") + "'").status, 1);
}

TEST_F(ScriptCheckTool, AVariableTheGameSetsWithoutADefinitionIsAFault) {
    WriteProject("2,,1,hello\r\n", false);
    ToolRun r = RunTool("'" + dir.Root() + "'");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find(Utf8(u8"ゲームが設定する変数が定義されていません(%namemod%)")), std::string::npos) << r.out;
}

// A game folder as the demo builder writes it: the scenario packed in data.qac.
TEST_F(ScriptCheckTool, APackedGameIsReadFromItsArchiveAndAFolderWithoutScenarioFails) {
    WriteProject("2,$go nowhere,,\r\n3,,1,hello\r\n");
    std::filesystem::create_directories(dir.Path("game"));
    // Only data.qac goes into game; the loose scenario folder stays beside it, so the fault found
    // below must have been read from the archive.
    ASSERT_EQ(
        RunCommand("'" QARC_PATH "' create '" + dir.Path("game/data.qac") + "' '" + dir.Path("scenario") + "' 2>&1")
            .status,
        0);
    ToolRun r = RunTool("'" + dir.Path("game") + "'");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find(Utf8(u8"go:指定ラベルが見つからない:(nowhere);")), std::string::npos) << r.out;

    std::filesystem::create_directories(dir.Path("empty"));
    r = RunTool("'" + dir.Path("empty") + "'");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("no scenario found"), std::string::npos) << r.out;
}

// A scenario file the project lists that is missing or cannot be read: the rest is
// still checked and printed, and the status says the check failed.
TEST_F(ScriptCheckTool, AListedScenarioFileThatDoesNotLoadFailsTheCheck) {
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"missing", [] {}},
        {"a folder", [&] { std::filesystem::create_directories(dir.Path("scenario/sub.csv/x")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one temporary folder, so what an earlier case left there is cleared
        // first.
        std::filesystem::remove_all(dir.Path("scenario"));
        WriteProject("2,,1,hello\r\n");
        // Comes after WriteProject, which writes a _project.csv listing main alone; this one
        // replaces it and adds sub.
        Write("scenario/_project.csv", "%filename%\r\nmain\r\nsub\r\n");
        c.make();
        ToolRun r = RunTool("'" + dir.Root() + "'");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("missing or unreadable: sub"), std::string::npos) << r.out;
    }
}

}  // namespace
