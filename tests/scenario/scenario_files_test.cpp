/*
 * Checks how scenario tables become the files and labels of a player, and what is told when a
 * table is bad. One group of tests appends tables from memory to a player that is already open;
 * the other writes tables to disk or into an archive and lets the project table choose what is
 * loaded. Results are read from the returned HRESULT, from the texts of the message boxes, and
 * from the player's files and labels. The boxes add up over successive loads, so a test that
 * checks several loads apart clears them in between.
 */
#include "common/archive_file.h"
#include "scenario_fixture.h"

namespace {
using namespace sctest;
using L = QLibScenario::LabelType;

// Tables are appended by hand here, so each test decides the order of the files and with it their
// indexes, which start at 0.
class ScenarioFiles : public ScenarioTest {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with a
    // player that failed to open.
    void SetUp() override { ASSERT_EQ(OpenPlayer(), QLIB_S_OK); }
    const QLibScenario::LabelInfo* Label(const std::string& name) { return player->FindLabel(name); }
};

TEST_F(ScenarioFiles, HeaderColumnsAnyCaseAnyOrderRightmostWins) {
    // Column numbers count from 0 over all cells, unknown names such as "x" included. "%TEXT%" at
    // 0 and "%text%" at 5 name the same column, and 5 is kept.
    ASSERT_EQ(Append("a", {{"%TEXT%", "%Seq%", "x", "%line%", "%st3_Face%", "%text%", "%ST9_POS%"}}), QLIB_S_OK);
    const auto& file = player->GetFiles().begin()->second;
    EXPECT_EQ(file.name, "a");
    EXPECT_EQ(file.columns[QLibScenario::COL_SEQ], 1);
    EXPECT_EQ(file.columns[QLibScenario::COL_LINE], 3);
    EXPECT_EQ(file.columns[QLibScenario::COL_TEXT], 5);  // the one further right
    // The stand columns are a block of consecutive ids: the base id plus the number in the name,
    // so "%st3_Face%" is COL_ST_FACE + 3.
    EXPECT_EQ(file.columns[QLibScenario::COL_ST_FACE + 3], 4);
    EXPECT_EQ(file.columns[QLibScenario::COL_ST_POS + 9], 6);
    EXPECT_EQ(file.columns[QLibScenario::COL_VOICE], QLibScenario::kNoColumn);
    // Only the automatic label.
    ASSERT_NE(Label("__label_0__"), nullptr);
    // Row 0 is the header, so the automatic label points at row 1 even though this table has no
    // such row.
    EXPECT_EQ(Label("__label_0__")->row, 1);
    EXPECT_EQ(Label("__label_0__")->type, L::LABEL_BIG);
}

TEST_F(ScenarioFiles, ColumnsFarRightAreKept) {
    // The three known names stand among 197 padding cells, so column 150 is reached only if the
    // header is read to its far end and the index is kept whole.
    std::vector<std::string> header(200, "pad");
    header[0] = "%line%";
    header[1] = "%seq%";
    header[150] = "%text%";
    std::vector<std::string> row(200, "");
    row[0] = "1";
    row[150] = "far";
    ASSERT_EQ(Append("wide", {header, row}), QLIB_S_OK);
    const auto& file = player->GetFiles().begin()->second;
    EXPECT_EQ(file.columns[QLibScenario::COL_TEXT], 150);
    EXPECT_EQ(QLibScenario::GetCell(file, QLibScenario::COL_TEXT, 1), "far");
}

TEST_F(ScenarioFiles, MissingSeqColumnFails) {
    EXPECT_EQ(Append("a", {{"%line%", "%text%"}}), QLIB_E_FAIL);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"seqは必須です"});
    // Without this the message of "a" would still be in the list when the messages of "b" are
    // compared.
    boxes.Clear();
    // An empty table lacks both required columns, and both are told: the check does not stop at
    // the first one missing.
    EXPECT_EQ(Append("b", {}), QLIB_E_FAIL);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"seqは必須です", "lineは必須です"}));
    EXPECT_TRUE(player->GetFiles().empty());
    // The failed files used their indexes: the next one is 2.
    ASSERT_EQ(Append("c", {{"%line%", "%seq%"}}), QLIB_S_OK);
    EXPECT_NE(Label("__label_2__"), nullptr);
}

