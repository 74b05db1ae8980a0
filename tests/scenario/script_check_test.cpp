// The script check over a small project with known faults: the report's bytes, the
// progress shown, the player left as it was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/read_file.h"
#include "dev_host_fake.h"
#include "scenario_fixture.h"

namespace {

using namespace sctest;

// A director that knows no command of its own and finds fault with pages whose text
// holds "BAD".
class CheckingDirector : public qlibtest::NullDirector {
public:
    // Counts calls and not texts: it is raised before the text is looked at, so a page without
    // text counts too. The first test compares it with 3 to show which rows reach the director.
    int checkedPages = 0;
    // Returning 0 tells the check that the director does not know the command, so "$mystery" ends
    // up in the report as possibly undefined.
    HRESULT ExecSequence(IQCDBNode*, bool) override { return 0; }
    // Looks for "text/text" in the page under check and reports through the player, which puts the
    // script position in front of the message. A page without that item is accepted silently.
    HRESULT CheckPage(IQScPlayer* player, IQCDBNode* page, void*) override {
        ++checkedPages;
        IQCDBDataString* text = page ? GetCDBString(page, "text/text") : nullptr;
        if (text && std::string(text->Get()).find("BAD") != std::string::npos)
            ReportScriptError(player, "ページが不正です(%s)", text->Get());
        return 0;
    }
};

using qlibtest::ReadFile;

// Each test writes its tables first, then opens the player, then runs CheckScriptTo and reads the
// report back from disk. WriteProject must come before OpenPlayer, since the player loads the
// tables when it opens.
class ScriptCheckTest : public ScenarioTest {
protected:
    std::string report = dir.Path("debug.txt");
    ref_ptr<CheckingDirector> director = MakeRef<CheckingDirector>();

