/*
 * Small scripts, written as table rows, run in a player with a director that records what it is
 * given; other rows are executed singly, mostly in check mode, where nothing may change. The usual
 * path is Load, then RunFrom, which starts a new game at a label and returns when the script
 * stops. After that a test compares page texts, commands passed on, menus, reported lines and
 * values in the data trees. The report stream is shared state that Reports empties, so the order
 * of these calls matters. Where a test loads the same labels again, it first removes the earlier
 * table.
 */
#include "scenario/sequence_executor.h"

#include <climits>
#include <deque>

#include "core/callback.h"
#include "scenario/flag_arith.h"
#include "scenario_fixture.h"

namespace {
using namespace sctest;

using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;
// The columns of every table the fixture loads. Load puts this row in front, so the tests list
// data rows only.
const std::vector<std::string> kHeader = {"%line%", "%seq%", "%text%"};

// A director that answers menus from a queue of ids and records what it was asked.
class MenuDirector : public FakeDirector {
public:
    std::deque<int32_t> answers;  // id to choose; kNoAnswer: no id; kLeave: result 2
    // These two values mark special answers and lie far from the small ids that the menus use.
    static constexpr int32_t kNoAnswer = INT32_MIN;
    static constexpr int32_t kLeave = INT32_MIN + 1;
    std::vector<ref_ptr<IQCDBNode>> menus;  // copies of the menus shown
    std::vector<std::string> sequences;     // commands passed on ("!" marks check mode)
    // 1 means the command is known and the run goes on, 2 ends the run, and 0 in check mode means
    // the command is unknown.
    HRESULT sequenceResult = 1;

    QLIB_SC_SEQ_RESULT ShowMenu(IQCDBNode* menu) override {
        calls.push_back({"ShowMenu", ""});
        // Copied before the answer is written, so the record shows the menu as the executor built
        // it, without "result/id".
        ref_ptr<IQCDBNode> copy = CreateCDBNode();
        copy->CopyFrom(menu);
        menus.push_back(copy);
        // An empty queue acts like kNoAnswer: the menu returns without a chosen id.
        int32_t answer = kNoAnswer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        // Leaving takes two steps, the exit code in the system tree and the EXIT result. The
        // executor is expected to leave the code alone.
        if (answer == kLeave) {
            player->GetSystemCDB()->CreateString("exit/code")->Set("menu_quit");
            return QLIB_SC_SEQ_EXIT;
        }
        if (answer != kNoAnswer) menu->CreateLong("result/id")->Set(answer);
        return QLIB_SC_SEQ_CONTINUE;
    }
    HRESULT ExecSequence(IQCDBNode* page, bool checkOnly) override {
        IQCDBDataString* name = GetCDBString(page, "sequence/command");
        // A page without a command is recorded as an empty string, so the call is still visible.
        sequences.push_back(std::string(checkOnly ? "!" : "") + (name ? name->Get() : ""));
        return sequenceResult;
    }
};

// Base for all the executor tests. It opens the player without a project, catches its reports in
// memory and offers helpers to load rows, run them and read the results.
class Executor : public ScenarioTest {
protected:
    ref_ptr<MenuDirector> director = MakeRef<MenuDirector>();
    ref_ptr<QLibMemStream> report = MakeRef<QLibMemStream>();