TEST_F(ScenarioFiles, LabelKinds) {
    // A small label belongs to the last label opened above it. "*intro" comes before any, so it
    // falls under the automatic label; "*a" follows "&route" and becomes "route.a"; "*b" follows
    // "@main" and becomes "main.b". The "$", empty and "#" rows add no label, and the "#" row may
    // even lack a line number.
    ASSERT_EQ(Append("a", {{"%line%", "%seq%"},
                           {"1", "*intro"},
                           {"2", "&route"},
                           {"3", "*a"},
                           {"4", "@main"},
                           {"5", "*b"},
                           {"6", "$go main"},
                           {"7", ""},
                           {"", "#comment without line"}}),
              QLIB_S_OK);
    struct Case {
        const char* name;
        const char* big;
        const char* sub;
        // Row is the position in the table and line is the number written in it. They agree here
        // only because the lines are numbered from 1 without gaps.
        int32_t type, row, line;
    } cases[] = {
        {"__label_0__.intro", "__label_0__", "intro", L::LABEL_SMALL, 1, 1},
        {"route", "route", "", L::LABEL_SUB, 2, 2},
        {"route.a", "route", "a", L::LABEL_SUB_SMALL, 3, 3},
        {"main", "main", "", L::LABEL_BIG, 4, 4},
        {"main.b", "main", "b", L::LABEL_SMALL, 5, 5},
    };
    for (const Case& c : cases) {
        const auto* l = Label(c.name);
        ASSERT_NE(l, nullptr) << c.name;
        EXPECT_EQ(l->bigLabel, c.big) << c.name;
        EXPECT_EQ(l->subName, c.sub) << c.name;
        EXPECT_EQ(l->type, c.type) << c.name;
        EXPECT_EQ(l->row, c.row) << c.name;
        EXPECT_EQ(l->line, c.line) << c.name;
        EXPECT_EQ(l->fileIndex, 0) << c.name;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ScenarioFiles, LoadErrors) {
    // Each case holds a table, the result of appending it and the exact boxes. Some errors are
    // only reported and loading goes on (QLIB_S_OK), others end the file (QLIB_E_FAIL). In the
    // fourth case "@" has no name, so "*s" has no big label to belong to, and the box names "*s".
    struct Case {
        std::vector<std::vector<std::string>> rows;
        HRESULT result;
        std::vector<std::string> messages;
    } cases[] = {
        // A label on a continuation row: reported, registered with line 0, loading goes on.
        {{{"%line%", "%seq%"}, {kArrow, "@x"}, {"2", ""}}, QLIB_S_OK, {"行番号行以外でのラベルは不正です [1]"}},
        {{{"%line%", "%seq%"}, {"1", " "}}, QLIB_E_FAIL, {"シーケンス行に不正な文字列があります。[ ]"}},
        {{{"%line%", "%seq%", "%text%"}, {"", "", "text"}}, QLIB_E_FAIL, {"行番号が指定されていません At #0 (1)"}},
        {{{"%line%", "%seq%"}, {"1", "@"}, {"2", "*s"}}, QLIB_E_FAIL, {"不正な小ラベルです [*s]"}},
        {{{"%line%", "%seq%"}, {"1", "@d"}, {"2", "@d"}}, QLIB_E_FAIL, {"同名のラベルが存在します[@d]"}},
        // A name that would become a tree path is refused; the rest loads.
        {{{"%line%", "%seq%"}, {"1", "@a/b"}, {"2", "@ok"}}, QLIB_S_OK, {"ラベル名に区切り文字は使えません [@a/b]"}},
    };
    for (auto& c : cases) {
        // A new player for each case keeps the labels and files of one table from clashing with
        // the next, and makes the count of one file below hold.
        ref_ptr<QLibScenario> p = MakeRef<QLibScenario>();
        boxes.Clear();
        ref_ptr<IQStream> s = MemStream(Csv(c.rows));
        EXPECT_EQ(p->AppendFile(s.Get(), "f"), c.result) << Csv(c.rows);
        EXPECT_EQ(BoxTexts(), c.messages) << Csv(c.rows);
        EXPECT_EQ(p->GetFiles().size(), 1u);  // the header was good: the file stays
    }
    // The first case once more, now for the label itself: a continuation row has no line number to
    // give it.
    ref_ptr<QLibScenario> p = MakeRef<QLibScenario>();
    ref_ptr<IQStream> s = MemStream(Csv({{"%line%", "%seq%"}, {kArrow, "@x"}}));
    p->AppendFile(s.Get(), "f");
    ASSERT_NE(p->FindLabel("x"), nullptr);
    EXPECT_EQ(p->FindLabel("x")->line, 0);
}

TEST_F(ScenarioFiles, DuplicateAcrossFilesKeepsEarlierLabelsOfTheSecond) {
    ASSERT_EQ(Append("one", {{"%line%", "%seq%"}, {"1", "@start"}}), QLIB_S_OK);
    // Labels are registered row by row. "@other" is in before "@start" clashes with file 0, and
    // "@never" comes after the row that ended the load. What was registered is not rolled back.
    EXPECT_EQ(Append("two", {{"%line%", "%seq%"}, {"1", "@other"}, {"2", "@start"}, {"3", "@never"}}), QLIB_E_FAIL);
    EXPECT_EQ(player->GetFiles().size(), 2u);
    EXPECT_NE(Label("other"), nullptr);
    EXPECT_EQ(Label("never"), nullptr);
    EXPECT_EQ(Label("start")->fileIndex, 0);
}

TEST_F(ScenarioFiles, RemoveFileByNameIgnoringCase) {
    ASSERT_EQ(Append("Same", {{"%line%", "%seq%"}, {"1", "@first"}}), QLIB_S_OK);
    ASSERT_EQ(Append("same", {{"%line%", "%seq%"}, {"1", "@second"}}), QLIB_S_OK);
    // Both names match "SAME", but one call removes only the first, index 0, together with its
    // automatic label. The file left keeps index 1; indexes are not renumbered.
    EXPECT_EQ(player->RemoveFile("SAME"), QLIB_S_OK);
    EXPECT_EQ(Label("first"), nullptr);
    EXPECT_EQ(Label("__label_0__"), nullptr);
    EXPECT_NE(Label("second"), nullptr);
    EXPECT_EQ(player->GetFiles().begin()->first, 1);
    EXPECT_EQ(player->RemoveFile("none"), QLIB_E_FAIL);
}

TEST_F(ScenarioFiles, RemovingAFileTheCursorStandsInIsRefused) {
    ASSERT_EQ(Append("tmp", {{"%line%", "%seq%"}, {"1", "@here"}, {"2", ""}}), QLIB_S_OK);
    ASSERT_EQ(player->Go("here"), QLIB_S_OK);
    // A frame of the player points into the file's rows, so the file and its labels must stay
    // until no frame uses them.
    EXPECT_EQ(player->RemoveFile("tmp"), QLIB_E_FAIL);
    EXPECT_NE(Label("here"), nullptr);
    // A stack kept aside by a nested run counts too.
    player->PushFrameStack();
    EXPECT_EQ(player->RemoveFile("tmp"), QLIB_E_FAIL);
    // The stack has to be brought back before Exit, which then ends the run that stood in the
    // file. After that nothing holds it, and the same call succeeds.
    player->PopFrameStack();
    player->Exit(nullptr);
    EXPECT_EQ(player->RemoveFile("tmp"), QLIB_S_OK);
}

// There is no open in SetUp, since the tables must be on disk before the player opens and reads
// them.
class ProjectScenarios : public ScenarioTest {};

TEST_F(ProjectScenarios, LoadsListedFilesAndMacroFiles) {
    WriteTable(
        "_project.csv",
        {{"%filename%", "%macro%"}, {"main", ""}, {"missing", ""}, {"macros", "true"}, {"", "t"}, {"other", "1"}});
    WriteTable("main.csv", {{"%line%", "%seq%"}, {"1", "@main"}});
    WriteTable("macros.csv", {{"%line%", "%seq%"}, {"1", "&mac"}});
    // The compiled form is found when no text form exists.
    {
        // Text is parsed and saved again in binary form under the extension ".bcs". The project
        // table gives names without an extension, so "other" can be met by either form.
        QLibCsvRead compiled;
        std::string text = Csv({{"%line%", "%seq%"}, {"1", "@other"}});
        ASSERT_TRUE(compiled.ParseText(text.data(), text.size()));
        std::filesystem::create_directories(dir.Root() + "/scenario");
        ASSERT_TRUE(compiled.SaveBinaryFile(ScenarioPath("other.bcs").c_str()));
    }
    ASSERT_EQ(OpenPlayer(true), QLIB_S_OK);
    IQCDBDataStringArray* files = static_cast<IQCDBDataStringArray*>(player->GetTableCDB()->GetData("project/files"));
    ASSERT_NE(files, nullptr);
    // Of the five rows the one with an empty name is dropped, while "missing" is counted: the list
    // holds what the project names, not what was loaded.
    EXPECT_EQ(files->GetCount(), 4);
    EXPECT_NE(player->FindLabel("main"), nullptr);
    EXPECT_NE(player->FindLabel("mac"), nullptr);
    EXPECT_NE(player->FindLabel("other"), nullptr);
    std::vector<std::string> names;
    for (auto& [i, f] : player->GetFiles()) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"main", "macros", "other"}));

    // With true only the entries marked as macros are loaded, and the other files already in the
    // player are dropped. "main" goes, "mac" is there again.
    EXPECT_EQ(player->LoadProjectScenarios(true), QLIB_S_OK);
    EXPECT_EQ(player->FindLabel("main"), nullptr);
    EXPECT_NE(player->FindLabel("mac"), nullptr);
    // Only the file that is missing was told, once (by the full load).
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"シナリオファイルが見つかりません(missing)"});
}

