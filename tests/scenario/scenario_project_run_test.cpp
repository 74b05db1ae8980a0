// A small game written as CP932 CSV files, opened as a project and played from its
// entry label to the end; the pages the director received are compared whole.
#include "scenario_fixture.h"

namespace {
using namespace sctest;

// Rows are written by position in this order, which differs from the page tests' header. A row may
// stop early; the cells after it count as empty.
const std::vector<std::string> kHeader = {"%line%",     "%seq%",     "%bg%",      "%music%", "%st0_name%",
                                          "%st0_face%", "%st0_pos%", "%name%",    "%text%",  "%voice%",
                                          "%effect%",   "%comment%", "%pageflag%"};

class ProjectRun : public ScenarioTest {
protected:
    // Has to run before OpenPlayer, which reads these tables.
    void WriteGame() {
        // The names are listed without ".csv". The label "town" is in prologue.csv, while town.csv
        // holds only "side", so file and label names are independent.
        WriteTable("_project.csv", {{"%filename%", "%macro%"}, {"prologue", ""}, {"town", ""}});
        WriteTable("_bg.csv", {{"%no%", "%filename%"}, {"1", "bg_room"}, {"2", "bg_street"}});
        WriteTable("_music.csv", {{"%no%", "%filename%", "%loop%"}, {"3", "bgm_calm", ""}});
        WriteTable("_define.csv", {{"%name%", "%replace%"}, {"hero", "湊"}, {"friend", "灯"}});
        WriteTable("_chapter.csv", {{"%label%", "%title%"}, {"start", "序章"}, {"town", "第一章"}});
        WriteTable("_variable.csv", {{"%name%", "%type%", "%default%"}, {"met", "l", "0"}});
        // The "%face_no%" row gives the last two columns their face numbers, 1 and 2. The 12 in
        // akari's last column therefore becomes face 2 of the cloth "coat", looked up below as
        // face_map/coat/2.
        WriteTable("_stand.csv", {{"%sys%", "%char_id%", "%stx%", "%cloth_id%", "%fb%", "%fe%"},
                                  {"%face_no%", "", "", "", "1", "2"},
                                  {"%def_begin%", "", "", "", "", ""},
                                  {"", "akari", "akari.stx", "coat", "@", "12"},
                                  {"%def_end%", "", "", "", "", ""}});
        WriteTable(
            "prologue.csv",
            {kHeader,
             {"1", "@start"},
             {"2", "", "1", "3", "", "", "", "", "朝の光が差し込む。", "", "", "opening"},
             {"3", "", "", "", Q("akari,coat"), "1", Q("320,0"), "<!friend>", "「おはよう、<!hero>」", Q("v001,90")},
             {kArrow, "", "", "", "akari", kArrow, Q("320,0"), "<!friend>", "「今日は町へ行こう」"},
             {"4", "#", "", "", "", "", "", "", "comment row"},
             {"5", "*walk"},
             {"6", "", "2", Q(",-500"), "akari", "2", "", "<!hero>", "二人で外へ出た。", "", "<shake time=300>"},
             {"7", "@town"},
             {"8", "", "", "", "", "", "", "", "町は静かだった。", "", "", "", "stop"},
             {"", ""},
             {"9", "", "", "", "", "", "", "", "never shown"}});
        // This table has no empty row at its end: the run also stops when the rows run out.
        WriteTable("town.csv", {kHeader, {"1", "@side"}, {"2", "", "", "", "", "", "", "", "side story"}});
    }
};

TEST_F(ProjectRun, PlaysFromTheEntryLabelToTheEnd) {
    WriteGame();
    ASSERT_EQ(OpenPlayer(true), QLIB_S_OK);
    // The message after << is evaluated only when the check fails, and then there is at least one
    // box to index.
    ASSERT_TRUE(boxes.Boxes().empty()) << BoxTexts()[0];
    ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();
    // NewGame sets the starting label; Run then plays from there and returns when the script has
    // ended.
    ASSERT_EQ(player->NewGame("start"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(player->IsStopped());
    // A sub-label is reported together with its label, and labels reached by simply reading on are
    // reported as well.
    EXPECT_EQ(director->Labels(), (std::vector<std::string>{"start", "start.walk", "town"}));

    // One line per page: text | name | bg | music no/volume | stand name/cloth/face | voice | line | flags.
    std::vector<std::string> seen;
    // These are copies taken during PlayPage, so earlier entries don't change when later pages are
    // built.
    for (auto& page : director->pages) {
        IQCDBNode* p = page.Get();
        auto str = [&](const char* path) {
            // "-" marks an absent item and "" an empty one: a page without a flag shows nothing
            // between the bars, a page without an effect shows "-".
            IQCDBDataString* s = GetCDBString(p, path);
            return std::string(s ? s->Get() : "-");
        };
        auto num = [&](const char* path) {
            IQCDBDataLong* l = GetCDBLong(p, path);
            return l ? std::to_string(l->Get()) : std::string("-");
        };
        seen.push_back(str("text/text") + "|" + str("text/name") + "|" + num("plane/bg/no") + "/" +
                       num("plane/bg/plane_info/alpha") + "|" + num("music/no") + "/" + num("music/volume") + "|" +
                       str("plane/stand/0/name") + "/" + str("plane/stand/0/cloth") + "/" + num("plane/stand/0/face") +
                       "|" + str("text/voice") + "|" + num("exec_ptr/lineno") + "|" +
                       str("page_setting/page_skip/pageflag") + "|" + str("effect/line/0/command"));
    }
    // What carries over is visible from line to line. The third page keeps coat and face 1 but
    // loses the voice. The fourth changes the volume to -500 and keeps track 3. The last keeps
    // background, track and volume, while its empty stand cell leaves nobody standing.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "朝の光が差し込む。||1/255|3/0|-/-/-|-|2||-",
                        "「おはよう、湊」|灯|1/255|3/0|akari/coat/1|v001|3||-",
                        "「今日は町へ行こう」|灯|1/255|3/0|akari/coat/1|-|3||-",
                        "二人で外へ出た。|湊|2/255|3/-500|akari/coat/2|-|6||shake",
                        "町は静かだった。||2/255|3/-500|-/-/-|-|8|stop|-",
                    }));
    EXPECT_STREQ(GetCDBString(director->pages[0].Get(), "exec_ptr/label")->Get(), "start");
    EXPECT_STREQ(GetCDBString(director->pages[3].Get(), "exec_ptr/label")->Get(), "start.walk");
    EXPECT_STREQ(GetCDBString(director->pages[4].Get(), "exec_ptr/label")->Get(), "town");
    // The table tree serves the director's look-ups.
    EXPECT_STREQ(GetCDBString(player->GetTableCDB(), "bg/2/filename")->Get(), "bg_street");
    EXPECT_EQ(GetCDBLong(player->GetTableCDB(), "stand/akari/face_map/coat/2")->Get(), 12);
    EXPECT_STREQ(GetCDBString(player->GetTableCDB(), "chapter/town/title")->Get(), "第一章");
    // Read marks: the highest line read in each label.
    EXPECT_EQ(GetCDBLong(player->GetGlobalCDB(), "labels/start")->Get(), 3);
    EXPECT_EQ(GetCDBLong(player->GetGlobalCDB(), "labels/start.walk")->Get(), 6);
    EXPECT_EQ(GetCDBLong(player->GetGlobalCDB(), "labels/town")->Get(), 8);

    // A second game from a label of the other file.
    director = MakeRef<FakeDirector>();
    // The same open player is used again without reloading, with a fresh director so that the
    // records don't mix.
    ASSERT_EQ(player->NewGame("side"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    EXPECT_EQ(director->Texts(), std::vector<std::string>{"side story"});
    // The new game started from the reset page.
    EXPECT_EQ(GetCDBLong(director->pages[0].Get(), "plane/bg/plane_info/alpha")->Get(), 0);
}

}  // namespace
