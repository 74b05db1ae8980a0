// Variables: lookup order, definitions and initial values, operands, and names that
// would reach other items of the trees.
#include "scenario_fixture.h"

namespace {
using namespace sctest;

// These tests drive the player's variable calls and check the results both through the player and
// directly in its local, global and initial-value trees, where variables lie under "flags/". SetUp
// opens a player, directs its reports into a memory stream and empties the list of message boxes,
// so a test sees just the messages it causes. Reported hands over the collected text and starts a
// new stream, which makes the place of each call in a test matter.
class Variables : public ScenarioTest {
protected:
    ref_ptr<QLibMemStream> report = MakeRef<QLibMemStream>();
    void SetUp() override {
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
        player->SetReportStream(report.Get(), false);
        // Boxes shown while the player opened must not count in the exact comparison of BoxTexts.
        boxes.Clear();
    }
    std::string Reported() {
        std::string bytes(report->GetSize(), '\0');
        report->Seek(0);
        report->Read(bytes.data(), uint32_t(bytes.size()));
        report = MakeRef<QLibMemStream>();
        // The player has to be given the new stream, or later reports would not reach the one read
        // next time.
        player->SetReportStream(report.Get(), false);
        return bytes;
    }
    // Looks in one given tree, past the player's lookup order; the result is null if the variable
    // is not there.
    IQCDBDataLong* Flag(IQCDBNode* tree, const char* name) {
        return GetCDBLong(tree, (std::string("flags/") + name).c_str());
    }
};

TEST_F(Variables, LookupOrderAndDollarNames) {
    // The second argument picks the tree, true for local and false for global. Both trees hold
    // each name, so the value read tells which was searched first: local for "v" (1), global for
    // "$g" (2).
    player->DefineVariable("v", true, 1, true);
    player->DefineVariable("v", false, 2, true);
    player->DefineVariable("$g", true, 1, true);
    player->DefineVariable("$g", false, 2, true);
    EXPECT_EQ(player->GetVariable("v"), 1);
    EXPECT_EQ(player->GetVariable("$g"), 2);
    // Writing follows the same order as reading, and the copy in the other tree keeps its value.
    player->SetVariable("$g", 5);
    EXPECT_EQ(Flag(player->GetGlobalCDB(), "$g")->Get(), 5);
    EXPECT_EQ(Flag(player->GetLocalCDB(), "$g")->Get(), 1);
    player->SetVariable("v", 6);
    EXPECT_EQ(Flag(player->GetLocalCDB(), "v")->Get(), 6);
    EXPECT_EQ(Flag(player->GetGlobalCDB(), "v")->Get(), 2);
    // Built-ins.
    EXPECT_TRUE(player->IsVariableDefined("%memory%"));
    EXPECT_TRUE(player->IsVariableDefined("%cmp_flag%"));
    EXPECT_TRUE(player->IsVariableDefined("%jump%"));
    EXPECT_NE(Flag(player->GetGlobalCDB(), "%memory%"), nullptr);
    EXPECT_NE(Flag(player->GetLocalInitCDB(), "%jump%"), nullptr);
    EXPECT_EQ(Reported(), "");
}

TEST_F(Variables, DefinitionsAndInitialValues) {
    player->DefineVariable("n", true, 3, true);
    // With false as the last argument an existing value stays, but the initial value is still
    // replaced: "n" reads 3 now and 7 after the reset.
    player->DefineVariable("n", true, 7, false);
    EXPECT_EQ(player->GetVariable("n"), 3);
    EXPECT_EQ(Flag(player->GetLocalInitCDB(), "n")->Get(), 7);
    player->ResetLocalVariables();
    EXPECT_EQ(player->GetVariable("n"), 7);

    player->DefineVariable("g", false, 1, true);
    player->DefineVariable("g", false, 9, false);
    EXPECT_EQ(player->GetVariable("g"), 1);
    // Global variables get no entry among the local initial values.
    EXPECT_EQ(Flag(player->GetLocalInitCDB(), "g"), nullptr);

    // An item of another type is not a variable; defining replaces it.
    player->GetLocalCDB()->CreateString("flags/s")->Set("text");
    EXPECT_FALSE(player->IsVariableDefined("s"));
    // The last argument is false, yet 4 is stored, because the string there does not count as an
    // existing value.
    player->DefineVariable("s", true, 4, false);
    EXPECT_EQ(player->GetVariable("s"), 4);
}

TEST_F(Variables, UndefinedNamesAndOperands) {
    EXPECT_EQ(player->GetVariable("nope"), 0);
    EXPECT_NE(Reported().find("定義されていない変数が参照されました(nope)"), std::string::npos);
    player->SetVariable("nope", 3);
    // The exact comparison also shows that the earlier read opened no box: reading reports to the
    // stream, writing shows a box.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"定義されていない変数が参照されました(nope)"});
    EXPECT_FALSE(player->IsVariableDefined("nope"));

    // A variable named like a number tells the two calls apart: GetValue looks for the variable
    // first and gives 99, EvalOperand takes the number first and gives 12.
    player->DefineVariable("12", true, 99, true);
    player->DefineVariable("x", true, 5, true);
    EXPECT_EQ(player->GetValue("12"), 99);
    EXPECT_EQ(player->EvalOperand("12"), 12);
    EXPECT_EQ(player->GetValue(" -4"), -4);
    EXPECT_EQ(player->GetValue("word"), 0);
    EXPECT_EQ(player->EvalOperand("x"), 5);
    EXPECT_EQ(player->EvalOperand("+7"), 7);
    // GetValue turned "word" into 0 without a report, while EvalOperand below reports the same
    // word.
    EXPECT_EQ(Reported(), "");
    EXPECT_EQ(player->EvalOperand("word"), 0);
    EXPECT_NE(Reported().find("定義されていない変数が参照されました(word)"), std::string::npos);
}

TEST_F(Variables, NamesWithSeparatorsNeverReachOtherItems) {
    IQCDBNode* global = player->GetGlobalCDB();
    // These items lie outside "flags/"; a name taken as a path could reach them from the root or
    // by "..".
    global->CreateLong("config/v2.0/sound/master")->Set(-100);
    global->CreateLong("app/value")->Set(1);
    player->DefineVariable("/config/v2.0/sound/master", false, 0, true);
    player->DefineVariable("../app/value", false, 0, true);
    player->DefineVariable("a\\b", true, 0, true);
    player->SetVariable("/config/v2.0/sound/master", 5);
    EXPECT_EQ(GetCDBLong(global, "config/v2.0/sound/master")->Get(), -100);
    EXPECT_EQ(GetCDBLong(global, "app/value")->Get(), 1);
    EXPECT_FALSE(player->IsVariableDefined("/config/v2.0/sound/master"));
    EXPECT_EQ(player->GetVariable("/config/v2.0/sound/master"), 0);
    // Had the backslash been taken as a separator, defining "a\b" would have made a node "a" here.
    EXPECT_EQ(player->GetLocalCDB()->FindNode("flags/a"), nullptr);
    // Read once and kept, since a second call would return an empty text.
    std::string reported = Reported();
    EXPECT_NE(reported.find("(/config/v2.0/sound/master)"), std::string::npos);
    EXPECT_NE(reported.find("(a\\b)"), std::string::npos);
}

TEST_F(Variables, TableDefaults) {
    IQCDBNode* table = player->GetTableCDB();
    table->CreateLong("variable/local/route")->Set(2);
    // A default that is not a number defines no variable, as checked for "text" below.
    table->CreateString("variable/local/text")->Set("not a number");
    table->CreateLong("variable/global/$seen")->Set(1);
    table->CreateLong("variable/global/%memory%")->Set(5);
    // An existing 0 that the table's default of 1 has to replace.
    player->GetGlobalCDB()->CreateLong("flags/$seen")->Set(0);
    ASSERT_EQ(player->InitGlobalVariables(), QLIB_S_OK);
    ASSERT_EQ(player->InitLocalVariables(), QLIB_S_OK);
    // Fresh global data: every default is taken; "%memory%" was defined before them.
    EXPECT_EQ(player->GetVariable("$seen"), 1);
    EXPECT_EQ(player->GetVariable("%memory%"), 0);
    EXPECT_EQ(player->GetVariable("route"), 2);
    // The default is also kept as the initial value, the one ResetLocalVariables goes back to.
    EXPECT_EQ(Flag(player->GetLocalInitCDB(), "route")->Get(), 2);
    EXPECT_FALSE(player->IsVariableDefined("text"));
    EXPECT_EQ(player->GetVariable("%cmp_flag%"), 0);

    // Saved global values win over the defaults.
    player->SetVariable("$seen", 8);
    // Defining without overwriting leaves the 8 in place.
    player->DefineVariable("$seen", false, 1, false);
    EXPECT_EQ(player->GetVariable("$seen"), 8);
}

}  // namespace