// A broken story is told when the project loads, as other table errors are: the game
// would otherwise end, or skip rows, without a word when it reaches the damage.
TEST_F(ProjectScenarios, ABrokenStoryIsReported) {
    const std::string header = "%line%,%seq%\r\n";
    // Built by count, because a string made from the literal "\0" would end at the NUL and be
    // empty.
    const std::string nul(1, '\0');
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> files;  // under scenario/
        HRESULT open;
        std::vector<std::string> boxes;
        std::vector<const char*> labels, noLabels;
    };
    // The cases differ in how far the damage reaches. A missing file or one without rows is told
    // and skipped, so "b" still loads. A NUL in a scenario file stops the load before even the
    // label ahead of it is registered, yet the open succeeds. A NUL in a data table fails the open
    // itself.
    const Case cases[] = {
        {"a sound story",
         {{"_project.csv", "%filename%\r\na\r\nb\r\n"}, {"a.csv", header + "1,@a\r\n"}, {"b.csv", header + "1,@b\r\n"}},
         QLIB_S_OK,
         {},
         {"a", "b"},
         {}},
        {"a NUL byte in a scenario file refuses it and ends the load",
         {{"_project.csv", "%filename%\r\na\r\nb\r\n"},
          {"a.csv", header + "1,@a\r\n" + nul + "2,@later\r\n"},
          {"b.csv", header + "1,@b\r\n"}},
         QLIB_S_OK,
         {"シナリオファイルにNUL文字があります(a)"},
         {},
         {"a", "later", "b"}},
        {"a file the project names is missing",
         {{"_project.csv", "%filename%\r\na\r\ngone\r\nb\r\n"},
          {"a.csv", header + "1,@a\r\n"},
          {"b.csv", header + "1,@b\r\n"}},
         QLIB_S_OK,
         {"シナリオファイルが見つかりません(gone)"},
         {"a", "b"},
         {}},
        {"a file with only its header (or empty rows)",
         {{"_project.csv", "%filename%\r\nbare\r\nblank\r\nb\r\n"},
          {"bare.csv", header},
          {"blank.csv", header + ",\r\n,\r\n"},
          {"b.csv", header + "1,@b\r\n"}},
         QLIB_S_OK,
         {"シナリオファイルに行がありません(bare)", "シナリオファイルに行がありません(blank)"},
         {"b"},
         {}},
        {"a NUL byte in a data table",
         {{"_project.csv", "%filename%\r\na\r\n" + nul + "b\r\n"},
          {"a.csv", header + "1,@a\r\n"},
          {"b.csv", header + "1,@b\r\n"}},
         QLIB_E_FAIL,
         {"データテーブルにNUL文字があります(_project)"},
         {},
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied first, or a file of an earlier case could stand in for one that
        // this case leaves out.
        std::filesystem::remove_all(dir.Root() + "/scenario");
        for (const auto& [name, bytes] : c.files) WriteFile(ScenarioPath(name), bytes);
        player->Close();
        player = MakeRef<QLibScenario>();
        boxes.Clear();
        EXPECT_EQ(OpenPlayer(true), c.open);
        EXPECT_EQ(BoxTexts(), c.boxes);
        for (const char* label : c.labels) EXPECT_NE(player->FindLabel(label), nullptr) << label;
        for (const char* label : c.noLabels) EXPECT_EQ(player->FindLabel(label), nullptr) << label;
    }
}

