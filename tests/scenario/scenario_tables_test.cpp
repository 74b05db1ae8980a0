/*
 * Writes table sheets into the scenario folder, opens the player and checks what the load made of
 * them. Opening is what reads the sheets, so a test has to write them first. The results are read
 * from the player's table CDB by path, such as cg/1/filename, where the middle part is the number
 * or name from the row. A broken sheet makes the open fail with a message, while a refused name
 * only costs its own row.
 */
#include "scenario_fixture.h"

namespace {
using namespace sctest;

class DataTables : public ScenarioTest {
protected:
    // Returns a marker for a missing entry, because empty text is a valid stored value and the
    // tests have to tell the two apart.
    std::string Str(const char* path) {
        IQCDBDataString* s = GetCDBString(player->GetTableCDB(), path);
        return s ? s->Get() : "<none>";
    }
    // The odd marker value keeps a missing entry apart from a stored 0, which several checks
    // expect.
    int32_t Long(const char* path) {
        IQCDBDataLong* l = GetCDBLong(player->GetTableCDB(), path);
        return l ? l->Get() : -12345;
    }
    bool Has(const char* path) { return player->GetTableCDB()->GetData(path) != nullptr; }
};

TEST_F(DataTables, AllNineTables) {
    // The header is matched whatever its case, as %NO% shows. Rows numbered "x" and "2.5" are
    // skipped, not turned into 0 or 2, so cg/0 must not exist.
    WriteTable("_cg.csv", {{"%NO%", "%filename%", "%conceal%", "%info%", "%defzoom%", "%type%"},
                           {"1", "ev01", "0", "first", "1.5", "a"},
                           {"x", "skipped", "0", "", "", ""},
                           {"2.5", "skipped", "0", "", "", ""},
                           {"3", "ev03a", "1", "", "", ""},
                           {"3", "ev03b", "1", "", "", ""}});
    WriteTable("_bg.csv", {{"%no%", "%filename%"}, {"10", "room"}});
    WriteTable("_music.csv", {{"%no%", "%filename%", "%volume%", "%pos%", "%loop%", "%title%"},
                              {"1", "bgm01", "-500", "100", "", "Theme"},
                              {"2", "bgm02", "0", "0", "FALSE", ""},
                              {"3", "bgm03", "0", "0", "44100", ""}});
    WriteTable("_event.csv", {{"%no%", "%label%", "%cg%"}, {"5", "ev_five", "3"}, {"", "none", "1"}});
    WriteTable("_variable.csv", {{"%name%", "%type%", "%default%"},
                                 {"hp", "", "10"},
                                 {"gl", "Global", "3"},
                                 {"loc", "local", "7"},
                                 {"odd", "x", "1"}});
    WriteTable("_define.csv", {{"%name%", "%replace%"}, {"hero", "太郎"}});
    WriteTable("_chapter.csv", {{"%label%", "%title%"}, {"main", "第一章"}});
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    EXPECT_TRUE(boxes.Boxes().empty());

    EXPECT_EQ(Str("cg/1/filename"), "ev01");
    EXPECT_EQ(Str("cg/1/thumbnail"), "");  // no column: empty text
    EXPECT_EQ(Str("cg/1/info"), "first");
    // The zoom is stored as text with six decimals, so 1.5 reads back as "1.500000". The bg sheet
    // has no such column and gets the default text "1.0".
    EXPECT_EQ(Str("cg/1/defzoom"), "1.500000");
    EXPECT_EQ(Str("cg/1/type"), "a");
    EXPECT_EQ(Str("cg/3/filename"), "ev03b");  // the later row wins
    EXPECT_EQ(player->GetTableCDB()->FindNode("cg/0"), nullptr);
    EXPECT_EQ(Str("bg/10/filename"), "room");
    EXPECT_EQ(Str("bg/10/defzoom"), "1.0");
    EXPECT_FALSE(Has("bg/10/info"));

    EXPECT_EQ(Long("music/1/volume"), -500);
    EXPECT_EQ(Long("music/1/start_pos"), 100);
    // The loop cell has three forms: an empty one loops from 0, FALSE turns looping off, and a
    // number such as 44100 becomes the loop position.
    EXPECT_EQ(Long("music/1/loop"), 1);
    EXPECT_EQ(Long("music/1/looppos"), 0);
    EXPECT_EQ(Long("music/1/loopposauto"), 0);
    EXPECT_EQ(Str("music/1/title"), "Theme");
    EXPECT_FALSE(Has("music/1/info"));
    EXPECT_EQ(Long("music/2/loop"), 0);
    EXPECT_EQ(Long("music/3/looppos"), 44100);

    EXPECT_EQ(Str("event/5/label"), "ev_five");
    EXPECT_EQ(Long("event/5/cg"), 3);

    // The type decides the branch: an empty type counts as local, "Global" works with a capital,
    // and a row of type "x" is stored in neither.
    EXPECT_EQ(Long("variable/local/hp"), 10);
    EXPECT_EQ(Long("variable/local/loc"), 7);
    EXPECT_EQ(Long("variable/global/gl"), 3);
    EXPECT_FALSE(Has("variable/local/odd"));
    EXPECT_FALSE(Has("variable/global/odd"));
    EXPECT_EQ(Str("define/hero"), "太郎");
    EXPECT_EQ(Str("chapter/main/title"), "第一章");
    EXPECT_EQ(Str("chapter/main/info"), "");

    // The variables were set up from the defaults.
    EXPECT_EQ(player->GetVariable("hp"), 10);
    EXPECT_EQ(player->GetVariable("gl"), 3);
}

// A sheet without the loop column differs from one with an empty cell: both loop from 0, but only
// the missing column sets loopposauto to 1.
TEST_F(DataTables, MusicWithoutLoopColumn) {
    WriteTable("_music.csv", {{"%no%", "%filename%"}, {"4", "m"}});
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    EXPECT_EQ(Long("music/4/loop"), 1);
    EXPECT_EQ(Long("music/4/looppos"), 0);
    EXPECT_EQ(Long("music/4/loopposauto"), 1);
    EXPECT_EQ(Long("music/4/volume"), 0);
}

TEST_F(DataTables, StandSheetInTwoDirections) {
    // Columns: sys, char, stx, cloth, then four face columns between %fb% and %fe%.
    WriteTable("_stand.csv", {
                                 {"%sys%", "%char_id%", "%stx%", "%cloth_id%", "%fb%", "", "", "%fe%", "%face_name%"},
                                 {"%face_name%", "", "", "", "smile", "angry", "", "cry", ""},
                                 {"%FACE_NO%", "", "", "", "1", "2", "", "4", ""},
                                 {"", "before", "x.stx", "c", "9", "9", "9", "9", ""},
                                 {"%def_begin%", "", "", "", "", "", "", "", ""},
                                 {"", "hana", "hana.stx", "uniform", "@", "12", "77", "", ""},
                                 {"", "", "", "casual", "21", "@", "", "24", ""},
                                 {"", "", "", "", "99", "99", "99", "99", ""},
                                 {"", "ken", "ken.stx", "", "", "", "", "", ""},
                                 {"", "ken", "ken2.stx", "suit", "5", "", "", "", ""},
                                 {"%def_end%", "", "", "", "", "", "", "", ""},
                             });
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(player->GetTableCDB()->FindNode("stand/before"), nullptr);
    EXPECT_EQ(Str("stand/hana/stx"), "hana.stx");
    // The first cloth named for a character becomes the default, so the later casual does not
    // replace uniform. The first row of ken names none, which leaves the place to suit.
    EXPECT_EQ(Str("stand/hana/default_cloth"), "uniform");
    EXPECT_EQ(Long("stand/hana/face_map/uniform/1"), 1);  // "@" is the face number itself
    EXPECT_EQ(Long("stand/hana/face_map/uniform/2"), 12);
    EXPECT_FALSE(Has("stand/hana/face_map/uniform/4"));  // empty cell
    EXPECT_FALSE(Has("stand/hana/face_map/uniform/0"));  // column without a face number
    EXPECT_EQ(Long("stand/hana/face_map/casual/1"), 21);
    EXPECT_EQ(Long("stand/hana/face_map/casual/2"), 2);
    EXPECT_EQ(Long("stand/hana/face_map/casual/4"), 24);
    EXPECT_EQ(Str("stand/ken/stx"), "ken2.stx");  // a later section replaces the file
    EXPECT_EQ(Str("stand/ken/default_cloth"), "suit");
    EXPECT_EQ(Long("stand/ken/face_map/suit/1"), 5);
}

TEST_F(DataTables, StandCharacterWithoutFileStopsTheLoad) {
    WriteTable("_stand.csv",
               {{"%sys%", "%char_id%", "%stx%"}, {"%def_begin%", "", ""}, {"", "nofile", ""}, {"%def_end%", "", ""}});
    WriteTable("_music.csv", {{"%no%", "%filename%"}, {"1", "m"}});
    EXPECT_EQ(OpenPlayer(false), QLIB_E_FAIL);
    // The message names the character, and it is the only one: the open fails as a whole and the
    // player stays closed.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"stx:キャラクター定義にファイル名がありません(nofile)"});
    EXPECT_FALSE(player->IsOpened());
}

// Each header lacks a column its table needs. For cg that is %conceal%, since a sheet with number,
// file name and %conceal% loads in another test.
TEST_F(DataTables, MissingRequiredColumns) {
    struct Case {
        const char* table;
        std::vector<std::string> header;
        const char* message;
    } cases[] = {
        {"_cg.csv", {"%no%", "%filename%", "%thumbnail%"}, "列定義が異常です（cg table)"},
        {"_bg.csv", {"%no%"}, "列定義が異常です（bg table)"},
        {"_music.csv", {"%filename%"}, "列定義が異常です（mu table)"},
        {"_event.csv", {"%no%"}, "列定義が異常です（event table)"},
        {"_variable.csv", {"%name%"}, "列定義が異常です（va table)"},
        {"_define.csv", {"%replace%"}, "列定義が異常です（def table)"},
        {"_project.csv", {"%macro%"}, "列定義が異常です（pj table)"},
        {"_chapter.csv", {"%title%"}, "列定義が異常です (cp table)"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir.Root() + "/scenario");
        WriteTable(c.table, {c.header});
        // A later table is not read after the failure.
        if (std::string(c.table) != "_chapter.csv") WriteTable("_chapter.csv", {{"%label%", "%title%"}, {"x", "t"}});
        boxes.Clear();
        // Each case opens a new player on an emptied folder, so no table or message from the case
        // before can satisfy the checks.
        ref_ptr<QLibScenario> p = MakeRef<QLibScenario>();
        player = p;
        EXPECT_EQ(OpenPlayer(false), QLIB_E_FAIL) << c.table;
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message}) << c.table;
        EXPECT_EQ(player->GetTableCDB()->FindNode("chapter"), nullptr) << c.table;
    }
}

