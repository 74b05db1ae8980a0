/*
 * Turns table rows into page trees one row at a time and compares the resulting nodes with
 * expected values. Build puts the rows in a table behind a label, starts a game there, then moves
 * the current frame from row to row and calls PreparePage. What a page inherits depends on the row
 * built before it, so the order of the rows is part of each expectation. The copies kept after
 * each row serve the look-up helpers, while some tests go on with the player's live page, local
 * tree or rotation.
 */
#include "scenario_fixture.h"

namespace {
using namespace sctest;

// The order must match the enum below: Row places a cell by enum value, and Build puts this header
// above the rows. Both hold 16 columns.
const std::vector<std::string> kPageHeader = {
    "%line%",   "%seq%",   "%bg%",       "%cg%",   "%st0_name%", "%st0_face%", "%st0_pos%", "%ov%",
    "%effect%", "%music%", "%pageflag%", "%text%", "%name%",     "%truename%", "%voice%",   "%comment%"};
// Column indices into kPageHeader. NAME is the stand's "%st0_name%" (4), SPEAKER is the "%name%"
// column (12). COUNT must stay last, as it sizes the rows.
enum { LINE, SEQ, BG, CG, NAME, FACE, POS, OV, EFFECT, MUSIC, FLAG, TEXT, SPEAKER, TRUENAME, VOICE, COMMENT, COUNT };

// A page row with the given cells (others empty).
std::vector<std::string> Row(std::initializer_list<std::pair<int, std::string>> cells) {
    std::vector<std::string> row(COUNT);
    // Gives the row a line number by default; a LINE cell in the argument overrides it because the
    // cells are applied afterwards.
    row[LINE] = "1";
    // Csv writes cells unchanged, so a cell with a comma must be quoted here or it would spill
    // into the next columns: "3,100,40,2" has to reach the %bg% column as one cell.
    for (auto& [i, text] : cells) row[size_t(i)] = text.find(',') != std::string::npos ? Q(text) : text;
    return row;
}

class PageBuilding : public ScenarioTest {
protected:
    // Opened without a project: the tests bring their own tables through Append.
    void SetUp() override { ASSERT_EQ(OpenPlayer(false), QLIB_S_OK); }
    // Loads the rows after a label row "@p" and builds them one after the other.
    void Build(std::vector<std::vector<std::string>> rows) {
        // The label goes in front first and the header in front of it afterwards, which gives
        // header = row 0, label = row 1 and the first page row = row 2. The loop below starts at 2
        // for that reason.
        rows.insert(rows.begin(), std::vector<std::string>{"1", "@p"});
        rows.insert(rows.begin(), kPageHeader);
        ASSERT_EQ(Append("page", rows), QLIB_S_OK);
        ASSERT_EQ(player->NewGame("p"), QLIB_S_OK);
        pages.clear();
        for (size_t r = 2; r < rows.size(); ++r) {
            // Sets the row by hand instead of running the script, so PreparePage is tested without
            // a director.
            player->GetCurrentFrame()->row = int32_t(r);
            ASSERT_EQ(player->PreparePage(), QLIB_S_OK);
            // The next PreparePage works on the player's own page again, so a copy is needed to
            // keep the state after this row.
            ref_ptr<IQCDBNode> copy = CreateCDBNode();
            copy->CopyFrom(player->GetPageCDB());
            pages.push_back(copy);
        }
    }
    // Index 0 is the first row handed to Build, not table row 0. A failed ASSERT in Build leaves
    // only Build, and at() then throws for a page that was not collected.
    IQCDBNode* P(size_t i) { return pages.at(i).Get(); }
    std::vector<int32_t> Array(size_t i, const char* path) {
        auto* a = static_cast<IQCDBDataLongArray*>(P(i)->GetData(path));
        // The type is checked before any element is read. A missing item and one of another type
        // both come back as an empty vector, which no expected array equals.
        if (!a || a->GetType() != QLIB_CDB_LONG_ARRAY) return {};
        std::vector<int32_t> v;
        for (int32_t k = 0; k < a->GetCount(); ++k) v.push_back(a->Get(k));
        return v;
    }
    int32_t Long(size_t i, const char* path) {
        IQCDBDataLong* l = GetCDBLong(P(i), path);
        // The odd number stands for a missing item, so that it can't be confused with a stored 0.
        return l ? l->Get() : -12345;
    }
    std::string Str(size_t i, const char* path) {
        IQCDBDataString* s = GetCDBString(P(i), path);
        return s ? s->Get() : "<none>";
    }
    std::vector<ref_ptr<IQCDBNode>> pages;
};

// Reads the live page first, before any row was built, then a page built from a row that has only
// text.
TEST_F(PageBuilding, ResetPage) {
    IQCDBNode* page = player->GetPageCDB();
    EXPECT_EQ(GetCDBLong(page, "plane/bg/no")->Get(), 0);
    EXPECT_EQ(GetCDBLong(page, "plane/bg/plane_info/alpha")->Get(), 0);
    EXPECT_EQ(GetCDBLong(page, "music/no")->Get(), 0);
    EXPECT_EQ(GetCDBLong(page, "music/volume")->Get(), 0);
    Build({Row({{TEXT, "t"}})});
    EXPECT_EQ(Long(0, "page_setting/music_fade/fadeout_time"), 2000);
    EXPECT_EQ(Long(0, "page_setting/music_fade/fadein_time"), 0);
    EXPECT_EQ(Array(0, "plane/bg/plane_info/zoom"), (std::vector<int32_t>{4096, 4096}));
    EXPECT_EQ(Str(0, "exec_ptr/label"), "p");
    EXPECT_EQ(Long(0, "exec_ptr/lineno"), 1);
    EXPECT_EQ(Long(0, "exec_ptr/row"), 2);  // the header, the label, the page
}

TEST_F(PageBuilding, BackgroundAndEventPicture) {
    // The cell reads number, x, y, zoom, and an empty part keeps the value of the page before.
    // Zoom is stored times 4096: 2 gives 8192 and 0.5 gives 2048. The second row names only a
    // number, so position 100,40 and zoom 8192 stay.
    Build({Row({{BG, "3,100,40,2"}}), Row({{BG, "12"}}), Row({{BG, ",,,0.5"}}), Row({{BG, "1.99,,,1.00001"}}),
           Row({{CG, "7,5,6"}}), Row({})});
    EXPECT_EQ(Long(0, "plane/bg/no"), 3);
    EXPECT_EQ(Array(0, "plane/bg/plane_info/zoom"), (std::vector<int32_t>{8192, 8192}));
    EXPECT_EQ(Long(1, "plane/bg/no"), 12);
    EXPECT_EQ(Array(1, "plane/bg/plane_info/pos"), (std::vector<int32_t>{100, 40}));
    EXPECT_EQ(Array(1, "plane/bg/plane_info/zoom"), (std::vector<int32_t>{8192, 8192}));
    EXPECT_EQ(Long(1, "plane/bg/plane_info/alpha"), 255);
    EXPECT_EQ(Long(2, "plane/bg/no"), 12);
    EXPECT_EQ(Array(2, "plane/bg/plane_info/zoom"), (std::vector<int32_t>{2048, 2048}));
    // The number loses its fraction (1.99 becomes 1), and so does the scaled zoom: 1.00001 * 4096
    // = 4096.04 becomes 4096.
    EXPECT_EQ(Long(3, "plane/bg/no"), 1);
    EXPECT_EQ(Array(3, "plane/bg/plane_info/zoom"), (std::vector<int32_t>{4096, 4096}));
    EXPECT_EQ(Long(4, "plane/cg/no"), 7);
    EXPECT_EQ(Array(4, "plane/cg/plane_info/pos"), (std::vector<int32_t>{5, 6}));
    // An empty cg cell: no number, but the plane is shown.
    EXPECT_EQ(Long(5, "plane/cg/no"), -12345);
    EXPECT_EQ(Long(5, "plane/cg/plane_info/alpha"), 255);
    EXPECT_EQ(Long(5, "plane/bg/no"), 1);  // the background carries over
}

TEST_F(PageBuilding, StandsClothsFacesAndPositions) {
    // A stand cell reads name, cloth; a face cell face, manpu; a position cell x, y, alpha. Left
    // out, they give "default" for a character with no remembered cloth, manpu 0, position 0,0 and
    // alpha 255. The first three rows keep one character so that cloth and face can carry over.
    Build({
        Row({{NAME, "hana"}, {FACE, "2"}}),
        Row({{NAME, "hana,uniform"}, {FACE, "3,5"}, {POS, "320,0"}}),
        Row({{NAME, "hana"}, {FACE, kArrow}, {POS, "320,0,128"}}),
        Row({{NAME, "ken"}, {FACE, kArrow}, {POS, "1,2,3"}}),
        Row({{NAME, ",cloth"}, {FACE, "4"}}),
        Row({}),
    });
    EXPECT_EQ(Str(0, "plane/stand/0/name"), "hana");
    EXPECT_EQ(Str(0, "plane/stand/0/cloth"), "default");
    EXPECT_EQ(Long(0, "plane/stand/0/face"), 2);
    EXPECT_EQ(Long(0, "plane/stand/0/manpu"), 0);
    EXPECT_EQ(Array(0, "plane/stand/0/plane_info/pos"), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(Long(0, "plane/stand/0/plane_info/alpha"), 255);
    EXPECT_EQ(Str(1, "plane/stand/0/cloth"), "uniform");
    EXPECT_EQ(Long(1, "plane/stand/0/manpu"), 5);
    EXPECT_EQ(Array(1, "plane/stand/0/plane_info/pos"), (std::vector<int32_t>{320, 0}));
    // The cloth is remembered, the face carried over from the same character.
    EXPECT_EQ(Str(2, "plane/stand/0/cloth"), "uniform");
    EXPECT_EQ(Long(2, "plane/stand/0/face"), 3);
    EXPECT_EQ(Long(2, "plane/stand/0/manpu"), 5);
    EXPECT_EQ(Long(2, "plane/stand/0/plane_info/alpha"), 128);
    EXPECT_EQ(Str(2, "cloth_info/hana"), "uniform");
    // "↓" after another character clears the slot.
    EXPECT_EQ(Str(3, "plane/stand/0/name"), "");
    EXPECT_EQ(Long(3, "plane/stand/0/face"), -12345);
    // The position cell "1,2,3" of this row has no effect, since the slot was cleared.
    EXPECT_EQ(Array(3, "plane/stand/0/plane_info/pos"), (std::vector<int32_t>{0, 0}));
    // A name cell that starts with a comma names nobody: the slot stays empty.
    EXPECT_NE(P(4)->FindNode("plane/stand/0"), nullptr);
    EXPECT_EQ(Str(4, "plane/stand/0/name"), "<none>");
    EXPECT_EQ(Long(4, "plane/stand/0/face"), -12345);
    // The last stands are those of the page before.
    EXPECT_EQ(Str(5, "plane/last_stand/0/name"), "<none>");
    // Page 3 shows ken's row, so its last stand is hana from page 2. Page 5 follows the row that
    // named nobody and finds no name there.
    EXPECT_EQ(Str(3, "plane/last_stand/0/name"), "hana");
    // The remembered cloth outlives the pages on which the character does not stand.
    EXPECT_EQ(Str(5, "cloth_info/hana"), "uniform");
}

TEST_F(PageBuilding, MusicVoiceTextsAndFlags) {
    // A music cell reads number, volume, from. Only an empty number keeps the old track: ",-1000"
    // leaves 5 playing at a new volume, whereas "6,,9" starts at volume 0 and does not take over
    // -1000.
    Build({
        Row({{MUSIC, "5"},
             {VOICE, "v01,80"},
             {TEXT, "  hello  "},
             {SPEAKER, "Hana"},
             {TRUENAME, "hana"},
             {COMMENT, "c"},
             {FLAG, "stop"},
             {OV, "fog"}}),
        Row({{MUSIC, ",-1000"}}),
        Row({{MUSIC, "6,,9"}}),
        Row({}),
    });
    EXPECT_EQ(Long(0, "music/no"), 5);
    EXPECT_EQ(Long(0, "music/volume"), 0);
    EXPECT_EQ(Long(0, "music/from"), 0);
    EXPECT_EQ(Str(0, "text/voice"), "v01");
    EXPECT_EQ(Long(0, "page_setting/voice_setting/volume"), 80);
    EXPECT_EQ(Str(0, "text/text"), "hello");
    EXPECT_EQ(Str(0, "text/name"), "Hana");
    EXPECT_EQ(Str(0, "text/true_name"), "hana");
    EXPECT_EQ(Str(0, "text/comment"), "c");
    EXPECT_EQ(Str(0, "page_setting/page_skip/pageflag"), "stop");
    EXPECT_EQ(Str(0, "plane/overlap/name"), "fog");
    EXPECT_EQ(Long(1, "music/no"), 5);
    EXPECT_EQ(Long(1, "music/volume"), -1000);
    // Voice and overlap belong to one page and are absent on the next, unlike the music.
    EXPECT_EQ(Str(1, "text/voice"), "<none>");
    EXPECT_EQ(Str(1, "plane/overlap/name"), "<none>");
    EXPECT_EQ(Long(2, "music/no"), 6);
    EXPECT_EQ(Long(2, "music/volume"), 0);
    EXPECT_EQ(Long(2, "music/from"), 9);
    EXPECT_EQ(Long(3, "music/no"), 6);
    // The track carries over, but its start position does not: 9 falls back to 0.
    EXPECT_EQ(Long(3, "music/from"), 0);
    EXPECT_EQ(Str(3, "page_setting/page_skip/pageflag"), "");
}

TEST_F(PageBuilding, EffectLinesTakeUniqueIds) {
    Build({Row({{EFFECT, "<se file=door vol=80><shake>"}}), Row({{EFFECT, "<wait time=5>"}})});
    EXPECT_EQ(Long(0, "effect/line/0/uid"), 0);
    EXPECT_EQ(Long(0, "effect/line/1/uid"), 1);
    EXPECT_EQ(Str(0, "effect/line/0/command"), "se");
    EXPECT_EQ(Str(0, "effect/line/0/param/file"), "door");
    EXPECT_EQ(Str(0, "effect/line/0/param/vol"), "80");
    EXPECT_EQ(Str(0, "effect/line/1/command"), "shake");
    EXPECT_EQ(Str(0, "effect/line/0/sys/label"), "p");
    EXPECT_EQ(Long(0, "effect/line/0/sys/lifetime"), 0);
    EXPECT_EQ(Long(0, "effect/line/0/sys/stack_level"), 1);
    EXPECT_EQ(Long(0, "effect/setting/uid_count"), 2);
    // Line indices restart at 0 on each page while the uid goes on from the counter: page 0 used 0
    // and 1, so this one gets 2 and the counter becomes 3.
    EXPECT_EQ(Long(1, "effect/line/0/uid"), 2);
    EXPECT_EQ(P(1)->FindNode("effect/line/1"), nullptr);
    EXPECT_EQ(Long(1, "effect/setting/uid_count"), 3);
    // The counter carries over: from 7 the two effects take 7 and 8.
    player->GetPageCDB()->CreateLong("effect/setting/uid_count")->Set(7);
    // Row 2 is the first page row again, the one with two effects.
    player->GetCurrentFrame()->row = 2;
    ASSERT_EQ(player->PreparePage(), QLIB_S_OK);
    EXPECT_EQ(GetCDBLong(player->GetPageCDB(), "effect/line/0/uid")->Get(), 7);
    EXPECT_EQ(GetCDBLong(player->GetPageCDB(), "effect/line/1/uid")->Get(), 8);
    EXPECT_EQ(GetCDBLong(player->GetPageCDB(), "effect/setting/uid_count")->Get(), 9);
}

TEST_F(PageBuilding, PrevAndNextCopyFromTheMacroReferences) {
    Build({Row({{BG, "4"}, {MUSIC, "2"}})});
    IQCDBNode* local = player->GetLocalCDB();
    // 42 and 9 differ from the 4 and 2 in the built page, which shows that "$prev" and "$next"
    // read the macro_ref nodes and not the page itself.
    local->CreateLong("macro_ref/page/prior/plane/bg/no")->Set(42);
    local->CreateLong("macro_ref/page/next/music/no")->Set(9);
    local->CreateString("macro_ref/page/prior/plane/stand/0/name")->Set("ghost");
    ASSERT_EQ(
        Append("refs",
               {kPageHeader, {"1", "@q"}, Row({{BG, "$prev"}, {MUSIC, "$next"}, {NAME, "$prev"}, {CG, "$next"}})}),
        QLIB_S_OK);
    // Moves the frame to the second table; row 2 then means the "$prev" row there, behind its own
    // header and label.
    ASSERT_EQ(player->GoEx("q"), QLIB_S_OK);
    player->GetCurrentFrame()->row = 2;
    ASSERT_EQ(player->PreparePage(), QLIB_S_OK);
    IQCDBNode* page = player->GetPageCDB();
    EXPECT_EQ(GetCDBLong(page, "plane/bg/no")->Get(), 42);
    EXPECT_EQ(GetCDBLong(page, "plane/bg/plane_info/alpha"), nullptr);  // the whole node was replaced
    EXPECT_EQ(GetCDBLong(page, "music/no")->Get(), 9);
    EXPECT_STREQ(GetCDBString(page, "plane/stand/0/name")->Get(), "ghost");
    ASSERT_NE(page->FindNode("plane/cg"), nullptr);  // a missing source gives an empty node
    // Nothing was stored under macro_ref/page/next/plane/cg. The alpha stays absent here, whereas
    // an empty cell would set it to 255.
    EXPECT_EQ(GetCDBLong(page, "plane/cg/plane_info/alpha"), nullptr);
}

TEST_F(PageBuilding, RotationKeepsWhatCarriesOver) {
    Build({Row({{BG, "2"}, {CG, "3"}, {NAME, "hana"}, {TEXT, "one"}, {OV, "o"}})});
    IQCDBNode* page = player->GetPageCDB();
    // Rows built here don't create these two nodes, so they are planted to show that rotation
    // drops them.
    page->CreateLong("info/x")->Set(1);
    page->CreateString("sequence/command")->Set("$x");
    ref_ptr<IQCDBNode> before = CreateCDBNode();
    before->CopyFrom(page);
    // The full page becomes the previous one, and the current page keeps only what the next row
    // may inherit. The pointer taken before stays the current page, as the checks below use it.
    player->RotatePageInfo();
    IQCDBNode* prev = player->GetPrevPageCDB();
    EXPECT_STREQ(GetCDBString(prev, "text/text")->Get(), "one");
    EXPECT_EQ(GetCDBLong(prev, "plane/cg/no")->Get(), 3);
    for (const char* gone : {"info", "sequence", "text", "plane/cg", "plane/stand", "plane/overlap", "effect/line"})
        EXPECT_EQ(page->FindNode(gone), nullptr) << gone;
    EXPECT_STREQ(GetCDBString(page, "plane/last_stand/0/name")->Get(), "hana");
    EXPECT_EQ(GetCDBLong(page, "plane/bg/no")->Get(), 2);
    EXPECT_EQ(GetCDBLong(page, "page_setting/music_fade/fadeout_time")->Get(), 2000);
}

TEST_F(PageBuilding, DefineExpansion) {
    WriteTable("_define.csv", {{"%name%", "%replace%"}, {"hero", "太郎"}, {"both", "table"}, {"nested", "<!hero>"}});
    // The player from SetUp was opened before _define.csv existed, so a new one has to open the
    // folder to read it.
    player = MakeRef<QLibScenario>();
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    IQCDBNode* local = player->GetLocalCDB();
    // Also defined in the table as "table"; the case below expects the local value to win.
    local->CreateString("define/both")->Set("local");
    // A number, not a string: the reference yields the error text.
    local->CreateLong("define/number")->Set(3);
    // Blanks around the text and inside the brackets are dropped. Replacement is a single pass, so
    // "<!nested>" leaves "<!hero>" as it is. An unclosed "<!hero" is replaced by the error text up
    // to the end of the string, and a name with a slash fails too. The last case has a two-byte
    // character right before the marker, which must not be split.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  plain \t", "plain"},
        {"", ""},
        {"<!hero>は<! hero >", "太郎は太郎"},
        {"<!both>", "local"},
        {"<!number>", "[置き換えエラー]"},
        {"<!missing>!", "[置き換えエラー]!"},
        {"<!nested>", "<!hero>"},
        {"a<!hero", "a[置き換えエラー]"},
        {"<!a/b>", "[置き換えエラー]"},
        {"表<!hero>", "表太郎"},
    };
    for (const Case& c : cases) EXPECT_EQ(player->ExpandDefines(c.in), c.out) << c.in;
    // Cells are expanded when the page is built.
    Build({Row({{TEXT, "<!hero>です"}, {SPEAKER, "<!hero>"}})});
    EXPECT_EQ(Str(0, "text/text"), "太郎です");
    EXPECT_EQ(Str(0, "text/name"), "太郎");
}

}  // namespace