TEST_F(ProjectScenarios, AFailingEntryEndsTheLoad) {
    WriteTable("_project.csv", {{"%filename%"}, {"a"}, {"b"}, {"bad"}, {"c"}});
    WriteTable("a.csv", {{"%line%", "%seq%"}, {"1", "@a"}});
    WriteTable("b.csv", {{"%line%", "%seq%"}, {"1", "@b"}});
    WriteTable("bad.csv", {{"%line%", "%text%"}});
    WriteTable("c.csv", {{"%line%", "%seq%"}, {"1", "@c"}});
    // Opened without the project load so that the load's own result can be seen. An open that
    // loads may return QLIB_S_OK although a scenario file ended the load, as the NUL case above
    // shows.
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    EXPECT_EQ(player->LoadProjectScenarios(false), QLIB_E_FAIL);
    // Files loaded before the bad entry stay, and those after it are not reached. This is stricter
    // than for a missing file, which is passed over.
    EXPECT_NE(player->FindLabel("a"), nullptr);
    EXPECT_NE(player->FindLabel("b"), nullptr);
    EXPECT_EQ(player->FindLabel("c"), nullptr);
}

// A table without its seq column, read from the game's archive: the box names the
// archive and the entry.
TEST_F(ProjectScenarios, ATableWithoutSeqInAnArchiveIsNamed) {
    const std::string archive = dir.Root() + "/data.qac";
    ASSERT_TRUE(qlibtest::WriteArchiveFile(archive, {{"scenario/_project.csv", "%filename%\r\nmain\r\n"},
                                                     {"scenario/main.csv", "%line%,%text%\r\n1,x\r\n"}}));
    // The scenario folder is a path that runs on through the archive file, as if the archive were
    // a directory.
    system->CreateString("folder/scenario")->Set((archive + "/scenario").c_str());
    ASSERT_EQ(player->Open(system.Get(), false), QLIB_S_OK);
    EXPECT_EQ(player->LoadProjectScenarios(false), QLIB_E_FAIL);
    // The box splits that path again: first the archive on disk, then the entry inside it.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"seqは必須です\nゲームデータ(" + archive + ")のscenario/main.csv"});
}