    // Builds a project in which entry 1 of the pictures and entry 12 of the music are both used
    // and present, while entry 2 and entry 13 are neither. One missing entry therefore shows up in
    // the existence part and again in the unused part.
    void WriteProject(bool damaged) {
        WriteTable("_bg.csv",
                   {{"%no%", "%filename%", "%info%"}, {"1", "bg01.png", "room"}, {"2", "bg02.png", "street"}});
        WriteTable("_cg.csv", {{"%no%", "%filename%", "%conceal%", "%thumbnail%", "%info%"},
                               {"1", "cg01.png", "0", "cg01s.png", "first"},
                               {"2", "cg02.png", "0", "cg02s.png", "second"}});
        // Entry 0 has no file and no page uses it. The existence part passes over it (1 of 2 in
        // the progress text), while the unused part counts it (2 of 3).
        WriteTable("_music.csv", {{"%no%", "%filename%", "%info%"},
                                  {"0", "none", "zero"},
                                  {"12", "bgm12", "theme"},
                                  {"13", "bgm13", "other"}});
        // The order of these names is the order in which the check walks the files, and so the
        // order of the report.
        WriteTable("_project.csv", {{"%filename%"}, {"a"}, {"b"}});
        // Rows 3, 9 and 10 each give one error. Rows 4 to 8 form a macro block whose unknown
        // command and "BAD" text must stay out of the report. Row 2 uses background 1 and music
        // 12, row 10 uses picture 1. Q keeps "12,80" in one cell, as its comma would otherwise
        // split it.
        WriteTable("a.csv", {{"%line%", "%seq%", "%cg%", "%bg%", "%music%", "%text%"},
                             {"1", "@start", "", "", "", ""},
                             {"2", "", "", "1", Q("12,80"), "hello"},
                             {"3", "$mystery", "", "", "", ""},
                             {"4", "#macro_begin", "", "", "", ""},
                             {"5", "$mystery2", "", "", "", ""},
                             {"6", "*inside", "", "", "", ""},
                             {"7", "", "", "", "", "BAD but inside a macro"},
                             {"8", "#macro_end", "", "", "", ""},
                             {"9", "$go nowhere", "", "", "", ""},
                             {"10", "", "1", "", "", "BAD page"}});
        if (damaged) {
            // Its first label repeats one of a: the file stops loading there, its
            // other labels are never registered. Passing "@start" leads into a, so
            // the check goes on in b's own section, where "*sub" is unknown.
            WriteTable("b.csv", {{"%line%", "%seq%", "%text%"},
                                 {"1", "@start", ""},
                                 {"2", "*sub", ""},
                                 {"3", "", "fine"},
                                 {"4", "$go elsewhere", ""}});
        } else {
            // Two rows without errors. "@other" gives the second test a label to start from, which
            // the damaged form does not have.
            WriteTable("b.csv", {{"%line%", "%seq%", "%text%"}, {"1", "@other", ""}, {"2", "", "fine"}});
        }
        WriteFile(dir.Path("pic/bg01.png"), "x");
        WriteFile(dir.Path("pic/cg01.png"), "x");
        WriteFile(dir.Path("pic/cg01s.png"), "x");
        // The table names "bgm12" without an extension, so the lookup has to find the file with
        // ".ogg" added.
        WriteFile(dir.Path("music/bgm12.ogg"), "x");
        system->CreateString("folder/pic")->Set(dir.Path("pic").c_str());
        system->CreateString("folder/music")->Set(dir.Path("music").c_str());
    }
};

TEST_F(ScriptCheckTest, ReportListsEveryFaultyRowMissingFileAndUnusedEntry) {
    WriteProject(true);
    OpenPlayer();
    // The damaged file stays in the list although its loading stopped at the repeated label, so
    // the check still walks its rows.
    ASSERT_EQ(player->GetFiles().size(), 2u);
    // Turns on the file existence part. The tests that leave it alone expect no such heading.
    system->CreateLong("check_avg/behavior/check_fileexist")->Set(1);

    EXPECT_EQ(player->CheckScriptTo(director.Get(), report.c_str()), QLIB_S_OK);

    // Error entries end in CR LF, the lists below in a bare LF, and the blank line after each
    // unused group is there even when the group is short. The row number is padded to eight
    // columns: seven spaces before 3, six before 10.
    const std::string expected =
        "§スクリプトエラーチェック\r\n"
        "■[エラー発生:       3行目(3)]\r\n"
        "file[a(3):3] 未定義のシーケンスコマンドかも知れません:$mystery\r\n"
        "■[エラー発生:       9行目(9)]\r\n"
        "file[a(9):9] go:指定ラベルが見つからない:(nowhere);\r\n"
        "■[エラー発生:      10行目(10)]\r\n"
        "file[a(10):10] ページが不正です(BAD page)\r\n"
        "■[エラー発生:       2行目(2)]\r\n"
        "file[b(2):2] ラベルが登録されていません(__label_1__.sub)\r\n"
        "■[エラー発生:       4行目(4)]\r\n"
        "file[b(4):4] go:指定ラベルが見つからない:(elsewhere);\r\n"
        "\r\n\r\n§ファイル存在チェック\r\n"
        "[ファイルが存在しない]:BG 2:bg02.png:street\n"
        "[ファイルが存在しない]:CG 2:cg02.png:second\n"
        "[ファイルが存在しない]:Thumbnail 2:cg02s.png:second\n"
        "[ファイルが存在しない]:MUSIC 13:bgm13:other\n"
        "\r\n\r\n§ファイル未使用チェック\r\n"
        "[ファイル未使用]:CG 2\n"
        "\n"
        "[ファイル未使用]:BG 2\n"
        "\n"
        // Entries in the table tree's enumeration order.
        "[ファイル未使用]:BGM 13\n"
        "[ファイル未使用]:BGM 0\n"
        "\n";
    EXPECT_EQ(ReadFile(report), expected);
    // Pages inside the macro block are not checked: a 2, a 10, b 3.
    EXPECT_EQ(director->checkedPages, 3);
}

TEST_F(ScriptCheckTest, WithoutTheExistenceSwitchThereIsNoExistencePartAndThePlayerIsLeftAsFound) {
    WriteProject(false);
    OpenPlayer();
    // Puts the player in the middle of a game so that there is a frame, a page and a director for
    // the check to disturb.
    ASSERT_EQ(player->NewGame("other"), QLIB_S_OK);
    ref_ptr<qlibtest::NullDirector> own = MakeRef<qlibtest::NullDirector>();
    player->SetDirector(own.Get());
    IQCDBNode* page = player->GetPageCDB();
    IQCDBNode* prev = player->GetPrevPageCDB();
    const QLibScenario::ExecFrame* frame = player->GetCurrentFrame();
    ASSERT_NE(frame, nullptr);
    // Label and row are copied now because the check may replace the frame, which would leave the
    // pointer stale. The page nodes are compared by address instead, so the same objects must come
    // back.
    std::string label = frame->label.fullName;
    int32_t row = frame->row;

    EXPECT_EQ(player->CheckScriptTo(director.Get(), report.c_str()), QLIB_S_OK);

    std::string text = ReadFile(report);
    EXPECT_EQ(text.find("§ファイル存在チェック"), std::string::npos);
    EXPECT_NE(text.find("§ファイル未使用チェック"), std::string::npos);
    // The test does not create this item, yet it must exist with the value 0 afterwards.
    IQCDBDataLong* flag = GetCDBLong(system.Get(), "check_avg/behavior/check_fileexist");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->Get(), 0);