// The info column has index 100 and is therefore the 101st; the columns that are seen end at index
// 99.
TEST_F(DataTables, ColumnBeyondTheFirstHundredIsNotSeen) {
    std::vector<std::string> header(101, "");
    header[0] = "%no%";
    header[1] = "%filename%";
    header[100] = "%info%";
    std::vector<std::string> row(101, "");
    row[0] = "1";
    row[1] = "f";
    row[100] = "i";
    WriteTable("_bg.csv", {header, row});
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    EXPECT_FALSE(Has("bg/1/info"));
}

// Names become parts of a path, so one with a slash or backslash would create nested entries or
// reach another table. Each of the three bad names gives one message and loses its row, but the
// open succeeds and the row "ok" is kept. Its type "l" is enough for a local variable.
TEST_F(DataTables, NamesWithSeparatorsAreRefused) {
    WriteTable("_cg.csv", {{"%no%", "%filename%", "%conceal%"}, {"1", "keep", "0"}});
    WriteTable("_variable.csv", {{"%name%", "%type%", "%default%"}, {"/cg/1/filename", "l", "5"}, {"ok", "l", "1"}});
    WriteTable("_define.csv", {{"%name%", "%replace%"}, {"a/b", "x"}});
    WriteTable("_chapter.csv", {{"%label%", "%title%"}, {"x\\y", "t"}});
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    EXPECT_EQ(Str("cg/1/filename"), "keep");
    EXPECT_EQ(Long("variable/local/ok"), 1);
    EXPECT_EQ(player->GetTableCDB()->FindNode("define/a"), nullptr);
    EXPECT_EQ(player->GetTableCDB()->FindNode("chapter/x"), nullptr);
    EXPECT_EQ(BoxTexts().size(), 3u);
}

TEST_F(DataTables, CompiledTableIsReadWhenNoTextForm) {
    // The compiled form is made from the same text a sheet would hold. WriteTable is not used
    // here, so the test creates the folder itself and no _bg.csv exists.
    QLibCsvRead compiled;
    std::string text = Csv({{"%no%", "%filename%"}, {"7", "compiled"}});
    ASSERT_TRUE(compiled.ParseText(text.data(), text.size()));
    std::filesystem::create_directories(dir.Root() + "/scenario");
    ASSERT_TRUE(compiled.SaveBinaryFile(ScenarioPath("_bg.bcs").c_str()));
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    EXPECT_EQ(Str("bg/7/filename"), "compiled");
}

}  // namespace