// Names in the project's tables stay below the scenario folder: a "..", a '|' (which
// would drop the folder in front of it) or an absolute name is reported and skipped.
TEST_F(ProjectScenarios, NamesCannotLeaveTheScenarioFolder) {
    // The file really exists outside the folder, so the label "outside" can be absent only because
    // the names were refused, not because nothing was found.
    WriteFile(dir.Root() + "/outside.csv", Csv({{"%line%", "%seq%"}, {"1", "@outside"}}));
    const std::string piped = "x|" + dir.Root() + "/outside";
    // "sub/../../outside" goes down one folder and up two, so it ends outside although it does not
    // begin with "..". "sub/inside" shows that a subfolder alone is allowed.
    WriteTable("_project.csv", {{"%filename%"}, {"../outside"}, {piped}, {"sub/../../outside"}, {"sub/inside"}});
    WriteTable("sub/inside.csv", {{"%line%", "%seq%"}, {"1", "@inside"}});
    ASSERT_EQ(OpenPlayer(true), QLIB_S_OK);
    EXPECT_EQ(player->FindLabel("outside"), nullptr);
    EXPECT_NE(player->FindLabel("inside"), nullptr);
    std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 3u);
    for (const std::string& t : texts) EXPECT_NE(t.find("シナリオファイル名が不正です"), std::string::npos) << t;
}

TEST(DataNames, ConfinedNames) {
    // Only a whole part equal to ".." is refused, so "..x" and "x.." pass. The last name is one
    // two-byte Shift_JIS character whose second byte has the code of a backslash; it must not be
    // taken for a separator.
    for (const char* good : {"main", "sub/main", "sub\\main", "a.b", "..x", "x..", "\x95\x5C"})
        EXPECT_TRUE(IsConfinedDataName(good)) << good;
    // The last name is the first byte of such a character with its second byte cut off, and it is
    // refused.
    for (const char* bad : {"", "..", "../x", "a/../b", "a\\..", "./x", "/abs", "\\abs", "c:x", "a|b", "\x95"})
        EXPECT_FALSE(IsConfinedDataName(bad)) << bad;
}

TEST_F(ProjectScenarios, NoProjectTableLoadsNothing) {
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    // The file is there to be dropped: a full load clears the files and labels already in the
    // player, even when there is no project table to replace them, and that still counts as
    // success.
    ASSERT_EQ(Append("x", {{"%line%", "%seq%"}}), QLIB_S_OK);
    EXPECT_EQ(player->LoadProjectScenarios(false), QLIB_S_OK);
    EXPECT_TRUE(player->GetFiles().empty());
    EXPECT_TRUE(player->GetLabels().empty());
}

}  // namespace