    EXPECT_EQ(player->GetPageCDB(), page);
    EXPECT_EQ(player->GetPrevPageCDB(), prev);
    EXPECT_EQ(player->GetDirector(), own.Get());
    // A check that entered labels and did not leave them again would show up here as extra frames.
    ASSERT_EQ(player->GetFrames().size(), 1u);
    ASSERT_NE(player->GetCurrentFrame(), nullptr);
    EXPECT_EQ(player->GetCurrentFrame()->label.fullName, label);
    EXPECT_EQ(player->GetCurrentFrame()->row, row);
    // The check must not leave the player with its error display switched off.
    EXPECT_TRUE(player->GetShowErrors());
}

TEST_F(ScriptCheckTest, ProgressIsShownThroughTheHostAndPicturesAreLoadedThroughIt) {
    ref_ptr<FakeDevHost> host = MakeRef<FakeDevHost>();
    // Backgrounds and pictures numbered 2 are on this list but not on disk. With a host installed
    // its answer counts, so all pictures come out as present.
    host->pictures = {"pic/bg01.png", "pic/bg02.png", "pic/cg01.png", "pic/cg01s.png", "pic/cg02.png", "pic/cg02s.png"};
    // Declared after the host, so it is destroyed first and the host is still alive when the scope
    // ends.
    DevHostScope scope(host.Get());
    WriteProject(false);
    OpenPlayer();
    system->CreateLong("check_avg/behavior/check_fileexist")->Set(1);

    EXPECT_EQ(player->CheckScriptTo(director.Get(), report.c_str()), QLIB_S_OK);

    // A single window serves the whole check. It is asked for once here and closed once at the
    // end.
    ASSERT_EQ(host->requests.size(), 1u);
    EXPECT_EQ(host->requests[0].width, 640);
    EXPECT_EQ(host->requests[0].height, 480);
    EXPECT_EQ(host->requests[0].priority, 100000);
    // The figures are errors over items looked at. The script part has 10 rows in a and 2 in b,
    // with errors in rows 3, 9 and 10 of a, hence 3/12. Music gives 1/2 because entry 13 is
    // missing and entry 0 is left out. In the unused part entries 13 and 0 make it 2/3.
    const std::vector<std::string> expected = {"スクリプトエラーチェック",
                                               "\nfile:a",
                                               "\nfile:b",
                                               "・・・・エラー件数 3/12",
                                               "\n",
                                               "ファイル存在チェック\n",
                                               "　　ＢＧ",
                                               "・・・・OK!",
                                               "\n",
                                               "　　ＣＧ",
                                               "・・・・OK!",
                                               "\n",
                                               "　　ＳＴ",
                                               "・・・・OK!",
                                               "\n",
                                               "　　音楽",
                                               "・・・・エラー件数 1/2",
                                               "\n",
                                               "ファイル未使用チェック\n",
                                               "　　ＣＧ",
                                               "・・・・エラー件数 1/2",
                                               "\n",
                                               "　　ＢＧ",
                                               "・・・・エラー件数 1/2",
                                               "\n",
                                               "　　ＢＧＭ",
                                               "・・・・エラー件数 2/3",
                                               "\n",
                                               "終了\n"};
    EXPECT_EQ(host->shown, expected);
    EXPECT_EQ(host->closed, 1);
}