    void SetUp() override {
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
        player->SetReportStream(report.Get(), false);
        // Makes the random draws repeatable, whatever tests ran before this one.
        ScenarioRandom().Seed(1);
    }
    // Cells with commas or quotes are written as quoted CSV cells.
    void Load(Rows rows, const std::string& name = "main") {
        // The rows came in by value, so the cells can be rewritten in place. A quote is doubled
        // and the cell wrapped in quotes: a"b becomes "a""b". Without this the CSV reader would
        // split "$gosub sub,back" into two cells.
        for (auto& row : rows)
            for (auto& cell : row) {
                if (cell.find_first_of(",\"") == std::string::npos) continue;
                std::string quoted = "\"";
                for (char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
                cell = quoted + "\"";
            }
        rows.insert(rows.begin(), kHeader);
        ASSERT_EQ(Append(name, rows), QLIB_S_OK);
    }
    // Starts from a fresh local state, so variables and initial values have to be set up
    // beforehand. A failed ASSERT leaves only this helper and not the calling test.
    void RunFrom(const char* label) {
        ASSERT_EQ(player->NewGame(label), QLIB_S_OK);
        ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    }
    // Reported lines without their script position; the stream is emptied.
    Texts Reports() {
        uint32_t size = report->GetSize();
        std::string bytes(size, '\0');
        report->Seek(0);
        report->Read(bytes.data(), size);
        // The player must be handed the new stream as well, or it would go on writing to the old
        // one. The method can therefore be called in the middle of a run, and each call then sees
        // what was reported since the last.
        report = MakeRef<QLibMemStream>();
        player->SetReportStream(report.Get(), false);
        Texts lines;
        size_t start = 0;
        // Splits at CR LF. Bytes after the last line end would be dropped.
        for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
            std::string line = bytes.substr(start, end - start);
            // Cuts up to the first "] ": "file[main(4):1] $menu_item:..." becomes
            // "$menu_item:...". A line without that mark is kept whole.
            size_t mark = line.find("] ");
            lines.push_back(mark == std::string::npos ? line : line.substr(mark + 2));
        }
        return lines;
    }
    // Reported lines with their script position.
    std::string RawReports() {
        // Leaves the stream as it is, so a test that needs both forms calls this before Reports.
        uint32_t size = report->GetSize();
        std::string bytes(size, '\0');
        report->Seek(0);
        report->Read(bytes.data(), size);
        return bytes;
    }
    int32_t Local(const char* name) {
        IQCDBDataLong* v = GetCDBLong(player->GetLocalCDB(), (std::string("flags/") + name).c_str());
        // -9999 stands for a missing variable. No test expects it as a real value, so an undefined
        // name cannot pass for a result.
        return v ? v->Get() : -9999;
    }
    int32_t CmpFlag() { return Local("%cmp_flag%"); }
    // Puts a frame on the row (1-based data row) of the loaded table for check-mode
    // execution of single rows.
    void StandOn(const char* label, int32_t advance) {
        ASSERT_EQ(player->NewGame(label), QLIB_S_OK);
        // Moves the frame without executing anything, so an advance of 1 stands on the row after
        // the label.
        for (int32_t i = 0; i < advance; ++i) player->AdvanceRow();
    }
    // Executes one cell on the current frame. The cell need not be the one in the table, but
    // commands that read on, such as "$menu_begin", use the rows that follow the frame.
    QLIB_SC_SEQ_RESULT Exec(const char* cell, bool checkOnly) { return RunSequenceRow(*player, cell, checkOnly); }
};

// ---------------------------------------------------------------------------------
// Dispatch

TEST_F(Executor, ParameterCountsCaseFoldingAndPassingOn) {
    // The two bad "$go" rows are reported and passed over, then the script goes on. "$Fset" and
    // "$GO" are matched in spite of their capitals, "$CMP" is not and goes to the director.
    Load({{"1", "@s", ""},
          {"2", "$go", ""},
          {"3", "$go a,b", ""},
          {"4", "$CMP a,==,1", ""},
          {"5", "$menu_disable 1", ""},
          {"6", "$Fset x,4", ""},
          {"7", "$own_command 1,2", ""},
          {"8", "$GO t", ""},
          {"9", "", "skipped"},
          {"10", "*t", ""},
          {"11", "", "landed"},
          {"", "", ""}});
    player->DefineVariable("x", true, 0, true);
    RunFrom("s");
    // The numbers in the message are parameters given over parameters allowed.
    EXPECT_EQ(Reports(), (Texts{"$go:パラメータの数が不足しています", "$go:パラメータの数が多すぎます(2/1)"}));
    // Comparisons are matched as written, "$menu_disable" alone is not the executor's.
    EXPECT_EQ(director->sequences, (Texts{"$CMP", "$menu_disable", "$own_command"}));
    EXPECT_EQ(Local("x"), 4);
    EXPECT_EQ(director->Texts(), Texts{"landed"});
}

TEST_F(Executor, DirectorResultsOfUnknownCommands) {
    Load({{"1", "@s", ""}, {"2", "$own", ""}, {"3", "", "after"}, {"", "", ""}});
    director->sequenceResult = 2;
    // Set before the run and expected unchanged after it: when the director ends the run with 2,
    // the executor does not write an exit code of its own.
    player->GetSystemCDB()->CreateString("exit/code")->Set("by_director");
    RunFrom("s");
    EXPECT_TRUE(director->Texts().empty());
    EXPECT_STREQ(GetCDBString(player->GetSystemCDB(), "exit/code")->Get(), "by_director");
}

TEST_F(Executor, FlowControl) {
    // "$gosub" runs the sub-label and then goes on at its second parameter, so row 3 is jumped
    // over. "$return" leaves the sub-label before row 23. "$event_return" does nothing outside a
    // replay, which is why "still here" plays.
    Load({{"1", "@s", ""},
          {"2", "$gosub sub,back", ""},
          {"3", "", "never"},
          {"4", "*back", ""},
          {"5", "", "back"},
          {"6", "$event_return", ""},
          {"7", "", "still here"},
          {"8", "$exit done", ""},
          {"9", "", "never"},
          {"", "", ""},
          {"20", "&sub", ""},
          {"21", "", "in sub"},
          {"22", "$return", ""},
          {"23", "", "never"}});
    RunFrom("s");
    EXPECT_EQ(director->Texts(), (Texts{"in sub", "back", "still here"}));
    EXPECT_STREQ(GetCDBString(player->GetSystemCDB(), "exit/code")->Get(), "done");
    EXPECT_TRUE(player->IsStopped());
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Executor, ExitWithoutCodeAndEventReturnInAReplay) {
    Load({{"1", "@s", ""},
          {"2", "$exit", ""},
          {"3", "", "never"},
          {"", "", ""},
          {"10", "@ev", ""},
          {"11", "$gosub esub,eback", ""},
          {"12", "*eback", ""},
          {"13", "", "after event"},
          {"", "", ""},
          {"20", "&esub", ""},
          {"21", "", "event page"},
          {"22", "$event_return", ""},
          {"23", "", "not in a replay"}});
    player->GetSystemCDB()->CreateString("exit/code")->Set("old");
    RunFrom("s");
    EXPECT_TRUE(director->Texts().empty());
    // "$exit" without a parameter clears the old code. A caller would otherwise read the one left
    // by an earlier exit.
    EXPECT_STREQ(GetCDBString(player->GetSystemCDB(), "exit/code")->Get(), "");

    // In a replay "%memory%" is 1 and "$event_return" returns from the sub-label.
    director = MakeRef<MenuDirector>();
    ASSERT_EQ(player->RunEvent(director.Get(), "ev", true), QLIB_S_OK);
    EXPECT_EQ(director->Texts(), (Texts{"event page", "after event"}));
    director = MakeRef<MenuDirector>();
    RunFrom("ev");
    // In a normal run the sub-label goes on past "$event_return" and returns when its rows end.
    EXPECT_EQ(director->Texts(), (Texts{"event page", "not in a replay", "after event"}));
}

// ---------------------------------------------------------------------------------
// Variables, tree items, comparisons

TEST_F(Executor, ArithmeticAndItems) {
    // Each case starts with x at the value before and y at 7, and runs a single command. Sums and
    // products wrap at 32 bits: 65536 times 65536 is 2 to the power of 32, which leaves 0.
    // Division cuts toward zero, so -7 by 2 gives -3 with remainder -1. A zero divisor and the
    // lowest value by -1 are refused and x is kept. "$frand x,y" gives 0, as a limit of 0 does,
    // although y is 7.
    struct Case {
        const char* row;
        int32_t before;
        int32_t after;
        Texts reports;
    } cases[] = {
        {"$fset x,-5", 1, -5, {}},
        {"$fset x,y", 1, 7, {}},
        {"$fset x,zz", 1, 0, {"定義されていない変数が参照されました(zz)"}},
        {"$fset x,12abc", 1, 12, {}},
        {"$fadd x,3", 1, 4, {}},
        {"$fadd x,y", 1, 8, {}},
        {"$fadd x,zz", 1, 1, {}},
        {"$fadd x,x", 21, 42, {}},
        {"$fadd x,1", INT_MAX, INT_MIN, {}},
        {"$fsub x,1", INT_MIN, INT_MAX, {}},
        {"$fmul x,-3", 5, -15, {}},
        {"$fmul x,65536", 65536, 0, {}},
        {"$fdiv x,2", -7, -3, {}},
        {"$fmod x,2", -7, -1, {}},
        {"$fdiv x,0", 9, 9, {"$fdiv:計算できません(9,0)"}},
        {"$fmod x,zz", 9, 9, {"$fmod:計算できません(9,0)"}},
        {"$fdiv x,-1", INT_MIN, INT_MIN, {"$fdiv:計算できません(-2147483648,-1)"}},
        {"$fmod x,-1", INT_MIN, INT_MIN, {"$fmod:計算できません(-2147483648,-1)"}},
        {"$frand x,0", 5, 0, {}},
        {"$frand x,y", 5, 0, {}},
        {"$frand x,1", 5, 0, {}},
        {"$fcdb_get_global x,game/route", 1, 9, {}},
        {"$fcdb_get_global x,game/name", 1, 1, {}},
        {"$fcdb_get_global x,game/missing", 1, 1, {}},
        {"$fcdb_get_local x,flags/y", 1, 7, {}},
        {"$fcdb_get_table x,cg/1/value", 1, 33, {}},
        {"$fadd undefined_var,1",
         1,
         1,
         {"定義されていない変数が参照されました(undefined_var)",
          "定義されていない変数が参照されました(undefined_var)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        Load({{"1", "@s", ""}, {"2", c.row, ""}, {"", "", ""}}, "t");
        // Defined again for each case, so that the result of the case before does not carry over.
        player->DefineVariable("x", true, c.before, true);
        player->DefineVariable("y", true, 7, true);
        player->GetGlobalCDB()->CreateLong("game/route")->Set(9);
        // A text item, to show that "$fcdb_get_global" leaves x alone when the item is not a
        // number.
        player->GetGlobalCDB()->CreateString("game/name")->Set("n");
        player->GetTableCDB()->CreateLong("cg/1/value")->Set(33);
        // The boxes are added to the reports below, so those of the previous case have to go
        // first.
        boxes.Clear();
        RunFrom("s");
        EXPECT_EQ(Local("x"), c.after);
        Texts reports = Reports();
        for (auto& b : BoxTexts()) reports.push_back(b);  // writing an undefined variable shows a box
        EXPECT_EQ(reports, c.reports);
        // The next case loads "@s" again. With this table still there the label would be a
        // duplicate.
        player->RemoveFile("t");
    }
}

TEST_F(Executor, RandomDrawsFromTheSeededGenerator) {
    Load({{"1", "@s", ""}, {"2", "$frand x,6", ""}, {"3", "$frand y,-100", ""}, {"", "", ""}});
    player->DefineVariable("x", true, -1, true);
    player->DefineVariable("y", true, -1, true);
    // Seeded again right before the run, so the two rows get the first and second draw.
    ScenarioRandom().Seed(1);
    RunFrom("s");
    // Draws 41 and 18467 from seed 1.
    EXPECT_EQ(Local("x"), 41 % 6);
    // The limit is -100, yet the value lies in the range of 100: 18467 % 100 is 67. The sign of
    // the limit has no effect here.
    EXPECT_EQ(Local("y"), 18467 % 100);
}

TEST_F(Executor, TreeItemWritesTouchOnlyExistingLongItems) {
    // The five rows cover a number item set from a variable (7), a text item, a missing item, a
    // negative number and one with a plus sign, where "+8" is stored as 8.
    Load({{"1", "@s", ""},
          {"2", "$fcdb_set_global game/route,y", ""},
          {"3", "$fcdb_set_global game/name,5", ""},
          {"4", "$fcdb_set_global game/missing,5", ""},
          {"5", "$fcdb_set_local store/v,-3", ""},
          {"6", "$fcdb_set_table cg/1/value,+8", ""},
          {"", "", ""}});
    player->DefineVariable("y", true, 7, true);
    IQCDBNode* global = player->GetGlobalCDB();
    global->CreateLong("game/route")->Set(1);
    global->CreateString("game/name")->Set("n");
    player->GetTableCDB()->CreateLong("cg/1/value")->Set(33);
    // Set in the initial tree because the local tree is filled from it when RunFrom starts a new
    // game.
    player->GetLocalInitCDB()->CreateLong("store/v")->Set(0);
    RunFrom("s");
    EXPECT_EQ(GetCDBLong(global, "game/route")->Get(), 7);
    EXPECT_STREQ(GetCDBString(global, "game/name")->Get(), "n");
    // Writing to a missing item must not create it, or a mistyped path would quietly add data.
    EXPECT_EQ(global->GetData("game/missing"), nullptr);
    EXPECT_EQ(GetCDBLong(player->GetLocalCDB(), "store/v")->Get(), -3);
    EXPECT_EQ(GetCDBLong(player->GetTableCDB(), "cg/1/value")->Get(), 8);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Executor, VariableNamesWithSeparatorsAreRefused) {
    Load({{"1", "@s", ""},
          {"2", "$fset /config/v2.0/sound/master,5", ""},
          {"3", "$fset config/v2.0/sound/master,5", ""},
          {"4", "$fcdb_get_global a\\b,game/route", ""},
          {"5", "$frand a/b,3", ""},
          {"", "", ""}});
    IQCDBNode* global = player->GetGlobalCDB();
    // Variables live below "flags/", so a name with a separator could reach other parts of the
    // tree. Both items that such a path might hit exist here and must keep their values, -100 and
    // 1.
    global->CreateLong("config/v2.0/sound/master")->Set(-100);
    global->CreateLong("flags/config/v2.0/sound/master")->Set(1);
    global->CreateLong("game/route")->Set(9);
    RunFrom("s");
    EXPECT_EQ(GetCDBLong(global, "config/v2.0/sound/master")->Get(), -100);
    EXPECT_EQ(GetCDBLong(global, "flags/config/v2.0/sound/master")->Get(), 1);
    EXPECT_EQ(Reports(), (Texts{"変数名に区切り文字は使えません(/config/v2.0/sound/master)",
                                "変数名に区切り文字は使えません(config/v2.0/sound/master)",
                                "変数名に区切り文字は使えません(a\\b)", "変数名に区切り文字は使えません(a/b)"}));
}

TEST_F(Executor, Comparisons) {
    // The steps share one run, so each starts from the flag the step before left. The first sets
    // 1, "$and_cmp 0,||,0" makes it 0 and "$or_cmp 1,==,1" brings it back to 1. A bad operator or
    // a missing parameter is reported and keeps the flag. An undefined name is reported and counts
    // as 0, so comparing it with 0 is true.
    struct Step {
        const char* row;
        int32_t flag;
        Texts reports;
    } steps[] = {
        {"$cmp 3,<,10", 1, {}},
        {"$and_cmp 0,||,0", 0, {}},
        {"$or_cmp 1,==,1", 1, {}},
        {"$cmp a,=,b",
         1,
         {"定義されていない変数が参照されました(a)", "定義されていない変数が参照されました(b)",
          "$cmp:演算子が異常です"}},
        {"$and_cmp a,==", 1, {"$cmp:パラメータが異常です"}},
        {"$cmp v,>=,-2", 1, {}},
        {"$cmp v,!=,-2", 0, {}},
        {"$or_cmp 0,&&,1", 0, {}},
        {"$cmp undefined,==,0", 1, {"定義されていない変数が参照されました(undefined)"}},
        {"$and_cmp 1,<=,+1", 1, {}},
        {"$cmp 2147483647,>,-2147483648", 1, {}},
    };
    // Each step is checked by the flag's value on the page after it.
    Rows withPages = {{"1", "@s", ""}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        withPages.push_back({std::to_string(2 * i + 2), steps[i].row, ""});
        withPages.push_back({std::to_string(2 * i + 3), "", std::to_string(i)});
    }
    withPages.push_back({"", "", ""});
    Load(withPages);
    player->DefineVariable("v", true, -2, true);
    player->DefineVariable("%cmp_flag%", true, 1, true);
    std::vector<int32_t> flags;
    std::vector<Texts> reports;
    // Called for the page after each step. Reading the reports here empties the stream, which ties
    // each message to its own step.
    director->onPlay = [&](IQCDBNode*) {
        flags.push_back(CmpFlag());
        reports.push_back(Reports());
        return QLIB_SC_SEQ_CONTINUE;
    };
    RunFrom("s");
    // Both lists are indexed by step below, so a page that did not play has to stop the test here.
    ASSERT_EQ(flags.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(flags[i], steps[i].flag) << steps[i].row;
        EXPECT_EQ(reports[i], steps[i].reports) << steps[i].row;
    }
}

// ---------------------------------------------------------------------------------
// Conditional rows and blocks

struct LineCase {
    const char* name;
    const char* compare;  // sets the flag
    Rows line;            // continuation rows after the comparison
    Texts expected;
};

// kArrow in the line column makes a row belong to the line above. "$true" and "$false" split the
// rest of one line into two branches, while the _begin and _end forms enclose a block after which
// the same line goes on. "next line" plays in each case, so no skip may reach beyond the line.
TEST_F(Executor, ConditionalRowsAndBlocks) {
    const std::string A = kArrow;
    const LineCase cases[] = {
        {"true skips to false",
         "$cmp 0,==,1",
         {{A, "$true", ""}, {A, "", "P"}, {A, "", "Q"}, {A, "$false", ""}, {A, "", "R"}},
         {"R", "next line"}},
        {"true runs, false skips",
         "$cmp 1,==,1",
         {{A, "$true", ""}, {A, "", "P"}, {A, "$false", ""}, {A, "", "R"}},
         {"P", "next line"}},
        {"true without false skips the line",
         "$cmp 0,==,1",
         {{A, "$true", ""}, {A, "", "P"}, {A, "", "Q"}},
         {"next line"}},
        {"false without true", "$cmp 1,==,1", {{A, "$false", ""}, {A, "", "P"}}, {"next line"}},
        {"true block runs",
         "$cmp 1,==,1",
         {{A, "$true_begin", ""}, {A, "", "in"}, {A, "$true_end", ""}, {A, "", "after"}},
         {"in", "after", "next line"}},
        {"true block skipped with a nested false block",
         "$cmp 1,==,0",
         {{A, "$true_begin", ""},
          {A, "", "in"},
          {A, "$false_begin", ""},
          {A, "", "nested"},
          {A, "$false_end", ""},
          {A, "$true_end", ""},
          {A, "", "after"}},
         {"after", "next line"}},
        {"false block runs",
         "$cmp 1,==,0",
         {{A, "$false_begin", ""}, {A, "", "in"}, {A, "$false_end", ""}, {A, "", "after"}},
         {"in", "after", "next line"}},
        {"false block skipped",
         "$cmp 1,==,1",
         {{A, "$false_begin", ""},
          {A, "", "in"},
          {A, "$true_begin", ""},
          {A, "$true_end", ""},
          {A, "$false_end", ""},
          {A, "", "after"}},
         {"after", "next line"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows = {{"1", "@s", ""}, {"2", c.compare, ""}};
        rows.insert(rows.end(), c.line.begin(), c.line.end());
        rows.push_back({"3", "", "next line"});
        rows.push_back({"", "", ""});
        Load(rows, "t");
        // A new director starts with empty records, so the texts compared are those of this case.
        director = MakeRef<MenuDirector>();
        RunFrom("s");
        EXPECT_EQ(director->Texts(), c.expected);
        EXPECT_TRUE(Reports().empty());
        // The next case brings a table with the same name and label.
        player->RemoveFile("t");
    }
}

TEST_F(Executor, BlockThatRanRestoresTheFlag) {
    const std::string A = kArrow;
    // The comparison inside the block sets the flag to 0. "$true_end" puts back the 1 that opened
    // the block, so rows after it can still test the outer condition.
    Load({{"1", "@s", ""},
          {"2", "$cmp 1,==,1", ""},
          {A, "$true_begin", ""},
          {A, "$cmp 0,==,1", ""},
          {A, "$true_end", ""},
          {A, "", "page"},
          {"", "", ""}});
    // Starts at a value no comparison produces, so a page that never plays fails the test too.
    int32_t flag = -1;
    director->onPlay = [&](IQCDBNode*) {
        flag = CmpFlag();
        return QLIB_SC_SEQ_CONTINUE;
    };
    RunFrom("s");
    EXPECT_EQ(flag, 1);
}

TEST_F(Executor, ScopeErrors) {
    const std::string A = kArrow;
    // An end row without an open block: the message, and the next row runs.
    Load({{"1", "@s", ""}, {"2", "$true_end", ""}, {A, "$false_end", ""}, {A, "", "runs"}, {"", "", ""}}, "t");
    RunFrom("s");
    EXPECT_EQ(director->Texts(), Texts{"runs"});
    EXPECT_EQ(Reports(), (Texts{"$true_end:スコープ対応が異常です", "$false_end:スコープ対応が異常です"}));
    // The label "@s" comes back in the next table and would clash with this one.
    player->RemoveFile("t");

    // A skipped true block that crosses a line top: reported per line top, the scan
    // goes on to its end row.
    Load({{"1", "@s", ""},
          {"2", "$cmp 0,==,1", ""},
          {A, "$true_begin", ""},
          {"3", "", "line three"},
          {"4", "", "line four"},
          {A, "$true_end", ""},
          {A, "", "after"},
          {"", "", ""}},
         "t");
    director = MakeRef<MenuDirector>();
    RunFrom("s");
    EXPECT_EQ(director->Texts(), Texts{"after"});
    EXPECT_EQ(Reports(), (Texts{"$true_begin:スコープ対応が異常です", "$true_begin:スコープ対応が異常です"}));
    player->RemoveFile("t");

    // A skipped false block stops at the first line top, which runs next.
    Load({{"1", "@s", ""},
          {"2", "$cmp 1,==,1", ""},
          {A, "$false_begin", ""},
          {A, "", "skipped"},
          {"3", "", "line three"},
          {A, "$false_end", ""},
          {"", "", ""}},
         "t");
    director = MakeRef<MenuDirector>();
    RunFrom("s");
    EXPECT_EQ(director->Texts(), Texts{"line three"});
    EXPECT_EQ(Reports(), (Texts{"$false_begin:スコープ対応が異常です", "$false_end:スコープ対応が異常です"}));
    player->RemoveFile("t");
}

TEST_F(Executor, SkipsStopAtTheEndOfTheSection) {
    const std::string A = kArrow;
    // An unclosed skipped block inside a sub-label: the scan ends with the section, the
    // block's rows never run and the caller goes on after its return label.
    Load({{"1", "@s", ""},
          {"2", "$gosub sub,back", ""},
          {"3", "*back", ""},
          {"4", "", "caller"},
          {"", "", ""},
          {"10", "&sub", ""},
          {"11", "$cmp 0,==,1", ""},
          {A, "$true_begin", ""},
          {A, "", "hidden one"},
          {A, "", "hidden two"},
          {"12", "&other", ""},
          {"13", "", "other sub"}});
    // A new "&" label ends the section just as a blank row does. A scan that went on would take
    // rows of "&other" for part of the block.
    RunFrom("s");
    EXPECT_EQ(director->Texts(), Texts{"caller"});
    EXPECT_EQ(Reports(), Texts{"$true_begin:スコープ対応が異常です"});

    // At the very end of a table.
    Load({{"1", "@e", ""}, {"2", "$cmp 1,==,1", ""}, {A, "$false_begin", ""}, {A, "", "hidden"}}, "end");
    // The earlier table stays loaded. That works because the tables of this test start with
    // different labels.
    director = MakeRef<MenuDirector>();
    RunFrom("e");
    EXPECT_TRUE(director->Texts().empty());
    EXPECT_EQ(Reports(), Texts{"$false_begin:スコープ対応が異常です"});
    EXPECT_TRUE(player->IsStopped());

    // "$true" as the last row of a table.
    Load({{"1", "@f", ""}, {"2", "$cmp 0,==,1", ""}, {A, "$true", ""}}, "end2");
    director = MakeRef<MenuDirector>();
    RunFrom("f");
    EXPECT_TRUE(player->IsStopped());
    // With no rows left to skip, the run ends quietly. A half line needs no end row, so there is
    // nothing to report.
    EXPECT_TRUE(Reports().empty());
}

// ---------------------------------------------------------------------------------
// Menus

class Menus : public Executor {
protected:
    // A menu on line 2 of "@s"; the items jump to small labels of "@s".
    void LoadMenu(const Rows& block, const char* option = nullptr) {
        // The option becomes the second parameter of the row, as in "$menu_begin Which
        // way?,mem_no".
        std::string begin = "$menu_begin Which way?";
        if (option) begin += std::string(",") + option;
        Rows rows = {{"1", "@s", ""}, {"2", begin, ""}};
        rows.insert(rows.end(), block.begin(), block.end());
        rows.insert(rows.end(), {{"3", "", "after menu"},
                                 {"", "", ""},
                                 {"10", "*left", ""},
                                 {"11", "", "went left"},
                                 {"", "", ""},
                                 {"20", "*right", ""},
                                 {"21", "", "went right"},
                                 {"", "", ""}});
        Load(rows);
    }
    // Texts of the pages played, without the picture-only page shown before a first menu.
    Texts PageTexts() {
        Texts out;
        for (auto& t : director->Texts())
            if (!t.empty()) out.push_back(t);
        return out;
    }
    // Gives null when fewer menus were shown, so tests check the number of menus before they read
    // one.
    IQCDBNode* Shown(size_t i = 0) { return i < director->menus.size() ? director->menus[i].Get() : nullptr; }
    int32_t ItemLong(const char* path, size_t i = 0) {
        IQCDBDataLong* v = GetCDBLong(Shown(i), path);
        // -1 stands for a missing item. The values the tests expect in a menu are 0, 1 and 2.
        return v ? v->Get() : -1;
    }
    std::string ItemText(const char* path, size_t i = 0) {
        IQCDBDataString* v = GetCDBString(Shown(i), path);
        return v ? v->Get() : "<none>";
    }
};

TEST_F(Menus, ChoiceJumpsToTheItemsLabel) {
    const std::string A = kArrow;
    LoadMenu({{A, "$menu_item 7,Go right,right,seen", ""},
              {A, "$menu_disable 3", ""},
              // After a closing quote a comma would start an empty parameter.
              {A, "$menu_item 3,\"Left, please\" left", ""},
              {A, "$menu_item 5,Hidden,left,unseen", ""},
              {A, "$menu_disable 7", ""},
              {A, "#comment", ""},
              {A, "$menu_end", ""}});
    // The fourth parameter of an item names a variable that decides whether it can be seen: with 4
    // in "seen" item 7 shows, with 0 in "unseen" item 5 does not.
    player->DefineVariable("seen", true, 4, true);
    player->DefineVariable("unseen", true, 0, true);
    // Marks the label "right" as read. The key is the full name, the "@" label and the "*" label
    // joined by a dot, and it is the source of the item's "jumpflag" of 1.
    player->GetGlobalCDB()->CreateLong("labels/s.right")->Set(21);
    director->answers = {3};
    RunFrom("s");
    EXPECT_EQ(PageTexts(), Texts{"went left"});
    ASSERT_EQ(director->menus.size(), 1u);
    EXPECT_EQ(ItemText("menu_info/title"), "Which way?");
    // The item exists only when "$menu_begin" has an option, and this one has none.
    EXPECT_EQ(ItemText("menu_info/param"), "<none>");
    IQCDBData* order = Shown()->GetData("menu_info/order");
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->GetType(), QLIB_CDB_LONG_ARRAY);
    auto* o = static_cast<IQCDBDataLongArray*>(order);
    // The order array keeps the items in the order of their rows and not by id. The hidden item 5
    // is listed as well, so a director has to look at "show".
    ASSERT_EQ(o->GetCount(), 3);
    EXPECT_EQ(o->Get(0), 7);
    EXPECT_EQ(o->Get(1), 3);
    EXPECT_EQ(o->Get(2), 5);
    EXPECT_EQ(ItemText("menu_item/7/text"), "Go right");
    EXPECT_EQ(ItemText("menu_item/7/jump"), "right");
    EXPECT_EQ(ItemLong("menu_item/7/jumpflag"), 1);
    EXPECT_EQ(ItemLong("menu_item/7/show"), 2);  // disabled after its row
    EXPECT_EQ(ItemText("menu_item/3/text"), "Left, please");
    EXPECT_EQ(ItemLong("menu_item/3/jumpflag"), 0);
    EXPECT_EQ(ItemLong("menu_item/3/show"), 1);  // its row came after the disable
    // "show" has three states in this menu: 0 hidden, 1 selectable, 2 disabled.
    EXPECT_EQ(ItemLong("menu_item/5/show"), 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Menus, ResultsAndErrors) {
    const std::string A = kArrow;
    // The second item has an empty label and the third row lacks parameters. The latter is
    // reported while the menu is built, so its message appears in each case.
    const Rows block = {{A, "$menu_item 1,Left,left", ""},
                        {A, "$menu_item 2,Broken,\"\"", ""},
                        {A, "$menu_item 2", ""},
                        {A, "$menu_end", ""}};
    // A menu that returns no id is reported with (1), an id that leads to no label with (0). Both
    // go on after the block, so a bad answer does not stop the script.
    struct Case {
        const char* name;
        int32_t answer;
        Texts texts;
        Texts reports;
    } cases[] = {
        {"choice", 1, {"went left"}, {"$menu_item:パラメータが異常です"}},
        {"no id",
         MenuDirector::kNoAnswer,
         {"after menu"},
         {"$menu_item:パラメータが異常です", "$menu_end:メニューからの戻り値が異常です(1)"}},
        {"unknown id",
         9,
         {"after menu"},
         {"$menu_item:パラメータが異常です", "$menu_end:メニューからの戻り値が異常です(0)"}},
        {"item without label",
         2,
         {"after menu"},
         {"$menu_item:パラメータが異常です", "$menu_end:メニューからの戻り値が異常です(0)"}},
        {"leave", MenuDirector::kLeave, {}, {"$menu_item:パラメータが異常です"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->ClearScenarioFiles();
        LoadMenu(block);
        director = MakeRef<MenuDirector>();
        director->answers = {c.answer};
        RunFrom("s");
        EXPECT_EQ(PageTexts(), c.texts);
        EXPECT_EQ(Reports(), c.reports);
    }
    // Written by the leave case, which has to stay last for this comparison to hold.
    EXPECT_STREQ(GetCDBString(player->GetSystemCDB(), "exit/code")->Get(), "menu_quit");
}

TEST_F(Menus, BlockLeavingTheLine) {
    const std::string A = kArrow;
    LoadMenu({{A, "$menu_item 1,Left,left", ""}, {"4", "", "own line"}, {A, "$menu_end", ""}});
    RunFrom("s");
    EXPECT_TRUE(director->menus.empty());
    EXPECT_EQ(PageTexts(), (Texts{"own line", "after menu"}));
    EXPECT_EQ(Reports(), Texts{"$menu_begin:同一の行番号である必要があります"});

    // A block cut by the end of its section never shows.
    player->ClearScenarioFiles();
    // The blank row ends the section before any "$menu_end" is found, which counts as the same
    // error as leaving the line.
    Load({{"1", "@s", ""}, {"2", "$menu_begin", ""}, {A, "$menu_item 1,Left,left", ""}, {"", "", ""}, {"3", "", "x"}});
    director = MakeRef<MenuDirector>();
    RunFrom("s");
    EXPECT_TRUE(director->menus.empty());
    EXPECT_EQ(Reports(), Texts{"$menu_begin:同一の行番号である必要があります"});
}

TEST_F(Menus, NotOnALineTopIsReportedAndGoesOn) {
    const std::string A = kArrow;
    // The block follows a page on the same line, so it does not start at the top. It is reported
    // but still shown, and the choice jumps as usual.
    Load({{"1", "@s", ""},
          {"2", "", "page"},
          {A, "$menu_begin", ""},
          {A, "$menu_item 1,Left,left", ""},
          {A, "$menu_end", ""},
          {"", "", ""},
          {"10", "*left", ""},
          {"11", "", "went left"},
          {"", "", ""}});
    director->answers = {1};
    RunFrom("s");
    EXPECT_EQ(PageTexts(), (Texts{"page", "went left"}));
    EXPECT_EQ(Reports(), Texts{"$menu_begin:このコマンドはライントップである必要があります"});
}

TEST_F(Menus, ReplayOptions) {
    const std::string A = kArrow;
    const Rows block = {{A, "$menu_item 1,Left,left", ""}, {A, "$menu_item 2,Right,right", ""}, {A, "$menu_end", ""}};
    // In a replay "mem_only" shows the menu, stores the chosen id and goes on after the block
    // without jumping. "mem_no" then shows nothing and jumps to the stored id: 1 leads left even
    // though the director would answer 2. Outside a replay "mem_only" and "mem_only2" skip the
    // menu. Capitals make no difference, and an unknown option acts like none.
    struct Case {
        const char* option;
        bool replay;  // run as an event replay ("%memory%" 1)
        int32_t preSelect;
        bool shown;
        Texts texts;
        int32_t preSelectAfter;
    } cases[] = {
        {nullptr, false, 0, true, {"went right"}, 0},    {"mem_only", false, 0, false, {"after menu"}, 0},
        {"MEM_ONLY", true, 0, true, {"after menu"}, 2},  {"mem_only2", false, 0, false, {"after menu"}, 0},
        {"mem_only2", true, 0, true, {"went right"}, 0}, {"mem_no", false, 0, true, {"went right"}, 0},
        {"MEM_NO", true, 1, false, {"went left"}, 1},    {"other", true, 0, true, {"went right"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option ? c.option : "none") + (c.replay ? " replay" : ""));
        player->ClearScenarioFiles();
        LoadMenu(block, c.option);
        // The game is started first because the stored choice lives in the local tree, which a new
        // game sets up afresh. For the same reason the plain case below uses Go and Run and not
        // RunFrom.
        ASSERT_EQ(player->NewGame(nullptr), QLIB_S_OK);
        player->GetLocalCDB()->CreateLong("system/menu/memory/pre_select")->Set(c.preSelect);
        director = MakeRef<MenuDirector>();
        director->answers = {2};
        if (c.replay) {
            ASSERT_EQ(player->RunEvent(director.Get(), "s", true), QLIB_S_OK);
        } else {
            ASSERT_EQ(player->Go("s"), QLIB_S_OK);
            ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
        }
        // The director has an answer ready in all cases, so the number of menus tells whether it
        // was asked.
        EXPECT_EQ(director->menus.size(), c.shown ? 1u : 0u);
        EXPECT_EQ(PageTexts(), c.texts);
        EXPECT_EQ(GetCDBLong(player->GetLocalCDB(), "system/menu/memory/pre_select")->Get(), c.preSelectAfter);
        EXPECT_TRUE(Reports().empty());
    }
}

TEST_F(Menus, ReplayWithoutRecordedChoiceAndUnreadItems) {
    const std::string A = kArrow;
    LoadMenu({{A, "$menu_item 1,Left,left", ""}, {A, "$menu_end", ""}}, "mem_no");
    ASSERT_EQ(player->NewGame(nullptr), QLIB_S_OK);
    // No item has the id 4, so the stored choice leads nowhere. It is reported with that id and
    // the run goes on after the block.
    player->GetLocalCDB()->CreateLong("system/menu/memory/pre_select")->Set(4);
    ASSERT_EQ(player->RunEvent(director.Get(), "s", true), QLIB_S_OK);
    EXPECT_EQ(PageTexts(), Texts{"after menu"});
    EXPECT_EQ(Reports(), Texts{"$menu_end(MEM_NO):選択IDに対応するラベルが異常です(ID=4)"});

    // "%memory%" 2 hides items whose label was never read; none left ends the run.
    player->ClearScenarioFiles();
    LoadMenu({{A, "$menu_item 1,Left,left", ""}, {A, "$menu_item 2,Right,right", ""}, {A, "$menu_end", ""}});
    director = MakeRef<MenuDirector>();
    // The last argument is false here, which gives "%memory%" the value 2 and not 1.
    ASSERT_EQ(player->RunEvent(director.Get(), "s", false), QLIB_S_OK);
    EXPECT_TRUE(director->menus.empty());
    EXPECT_TRUE(PageTexts().empty());

    player->GetGlobalCDB()->CreateLong("labels/s.right")->Set(21);
    director = MakeRef<MenuDirector>();
    director->answers = {2};
    ASSERT_EQ(player->RunEvent(director.Get(), "s", false), QLIB_S_OK);
    ASSERT_EQ(director->menus.size(), 1u);
    // An unread item is left out of the menu altogether. It is not kept with "show" at 0 as a
    // hidden one is.
    EXPECT_EQ(Shown()->FindNode("menu_item/1"), nullptr);
    EXPECT_EQ(ItemLong("menu_item/2/jumpflag"), 1);
    EXPECT_EQ(PageTexts(), Texts{"went right"});
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Menus, CheckModeWalksTheBlockWithoutMoving) {
    const std::string A = kArrow;
    Load({{"1", "@s", ""},
          {"2", "$menu_begin", ""},
          {A, "$menu_item 1,Left,left", ""},
          {A, "$menu_item 2,Nowhere,nowhere", ""},
          {A, "$menu_item 3,Short", ""},
          {A, "$menu_disable 1", ""},
          {"3", "", "a page"},
          {A, "$menu_end", ""},
          {A, "", "after"},
          {"", "", ""},
          {"10", "*left", ""},
          {"11", "", "left"},
          {"", "", ""},
          {"20", "@t", ""},
          {"21", "$menu_begin", ""},
          {A, "$menu_item 1,Left,left", ""},
          {"", "", ""}});
    // Stands on the "$menu_begin" row. The walk reads the rows after it while the frame itself
    // must not move.
    StandOn("s", 1);
    const int32_t row = player->GetCurrentFrame()->row;
    EXPECT_EQ(Exec("$menu_begin", true), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(player->GetCurrentFrame()->row, row);
    EXPECT_TRUE(director->menus.empty());
    // Read before Reports, which empties the stream.
    std::string raw = RawReports();
    // The position names row 4, where the item "Nowhere" stands, although the frame is still on
    // row 2. Without this the writer would be sent to the top of the block.
    EXPECT_NE(raw.find("file[main(4):1] $menu_item:飛び先ラベルに問題あり"), std::string::npos) << raw;
    // In row order: the unknown label gives two messages, the item without a label one,
    // "$menu_disable" is refused inside the block, and the page row is reported both for its new
    // line number and as a row without a command.
    EXPECT_EQ(Reports(), (Texts{"go:指定ラベルが見つからない:(nowhere);", "$menu_item:飛び先ラベルに問題あり",
                                "$menu_item:飛び先ラベルに問題あり",
                                "$menu_begin...$menu_end 使用できないコマンドが存在します($menu_disable)",
                                "$menu_begin:同一の行番号である必要があります",
                                "$menu_begin...$menu_end 使用できないコマンドが存在します()"}));

    // Without its end row the walk stops at the end of the section.
    StandOn("t", 1);
    // The missing end makes the result an error and not a mere report. "*left" is a sub-label of
    // "@s", so it is not found from "@t" either.
    EXPECT_EQ(Exec("$menu_begin", true), QLIB_SC_SEQ_ERROR);
    EXPECT_EQ(Reports(), (Texts{"go:指定ラベルが見つからない:(left);", "$menu_item:飛び先ラベルに問題あり",
                                "$menu_begin...$menu_end 使用できないコマンドが存在します()"}));
}

// ---------------------------------------------------------------------------------
// The developer's jump block

TEST_F(Executor, JumpBlock) {
    const std::string A = kArrow;
    const Rows rows = {{"1", "@s", ""},
                       {"2", "$jump_begin", ""},
                       {A, "$jump_item 1,To left,left", ""},
                       {A, "$jump_item 2,Bad", ""},
                       {A, "$jump_item 3,To right,right", ""},
                       {A, "$jump_end", ""},
                       {A, "", "after block"},
                       {"", "", ""},
                       {"10", "*left", ""},
                       {"11", "", "went left"},
                       {"", "", ""},
                       {"20", "*right", ""},
                       {"21", "", "went right"},
                       {"", "", ""}};
    // "%jump%" selects the item whose label the run goes to. An id without an item falls through
    // to the row after the block, and "%debug%" at 1 does so even for a valid id.
    struct Case {
        int32_t jump;
        int32_t debug;  // -1: not defined
        Texts texts;
    } cases[] = {{3, -1, {"went right"}}, {1, 0, {"went left"}}, {9, -1, {"after block"}}, {3, 1, {"after block"}}};
    Load(rows);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jump << " " << c.debug);
        player->DefineVariable("%jump%", true, c.jump, true);
        // Nothing removes the variable again, so the case that needs it undefined comes first.
        if (c.debug >= 0) player->DefineVariable("%debug%", true, c.debug, true);
        director = MakeRef<MenuDirector>();
        RunFrom("s");
        EXPECT_EQ(director->Texts(), c.texts);
        // The short item is reported in each run, also when the block does not jump, so its rows
        // are read either way.
        EXPECT_EQ(Reports(), Texts{"$jump_item:パラメータが異常です"});
        EXPECT_TRUE(director->menus.empty());
    }

    // Check mode.
    StandOn("s", 1);
    EXPECT_EQ(Exec("$jump_begin", true), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Reports(), Texts{"$jump_item:飛び先ラベルに問題あり"});
}

// ---------------------------------------------------------------------------------
// Macros, stands, requests

TEST_F(Executor, MacroStoresItsArgumentsAndReturns) {
    const std::string A = kArrow;
    // The first two parameters are the label to call and the label to return to. What follows is
    // stored as the macro's arguments, and the quotes keep "b, c" together as one.
    Load({{"1", "@s", ""},
          {"2", "$macro m_label,back,a,\"b, c\"", ""},
          {"3", "*back", ""},
          {"4", "", "back"},
          {"5", "$macro m_label,back2", ""},
          {"6", "*back2", ""},
          {"7", "", "back again"},
          {"", "", ""},
          {"10", "&m_label", ""},
          {"11", "", "in macro"},
          {"", "", ""}});
    std::vector<Texts> args;
    // Reads the arguments while the macro's page plays. The page text tells it apart from the
    // caller's pages.
    director->onPlay = [&](IQCDBNode* page) {
        IQCDBDataString* t = GetCDBString(page, "text/text");
        if (t && std::string(t->Get()) == "in macro") {
            Texts a;
            for (int n = 1; n <= 9; ++n) {
                IQCDBDataString* s = GetCDBString(player->GetLocalCDB(), ("define/arg" + std::to_string(n)).c_str());
                a.push_back(s ? s->Get() : "<none>");
            }
            args.push_back(a);
        }
        return QLIB_SC_SEQ_CONTINUE;
    };
    RunFrom("s");
    EXPECT_EQ(director->Texts(), (Texts{"in macro", "back", "in macro", "back again"}));
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], (Texts{"a", "b, c", "", "", "", "", "", "", ""}));
    // The second call passes none and all nine are emptied. Otherwise the macro would see "a" and
    // "b, c" from the first call.
    EXPECT_EQ(args[1], Texts(9, ""));

    // Check mode validates the gosub and stores nothing.
    StandOn("s", 1);
    player->GetLocalCDB()->CreateString("define/arg1")->Set("kept");
    EXPECT_EQ(Exec("$macro nowhere,back,x", true), QLIB_SC_SEQ_CONTINUE);
    EXPECT_STREQ(GetCDBString(player->GetLocalCDB(), "define/arg1")->Get(), "kept");
    EXPECT_EQ(Reports(), Texts{"gosub:飛び先ラベルが見つからない(nowhere)"});
    EXPECT_EQ(Exec("$macro a,b,1,2,3,4,5,6,7,8,9,10", false), QLIB_SC_SEQ_ERROR);
    // Two labels and nine arguments make the limit of 11, so the tenth argument, the twelfth
    // parameter, is refused.
    EXPECT_EQ(Reports(), Texts{"$macro:パラメータの数が多すぎます(12/11)"});
}

TEST_F(Executor, StandCloth) {
    // "$stand 4" has no cloth and gets "default". The name becomes part of a path in the page's
    // tree, so "a/b" is refused, as its slash would open a further level.
    Load({{"1", "@s", ""},
          {"2", "$stand 3,uniform", ""},
          {"3", "$stand 4", ""},
          {"4", "$stand a/b,x", ""},
          {"5", "", "with cloth"},
          {"6", "$stand_reset", ""},
          {"7", "", "without"},
          {"", "", ""}});
    std::vector<std::pair<std::string, std::string>> cloth;
    director->onPlay = [&](IQCDBNode* page) {
        IQCDBDataString* a = GetCDBString(page, "cloth_info/3");
        IQCDBDataString* b = GetCDBString(page, "cloth_info/4");
        cloth.emplace_back(a ? a->Get() : "<none>", b ? b->Get() : "<none>");
        return QLIB_SC_SEQ_CONTINUE;
    };
    RunFrom("s");
    ASSERT_EQ(cloth.size(), 2u);
    EXPECT_EQ(cloth[0], (std::pair<std::string, std::string>{"uniform", "default"}));
    // "$stand_reset" removes the entries of all characters, so neither name is found on the second
    // page.
    EXPECT_EQ(cloth[1], (std::pair<std::string, std::string>{"<none>", "<none>"}));
    EXPECT_EQ(Reports(), Texts{"$stand:キャラクター名が異常です(a/b)"});
}

using Handler = QLibFunctionCallBackProc<QLIB_SC_SEQ_RESULT(const char*, const char*, IQScPlayer*)>;

TEST_F(Executor, RequestsPostedByScriptsAndBetweenPages) {
    // "$request" posts a name with a parameter and "$request_proc" runs what is waiting. A request
    // posted while they are disabled is dropped and does not come back after "$request_enable".
    // One without a registered handler passes in silence.
    Load({{"1", "@s", ""},
          {"2", "$request ping,one", ""},
          {"3", "$request_proc", ""},
          {"4", "$request_disable", ""},
          {"5", "$request ping,lost", ""},
          {"6", "$request_proc", ""},
          {"7", "$request_enable", ""},
          {"8", "", "page"},
          {"9", "$request_proc", ""},
          {"10", "$request_proc", ""},
          {"11", "$request unknown", ""},
          {"12", "$request_proc", ""},
          {"13", "$request quit,bye", ""},
          {"14", "$request_proc", ""},
          {"15", "", "never"},
          {"", "", ""}});
    Texts calls;
    auto ping = MakeRef<Handler>([&](const char* name, const char* param, IQScPlayer* p) {
        calls.push_back(std::string(name) + ":" + param);
        EXPECT_EQ(p, player.Get());
        // The player counts as busy with a request for as long as the handler runs.
        EXPECT_TRUE(player->IsRequestRunning());
        return QLIB_SC_SEQ_CONTINUE;
    });
    auto quit = MakeRef<Handler>([&](const char*, const char* param, IQScPlayer* p) {
        calls.push_back(std::string("quit:") + param);
        p->GetSystemCDB()->CreateString("exit/code")->Set(param);
        // A handler can end the whole run with this result. It writes the exit code itself
        // beforehand.
        return QLIB_SC_SEQ_EXIT;
    });
    player->RegisterRequest("ping", ping.Get());
    player->RegisterRequest("quit", quit.Get());
    // The director posts a request while it plays the page (as a window button would).
    director->onPlay = [&](IQCDBNode*) {
        player->PostRequest("ping", "from page");
        return QLIB_SC_SEQ_CONTINUE;
    };
    RunFrom("s");
    // "ping:from page" appears once although two "$request_proc" rows follow the page: the first
    // takes the request and the second finds nothing. "ping:lost" is missing because requests were
    // disabled when it was posted.
    EXPECT_EQ(calls, (Texts{"ping:one", "ping:from page", "quit:bye"}));
    EXPECT_EQ(director->Texts(), Texts{"page"});
    EXPECT_STREQ(GetCDBString(player->GetSystemCDB(), "exit/code")->Get(), "bye");
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Executor, RequestInsideAMacroWaitsForTheOuterRun) {
    Load({{"1", "@s", ""},
          {"2", "", "page"},
          {"3", "$request_proc", ""},
          {"", "", ""},
          {"10", "&mac", ""},
          {"11", "$request ping,in macro", ""},
          {"12", "$request_proc", ""},
          {"", "", ""}});
    Texts calls;
    auto ping = MakeRef<Handler>([&](const char* name, const char* param, IQScPlayer*) {
        calls.push_back(std::string(name) + ":" + param);
        return QLIB_SC_SEQ_CONTINUE;
    });
    player->RegisterRequest("ping", ping.Get());
    director->onPlay = [&](IQCDBNode*) {
        // Starts the macro from inside a page, so a second run is nested in the first. The nine
        // null values are its arguments.
        player->CallMacro(nullptr, "mac", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
        EXPECT_TRUE(calls.empty());
        // The "$request_proc" in the macro has already passed, yet the request is still waiting.
        // The outer run's own "$request_proc" then handles it.
        EXPECT_STREQ(player->GetPendingRequest(), "ping");
        return QLIB_SC_SEQ_CONTINUE;
    };
    RunFrom("s");
    EXPECT_EQ(calls, Texts{"ping:in macro"});
}

// ---------------------------------------------------------------------------------
// Check mode

TEST_F(Executor, CheckModeChangesNothing) {
    Load({{"1", "@s", ""}, {"2", "", "x"}, {"3", "*t", ""}, {"4", "", "y"}, {"", "", ""}});
    player->DefineVariable("x", true, 3, true);
    StandOn("s", 1);
    // The address is kept as well as the row, to show that no row in the table below pushes or
    // replaces a frame.
    const auto* frame = player->GetCurrentFrame();
    const int32_t row = frame->row;
    struct Case {
        const char* row;
        QLIB_SC_SEQ_RESULT result;
        Texts reports;
    } cases[] = {
        {"$fset x,5", QLIB_SC_SEQ_CONTINUE, {}},
        {"$fdiv x,0", QLIB_SC_SEQ_CONTINUE, {}},
        {"$frand x,5", QLIB_SC_SEQ_CONTINUE, {}},
        {"$exit", QLIB_SC_SEQ_CONTINUE, {}},
        {"$return", QLIB_SC_SEQ_CONTINUE, {}},
        {"$go t", QLIB_SC_SEQ_CONTINUE, {}},
        {"$go nowhere", QLIB_SC_SEQ_CONTINUE, {"go:指定ラベルが見つからない:(nowhere);"}},
        {"$cmp x,==,3", QLIB_SC_SEQ_CONTINUE, {}},
        {"$cmp y,==,3", QLIB_SC_SEQ_CONTINUE, {"定義されていない変数が参照されました(y)"}},
        {"$cmp 1,=,3", QLIB_SC_SEQ_ERROR, {"$cmp:演算子が異常です"}},
        {"$true_end", QLIB_SC_SEQ_CONTINUE, {}},
        {"$cmp 0,==,1", QLIB_SC_SEQ_CONTINUE, {}},
        {"$true", QLIB_SC_SEQ_CONTINUE, {}},
        {"$true_begin", QLIB_SC_SEQ_CONTINUE, {}},
        {"$stand 1,a", QLIB_SC_SEQ_CONTINUE, {}},
        {"$request_disable", QLIB_SC_SEQ_CONTINUE, {}},
        {"$menu_item 1,a,nowhere", QLIB_SC_SEQ_CONTINUE, {"go:指定ラベルが見つからない:(nowhere);"}},
        {"$fset x", QLIB_SC_SEQ_ERROR, {"$fset:パラメータの数が不足しています"}},
        {"$unknown", QLIB_SC_SEQ_CONTINUE, {"未定義のシーケンスコマンドかも知れません:$unknown"}},
        {"$t \"broken",
         QLIB_SC_SEQ_CONTINUE,
         {"書式エラー [$t \"broken]", "未定義のシーケンスコマンドかも知れません:$t"}},
    };
    // Without a director there is nobody to ask about unknown commands, so they are reported right
    // away.
    player->SetDirector(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(Exec(c.row, true), c.result);
        EXPECT_EQ(Reports(), c.reports);
        EXPECT_EQ(player->GetCurrentFrame(), frame);
        EXPECT_EQ(frame->row, row);
    }
    EXPECT_EQ(Local("x"), 3);
    // "$cmp x,==,3" is true for this x, so a stored result would have left 1 here.
    EXPECT_EQ(CmpFlag(), 0);
    EXPECT_TRUE(player->AreRequestsEnabled());
    EXPECT_EQ(player->GetPageCDB()->FindNode("cloth_info"), nullptr);

    // With a director that knows the command, nothing is reported.
    player->SetDirector(director.Get());
    EXPECT_EQ(Exec("$own 1", true), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(Reports().empty());
    // The mark shows that the director was told it is only a check, so it can recognise the
    // command without acting on it.
    EXPECT_EQ(director->sequences, Texts{"!$own"});
    // With 0 the director denies knowing the command, and the same row is now reported.
    director->sequenceResult = 0;
    EXPECT_EQ(Exec("$own 2", true), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Reports(), Texts{"未定義のシーケンスコマンドかも知れません:$own"});
    player->SetDirector(nullptr);
}

TEST_F(Executor, RowsAreStoredInThePageWhateverTheParseResult) {
    Load({{"1", "@s", ""}, {"2", "", "x"}, {"", "", ""}});
    StandOn("s", 1);
    player->SetDirector(director.Get());
    // Gives five parameters: a, then "b, c", two empty ones and d. One of the empty ones comes
    // from the comma after the closing quote, the other from the second comma in a row.
    Exec("$own a,\"b, c\",,d", false);
    IQCDBNode* page = player->GetPageCDB();
    EXPECT_STREQ(GetCDBString(page, "sequence/command")->Get(), "$own");
    auto* params = static_cast<IQCDBDataStringArray*>(page->GetData("sequence/param"));
    ASSERT_NE(params, nullptr);
    // A comma right after a closing quote starts an empty parameter.
    ASSERT_EQ(params->GetCount(), 5);
    EXPECT_STREQ(params->Get(1), "b, c");
    EXPECT_STREQ(params->Get(2), "");
    EXPECT_STREQ(params->Get(3), "");
    EXPECT_STREQ(params->Get(4), "d");
    Exec("$own x,y\"z", false);
    // Fetched again because the second row stores its parameters anew and the old pointer may no
    // longer be valid.
    params = static_cast<IQCDBDataStringArray*>(page->GetData("sequence/param"));
    // The row breaks off at the quote inside y, so just the finished x is stored. None of the five
    // earlier values may remain behind it.
    ASSERT_EQ(params->GetCount(), 1);
    EXPECT_STREQ(params->Get(0), "x");
    EXPECT_EQ(Reports(), Texts{"書式エラー [$own x,y\"z]"});
    player->SetDirector(nullptr);
}

}  // namespace