// A stand entry is present when its stx file is in the picture folder; a name that
// would leave the folder counts as missing.
TEST_F(ScriptCheckTest, StandEntriesAreLookedForInThePictureFolder) {
    ref_ptr<FakeDevHost> host = MakeRef<FakeDevHost>();
    host->pictures = {"pic/bg01.png", "pic/bg02.png", "pic/cg01.png", "pic/cg01s.png", "pic/cg02.png", "pic/cg02s.png"};
    DevHostScope scope(host.Get());
    WriteProject(false);
    // The entries stand between the "%def_begin%" and "%def_end%" rows. Three of them are counted
    // in the progress text below.
    WriteTable("_stand.csv", {{"%sys%", "%char_id%", "%stx%", "%cloth_id%"},
                              {"%def_begin%", "", "", ""},
                              {"", "hana", "hana.stx", "uniform"},
                              {"", "ken", "ken.stx", "suit"},
                              {"", "away", "../away.stx", "suit"},
                              {"%def_end%", "", "", ""}});
    WriteFile(dir.Path("pic/hana.stx"), "x");
    // This file really exists beside the picture folder. If "../away.stx" were simply joined to
    // the folder it would be found, so its place in the missing list shows that the name itself is
    // refused.
    WriteFile(dir.Path("away.stx"), "x");
    OpenPlayer();
    system->CreateLong("check_avg/behavior/check_fileexist")->Set(1);

    EXPECT_EQ(player->CheckScriptTo(director.Get(), report.c_str()), QLIB_S_OK);

    const std::string text = ReadFile(report);
    // Cuts out the existence part, from its heading up to the next one. Without the heading find
    // gives npos and substr throws, which fails the test.
    const std::string existence = text.substr(text.find("§ファイル存在チェック"));
    EXPECT_EQ(existence.substr(0, existence.find("§ファイル未使用チェック")),
              "§ファイル存在チェック\r\n"
              // Entries in the table tree's enumeration order.
              "[ファイルが存在しない]:STAND ken:ken.stx:\n"
              "[ファイルが存在しない]:STAND away:../away.stx:\n"
              "[ファイルが存在しない]:MUSIC 13:bgm13:other\n"
              "\r\n\r\n");
    // The result is shown as a text of its own right after the heading, so the next element is
    // read, once it is known to exist. Of three stands, ken and away are missing.
    const auto stand = std::find(host->shown.begin(), host->shown.end(), "　　ＳＴ");
    ASSERT_NE(stand, host->shown.end());
    ASSERT_NE(stand + 1, host->shown.end());
    EXPECT_EQ(*(stand + 1), "・・・・エラー件数 2/3");
}

TEST_F(ScriptCheckTest, NoScenarioFilesGiveOnlyTheHeadingAndOk) {
    ref_ptr<FakeDevHost> host = MakeRef<FakeDevHost>();
    DevHostScope scope(host.Get());
    OpenPlayer(false);
    EXPECT_EQ(player->CheckScriptTo(director.Get(), report.c_str()), QLIB_S_OK);
    // With no entries the three unused groups (CG, BG, BGM) still write their closing line feeds,
    // which gives the three bare "\n" at the end.
    EXPECT_EQ(ReadFile(report),
              "§スクリプトエラーチェック\r\n"
              "\r\n\r\n§ファイル未使用チェック\r\n\n\n\n");
    ASSERT_GE(host->shown.size(), 2u);
    EXPECT_EQ(host->shown[1], "・・・・OK!");
}

TEST_F(ScriptCheckTest, AReportThatCannotBeOpenedWithoutAnApplicationEndsTheCheck) {
    OpenPlayer(false);
    // The folder "missing" is not there, so the file cannot be created. The check gives up with
    // QLIB_E_FAIL and shows a single message box.
    EXPECT_EQ(player->CheckScriptTo(director.Get(), dir.Path("missing/debug.txt").c_str()), QLIB_E_FAIL);
    EXPECT_EQ(BoxTexts().size(), 1u);
}

}  // namespace

namespace {

// A director whose own code sets the variables "%namemod%" and "%met%".
class SettingDirector : public qlibtest::NullDirector {
public:
    HRESULT ExecSequence(IQCDBNode*, bool) override { return 0; }
    // The list ends with a null pointer. It is static because the caller reads it after the method
    // has returned.
    const char* const* GetSetVariables() override {
        static const char* const names[] = {"%namemod%", "%met%", nullptr};
        return names;
    }
};

TEST_F(ScriptCheckTest, AVariableTheDirectorSetsButTheGameDoesNotDefineIsReported) {
    WriteProject(false);
    // Defines "%met%" but not "%namemod%", so one of the two names must be reported and the other
    // must not.
    WriteTable("_variable.csv", {{"%name%", "%type%", "%default%"}, {"%met%", "l", "0"}});
    OpenPlayer();
    ref_ptr<SettingDirector> setting = MakeRef<SettingDirector>();
    EXPECT_EQ(player->CheckScriptTo(setting.Get(), report.c_str()), QLIB_S_OK);
    const std::string text = ReadFile(report);
    // No script row is behind this error, so its heading carries row 0 and the word for the
    // director. The test searches for the entry because the rows of a add errors of their own.
    EXPECT_NE(text.find("■[エラー発生:       0行目(ディレクター)]\r\n"
                        "ゲームが設定する変数が定義されていません(%namemod%)\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("(%met%)"), std::string::npos) << text;  // defined by the game
}

}  // namespace
