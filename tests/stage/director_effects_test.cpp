// The director's effect lines and continual effects, with the real scenario player's
// continual-entry operations, a recording sound-effect manager, the stand manager and
// a frame-stepping application on a manual clock.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "director_fixture.h"
#include "platform/message_box.h"
#include "stage/effect_fakes.h"
#include "stage/effect_se.h"
#include "stage/effect_shake.h"
#include "stage/effect_yugami.h"
#include "stage/stand_mng.h"

namespace {

using directortest::DirectorFixture;
using directortest::FakePlayer;

// Runs effect lines against a fake player and a recording sound manager. A line given to Line()
// acts at once or registers an entry under "effect/continual" in the page; an entry gets its job
// when RunContinualEffects compares the page's entries with the director's table. AddLine()
// instead leaves the line in the page for RunContinualEffects to run first.
class DirectorEffects : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        // The fakes must be in place before OpenDirector(), so that the director is opened with
        // them. macroPlayer is a plain pointer to the object that player owns, kept to reach what
        // only FakeEffectPlayer has.
        macroPlayer = new FakeEffectPlayer;
        player.Reset(macroPlayer);
        se.Reset(new RecordingSeMng);
        QLibIfSingleton<IQSeMng>::Set(IQSeMng::IID, se.Get());
        OpenDirector();
    }
    void TearDown() override {
        // The manager stays registered while the base tears down and is unregistered before its
        // reference goes, so the singleton does not point at a released object.
        DirectorFixture::TearDown();
        QLibIfSingleton<IQSeMng>::Set(IQSeMng::IID, nullptr);
        se.Release();
    }
    IQCDBNode* Page() { return player->page.Get(); }
    // Runs one line on the current page.
    HRESULT Line(const std::string& command, const std::map<std::string, std::string>& params, bool check = false) {
        ref_ptr<IQCDBNode> line = MakeEntry(command, params);
        // Kept because some commands write defaults into the line itself, which a test can then
        // look up.
        lastLine = line;
        return director->RunEffectLine(line.Get(), Page(), check);
    }
    // FindNode gives null for a missing entry and adds nothing to the page, unlike CreateLong and
    // CreateString, which the tests also use to read values back.
    IQCDBNode* Entry(const std::string& id) { return Page()->FindNode(("effect/continual/" + id).c_str()); }
    std::string EntryParam(const std::string& id, const char* name) {
        IQCDBDataString* item = Entry(id) ? GetCDBString(Entry(id), (std::string("param/") + name).c_str()) : nullptr;
        return item ? item->Get() : "<none>";
    }
    // The next page as the player makes it: the entries travel along, a year older.
    void NextPage() {
        // The copy has to be taken before the player moves on, since the new page starts without
        // entries. Only "effect/continual" travels; the lines under "effect/line" stay behind and
        // so do not run a second time.
        ref_ptr<IQCDBNode> effects = CopyEntries();
        player->NextPage();
        if (effects) Page()->GetNode("effect/continual")->CopyFrom(effects.Get());
        if (IQCDBNode* node = Page()->FindNode("effect/continual")) {
            QLibCDBEnum* it = node->BeginChild();
            while (IQCDBNode* entry = node->NextChild(it)) {
                // A newly registered entry has lifetime 0, so after this step a carried-over entry
                // has at least 1 and can be told from one issued on the page.
                IQCDBDataLong* life = entry->CreateLong("sys/lifetime");
                life->Set(life->Get() + 1);
            }
            node->EndChild(it);
        }
    }
    ref_ptr<IQCDBNode> CopyEntries() {
        IQCDBNode* node = Page()->FindNode("effect/continual");
        if (!node) return ref_ptr<IQCDBNode>();
        // The copy goes into a node of its own, so it does not depend on the page it came from.
        // With no entries the result is null, and NextPage() then leaves the new page without the
        // node.
        ref_ptr<IQCDBNode> copy = CreateCDBNode();
        copy->CopyFrom(node);
        return copy;
    }
    // Puts an effect line into the current page as "effect/line/<n>".
    void AddLine(int n, const std::string& command, const std::map<std::string, std::string>& params) {
        // The number sets the place in script order; nothing runs until RunContinualEffects is
        // called on the page.
        ref_ptr<IQCDBNode> line = MakeEntry(command, params);
        Page()->GetNode(("effect/line/" + std::to_string(n)).c_str())->CopyFrom(line.Get());
    }

    FakeEffectPlayer* macroPlayer = nullptr;
    ref_ptr<RecordingSeMng> se;
    ref_ptr<IQCDBNode> lastLine;
};

// One line with its expected result and the exact reports in order. A missing required parameter
// fails the line, while a malformed number is reported and the line still succeeds. The shake and
// yugami cases with valid ids register entries, so the real pass does not wait for them to play
// out.
struct RuleCase {
    std::string command;
    std::map<std::string, std::string> params;
    HRESULT result;
    std::vector<std::string> reports;
};

TEST_F(DirectorEffects, ParameterRulesReportInBothModes) {
    const std::vector<RuleCase> cases = {
        {"", {}, QLIB_S_OK, {}},
        {"env_se", {{"file", "x"}}, QLIB_S_OK, {}},
        {"pause", {}, QLIB_S_OK, {}},
        {"se", {}, QLIB_E_FAIL, {"パラメータfileが指定されていません"}},
        {"stop", {}, QLIB_E_FAIL, {"パラメータidが指定されていません"}},
        {"se_auto_mute", {{"target_id", "a"}}, QLIB_E_FAIL, {"パラメータtrue_nameが指定されていません"}},
        {"text_speed", {}, QLIB_E_FAIL, {"パラメータtimeが指定されていません"}},
        {"text_speed", {{"time", "fast"}}, QLIB_S_OK, {"パラメータは、数値である必要があります(text_speed=fast)"}},
        {"se", {{"file", "a"}, {"vol", "x"}, {"id", "s"}}, QLIB_S_OK, {"パラメータは、数値である必要があります(se=x)"}},
        {"shake",
         {{"id", "q"}, {"time", "1,2,3,4"}},
         QLIB_S_OK,
         {"パラメータの書式が異常です。要素が多すぎます(shake=1,2,3,4)"}},
        {"shake",
         {{"id", "q"}, {"x", "\"open"}},
         QLIB_S_OK,
         {"書式エラー", "パラメータの書式が異常です(shake=\"open)"}},
        {"yugami", {{"id", "w"}, {"lx", "wide"}}, QLIB_S_OK, {"パラメータは、数値である必要があります(yugami=wide)"}},
        {"se", {{"file", "../../etc/passwd"}}, QLIB_E_FAIL, {"効果音のファイル名が不正です(../../etc/passwd)"}},
        {"macro", {}, QLIB_E_FAIL, {"パラメータlabelが指定されていません"}},
        // An empty id would name every entry at once.
        {"stop", {{"id", ""}}, QLIB_E_FAIL, {"パラメータidが指定されていません"}},
        {"se_loop", {{"file", "a"}, {"id", ""}}, QLIB_E_FAIL, {"パラメータidが指定されていません"}},
        {"yugami", {{"id", ""}}, QLIB_E_FAIL, {"パラメータidが指定されていません"}},
    };
    // Check mode goes first, while the page and the sound log are still untouched; the real pass
    // leaves entries and sounds behind that would hide an action taken in check mode.
    for (bool check : {true, false}) {
        for (const RuleCase& c : cases) {
            player->errors.clear();
            EXPECT_EQ(Line(c.command, c.params, check), c.result) << c.command << " check=" << check;
            EXPECT_EQ(player->errors, c.reports) << c.command << " check=" << check;
        }
        if (check) {
            // Check mode acts on nothing.
            EXPECT_EQ(Page()->FindNode("effect/continual"), nullptr);
            EXPECT_TRUE(se->log.empty());
        }
    }
}

TEST_F(DirectorEffects, OneShotSoundPlaysUnlessSkipping) {
    // A volume that is not a number plays the sound at 0. In the log the second number is the
    // volume; the first, 100 and then 101, tells one play from the next.
    EXPECT_EQ(Line("se", {{"file", "door"}, {"vol", "x"}}), QLIB_S_OK);
    EXPECT_EQ(se->log, (std::vector<std::string>{"play se/door", "vol 100 0"}));
    se->log.clear();
    Line("se", {{"file", "door"}, {"vol", "-500"}});
    EXPECT_EQ(se->log, (std::vector<std::string>{"play se/door", "vol 101 -500"}));
    se->log.clear();
    // A skip drops the one-shot sound altogether instead of playing it late.
    player->skipMode = 3;
    Line("se", {{"file", "door"}});
    EXPECT_TRUE(se->log.empty());
    // When the play call fails there is no sound to adjust, so no volume call may follow.
    se->failPlay = true;
    player->skipMode = 0;
    Line("se", {{"file", "door"}});
    EXPECT_TRUE(se->With("vol").empty());
    // Without an id "se" registers nothing, whereas "se_loop" falls back to the id "env_se".
    EXPECT_EQ(Entry("env_se"), nullptr);
}

TEST_F(DirectorEffects, ContinualSoundsCarryTheirDefaults) {
    Line("se", {{"file", "rain"}, {"id", "r"}});
    ASSERT_NE(Entry("r"), nullptr);
    // The id turns the sound into a continual one: the line only registers it, and playing is left
    // to the job that RunContinualEffects makes.
    EXPECT_TRUE(se->log.empty());
    EXPECT_EQ(EntryParam("r", "fadeout"), "700");
    EXPECT_EQ(EntryParam("r", "vol"), "0");
    EXPECT_EQ(EntryParam("r", "fadein"), "0");
    EXPECT_EQ(EntryParam("r", "file"), "rain");
    // The line itself stays as written.
    EXPECT_EQ(lastLine->FindNode("param")->GetData("fadeout"), nullptr);

    // Both loops share the default id "env_se", so the second replaces the first entry instead of
    // adding another.
    Line("se_loop", {{"file", "wind"}});
    EXPECT_EQ(EntryParam("env_se", "file"), "wind");
    Line("se_loop", {{"file", "storm"}});
    EXPECT_EQ(EntryParam("env_se", "file"), "storm");

    Line("se_auto_mute", {{"target_id", "env_se"}, {"true_name", "A"}});
    EXPECT_NE(Entry("se_auto_mute"), nullptr);
    // The default id, which is the command's own name, is also written into the entry's
    // parameters.
    EXPECT_EQ(EntryParam("se_auto_mute", "id"), "se_auto_mute");

    // A distortion writes its values into the line itself as well.
    Line("yugami", {{"id", "w"}});
    for (const char* name : {"lx", "ly", "rad_rate", "spd_rate"}) {
        EXPECT_EQ(EntryParam("w", name), "100") << name;
        EXPECT_STREQ(GetCDBString(lastLine.Get(), (std::string("param/") + name).c_str())->Get(), "100");
    }
    EXPECT_EQ(EntryParam("w", "fadein_time"), "0");
    EXPECT_EQ(EntryParam("w", "fadeout_time"), "0");
}

TEST_F(DirectorEffects, StopContinueAndSoundStop) {
    Line("se", {{"file", "rain"}, {"id", "r"}});
    Line("shake", {{"id", "q"}, {"target", "bg"}});
    // The jobs must exist before the stop lines below, as "se_stop" sets the fade on a running
    // job.
    director->RunContinualEffects(Page());
    Effect_Se* rain = dynamic_cast<Effect_Se*>(director->FindEffect("r"));
    ASSERT_NE(rain, nullptr);
    // 700 is the default "fadeout" that the line put into the entry, handed on to the job.
    EXPECT_EQ(rain->GetStopFadeTime(), 700);

    Line("continue", {{"id", "r"}});
    EXPECT_EQ(Entry("r")->CreateLong("sys/continual")->Get(), 1);

    // se_stop sets the fade of a sound job and removes the entry; a shake gets no fade.
    Line("se_stop", {{"id", "r"}});
    // Without its own "fadeout" the stop line uses 1500, replacing the 700 from the start line.
    // The job is still in the director's table here, because the line removes only the entry; that
    // keeps the plain pointer usable until the sweep.
    EXPECT_EQ(rain->GetStopFadeTime(), 1500);
    EXPECT_EQ(Entry("r"), nullptr);
    Line("se_stop", {{"id", "q"}, {"fadeout", "300"}});
    EXPECT_EQ(Entry("q"), nullptr);

    // Unknown ids change nothing and report nothing.
    player->errors.clear();
    ref_ptr<IQCDBNode> before = CopyEntries();
    Line("stop", {{"id", "nothing"}});
    Line("se_stop", {{"id", "nothing"}});
    EXPECT_TRUE(player->errors.empty());

    // The sweep of the same page ends both jobs.
    director->RunContinualEffects(Page());
    // The sweep ends each job whose id no longer has an entry in the page.
    EXPECT_EQ(director->GetEffectCount(), 0u);
}

TEST_F(DirectorEffects, StandLines) {
    QLibStandMng* stands = director->GetStandMng();
    ASSERT_NE(stands, nullptr);
    struct WaitCase {
        std::map<std::string, std::string> params;
        int32_t level;
    };
    // Without parameters the page waits for the moves until a skip to the next menu.
    const WaitCase waits[] = {
        {{}, 5},
        {{{"skip", "true"}}, 2},
        {{{"skip", "true"}, {"level", "text"}}, 1},
        {{{"skip", "true"}, {"level", "pause"}}, 2},
        {{{"skip", "false"}}, 5},
        {{{"skip", "false"}, {"level", "text"}}, 5},
    };
    // The level is reset each time so that a case has to set it: several expect 5, and a leftover
    // 5 would pass unnoticed. "level" counts only with skip=true, where "text" gives 1 and
    // "pause", also the default, gives 2.
    for (const WaitCase& w : waits) {
        stands->SetWaitLevel(0);
        Line("wait_st_move", w.params);
        EXPECT_EQ(stands->GetWaitLevel(), w.level);
    }

    Line("st_fade", {});
    EXPECT_EQ(stands->GetMode(), QLibStandMng::kScene);
    Line("st_fade", {{"type", "history"}});
    EXPECT_EQ(stands->GetMode(), QLibStandMng::kHistory);

    // A move without "pos" has no path to follow and fails; the next line gives two points
    // separated by '|'.
    EXPECT_EQ(Line("st_move", {{"char", "aki"}}), QLIB_E_FAIL);
    EXPECT_EQ(Line("st_move", {{"char", "aki"}, {"pos", "0,0|100,0"}}), QLIB_S_OK);
    auto move = stands->GetMoves().find("aki");
    ASSERT_NE(move, stands->GetMoves().end());
    EXPECT_EQ(move->second.level, 2);
    EXPECT_EQ(move->second.kind, QLibStandMng::kPlainMove);
    // The default time (500 ms) reaches every point of the path.
    EXPECT_EQ(move->second.path->CreateLong("move/1/time")->Get(), 500);
}

TEST_F(DirectorEffects, PageSettings) {
    // Catches the message box raised by the malformed "param" further down, so that its text can
    // be compared. It has to live as long as the lines that may raise one.
    platform::MessageBoxCapture boxes;
    struct FadeCase {
        std::map<std::string, std::string> params;
        int32_t nonWait;
    };
    // The page waits for the fade (nonwait 0) only with wa=true and no nw=true; when both are
    // given, "nw" wins.
    const FadeCase fades[] = {
        {{}, 1},
        {{{"wa", "true"}}, 0},
        {{{"nw", "true"}, {"wa", "true"}}, 1},
        {{{"nw", "false"}, {"wa", "false"}}, 1},
    };
    // The cases share one page, so each line has to overwrite the value of the case before, as in
    // the step from 0 back to 1.
    for (const FadeCase& f : fades) {
        Line("s_fade", f.params);
        EXPECT_EQ(Page()->CreateLong("page_setting/scene_fade/nonwait")->Get(), f.nonWait);
    }
    // No case above names a type or time, so these are the defaults.
    EXPECT_STREQ(Page()->CreateString("page_setting/scene_fade/type")->Get(), "cross");
    EXPECT_EQ(Page()->CreateLong("page_setting/scene_fade/time")->Get(), 700);

    // "param" holds a nested list, split at '&' and then at '=', and each pair becomes an item
    // under "scene_fade/param".
    Line("s_fade", {{"type", "wipe"}, {"time", "300"}, {"param", "a=1&b=2"}});
    EXPECT_STREQ(Page()->CreateString("page_setting/scene_fade/type")->Get(), "wipe");
    EXPECT_EQ(Page()->CreateLong("page_setting/scene_fade/time")->Get(), 300);
    EXPECT_STREQ(Page()->CreateString("page_setting/scene_fade/param/a")->Get(), "1");
    EXPECT_STREQ(Page()->CreateString("page_setting/scene_fade/param/b")->Get(), "2");

    // A nested parameter text without '=' shows the box with the faulty text, writes
    // nothing.
    player->errors.clear();
    // The new page has no "page_setting" yet, so the null check below can show that the failed
    // line wrote nothing, not even its valid type.
    player->NextPage();
    EXPECT_EQ(Line("s_fade", {{"name", "f1"}, {"param", "broken"}, {"type", "wipe"}}), QLIB_E_FAIL);
    EXPECT_EQ(player->errors, std::vector<std::string>{"パラメータ解析エラー"});
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "パラメータ解析エラー(f1 :broken)");
    EXPECT_EQ(Page()->FindNode("page_setting"), nullptr);

    Line("m_fade", {{"fadein", "100"}});
    EXPECT_EQ(Page()->CreateLong("page_setting/music_fade/fadein_time")->Get(), 100);
    // Only "fadein" was given; the line still writes the other two times, with the defaults 2000
    // and 0.
    EXPECT_EQ(Page()->CreateLong("page_setting/music_fade/fadeout_time")->Get(), 2000);
    EXPECT_EQ(Page()->CreateLong("page_setting/music_fade/volchange_time")->Get(), 0);
    Line("voice_volume", {{"vol", "-300"}});
    EXPECT_EQ(Page()->CreateLong("page_setting/voice_setting/volume")->Get(), -300);
    Line("hide", {});
    EXPECT_EQ(Page()->CreateLong("page_setting/window/hide")->Get(), 1);
    // The text lines only check.
    player->errors.clear();
    Line("text_effect", {{"time", "slow"}});
    EXPECT_EQ(player->errors.size(), 1u);
}

// The wait runs frames inside Line(), and the frame counter shows how long it took. At 16 ms a
// frame, 1000 ms is about 63 frames, so 62 to 66 allows for the edges. The wait ends early once
// the skip mode reaches its level: 2 by default, 1 with level=text, 5 with skip=false. So mode 3
// leaves a skip=false wait alone and mode 5 ends it after one frame.
TEST_F(DirectorEffects, WaitEndsByTimeOrSkip) {
    struct WaitCase {
        std::map<std::string, std::string> params;
        int32_t skipMode;
        int minFrames, maxFrames;
    };
    const WaitCase cases[] = {
        {{{"time", "1000"}}, 0, 62, 66},
        {{{"time", "1000"}}, 2, 1, 1},
        {{{"time", "1000"}}, 1, 62, 66},
        {{{"time", "1000"}, {"level", "text"}}, 1, 1, 1},
        {{{"time", "1000"}, {"skip", "false"}}, 3, 62, 66},
        {{{"time", "1000"}, {"skip", "false"}}, 5, 1, 1},
        // A negative time waits for nothing.
        {{{"time", "-1"}}, 0, 1, 1},
        {{{"time", "-2147483648"}}, 0, 1, 1},
    };
    for (const WaitCase& c : cases) {
        player->skipMode = c.skipMode;
        // The count runs on through the test, so each case measures from its own start.
        const int before = frames;
        Line("wait", c.params);
        EXPECT_GE(frames - before, c.minFrames) << c.params.begin()->second << " skip " << c.skipMode;
        EXPECT_LE(frames - before, c.maxFrames) << c.params.begin()->second << " skip " << c.skipMode;
    }
}

TEST_F(DirectorEffects, BlockingShakeHoldsThePageUntilItEnds) {
    const int before = frames;
    Line("shake", {{"target", "bg"}, {"x", "10,100"}});
    const int waited = frames - before;
    // No time is given, so the default of 1000 ms applies: at least 63 frames (1008 ms), and at
    // most 66.
    EXPECT_GE(waited * 16, 1000);
    EXPECT_LE(waited * 16, 1000 + 4 * 16);
    // With an id it returns at once and registers the entry.
    const int again = frames;
    Line("shake", {{"id", "q"}, {"target", "bg"}});
    // Not one frame may pass in the line when an id is given; the shake then plays through the job
    // made for its entry.
    EXPECT_EQ(frames, again);
    EXPECT_NE(Entry("q"), nullptr);
}

// While a macro runs, the previous page stands in as the player's current page, and both pages can
// be read under "macro_ref/page". Afterwards the macro's changes belong to the previous page, the
// current page is back as it was, and the temporary node is gone while other "macro_ref" data
// remains.
TEST_F(DirectorEffects, MacroRunsOnThePreviousPageAndKeepsMacroRef) {
    player->prevPage = CreateCDBNode();
    player->prevPage->CreateString("text/body")->Set("previous");
    Page()->CreateString("text/body")->Set("current");
    player->local->CreateString("macro_ref/keep")->Set("ref");
    std::string seenPage, seenPrior, seenNext;
    // Called in the middle of the macro, the one moment when the swapped page and the
    // "macro_ref/page" nodes can be seen. The write at the end shows which page a macro changes.
    macroPlayer->onMacro = [&] {
        seenPage = GetCDBString(Page(), "text/body")->Get();
        seenPrior = GetCDBString(player->local.Get(), "macro_ref/page/prior/text/body")->Get();
        seenNext = GetCDBString(player->local.Get(), "macro_ref/page/next/text/body")->Get();
        Page()->CreateString("text/body")->Set("macro");
    };
    Line("macro", {{"label", "*m"}, {"param", "x,y"}});
    ASSERT_EQ(macroPlayer->macroLabels, std::vector<std::string>{"*m"});
    EXPECT_FALSE(macroPlayer->calledWithDirector);
    // A macro gets nine arguments, and those the line does not give are passed as empty strings.
    EXPECT_EQ(macroPlayer->macroArgs[0], (std::array<std::string, 9>{"x", "y", "", "", "", "", "", "", ""}));
    EXPECT_EQ(seenPage, "previous");
    EXPECT_EQ(seenPrior, "previous");
    EXPECT_EQ(seenNext, "current");
    EXPECT_STREQ(GetCDBString(player->prevPage.Get(), "text/body")->Get(), "macro");
    EXPECT_STREQ(GetCDBString(Page(), "text/body")->Get(), "current");
    EXPECT_STREQ(GetCDBString(player->local.Get(), "macro_ref/keep")->Get(), "ref");
    EXPECT_EQ(player->local->FindNode("macro_ref/page"), nullptr);

    Line("macro", {{"label", "*m"}, {"param", "1,2,3,4,5,6,7,8,9,10"}});
    // There is no tenth argument, so the ninth takes the rest of the text, comma included.
    EXPECT_EQ(macroPlayer->macroArgs[1][8], "9,10");
    Line("macro", {{"label", "*m"}, {"param", ",a"}});
    // Splitting stops at an empty item; here the first is empty, so the "a" after it is lost too.
    EXPECT_EQ(macroPlayer->macroArgs[2], (std::array<std::string, 9>{}));
    // Arguments of any length pass whole.
    const std::string big(3000, 'q');
    Line("macro", {{"label", "*m"}, {"param", big + "," + big}});
    EXPECT_EQ(macroPlayer->macroArgs[3][0], big);
    EXPECT_EQ(macroPlayer->macroArgs[3][1], big);
}

// Follows the effect table over several pages. Each RunContinualEffects call runs the page's
// lines, then makes or updates jobs from the entries and ends the jobs that have none.
TEST_F(DirectorEffects, ContinualEffectsCreateUpdateReplaceAndPrune) {
    // Page 1: the lines register a sound and an auto-mute; both get jobs.
    AddLine(0, "se", {{"file", "rain"}, {"id", "a"}});
    AddLine(1, "se_auto_mute", {{"target_id", "a"}, {"true_name", "B"}, {"id", "m"}});
    AddLine(2, "shake", {{"id", "bad"}, {"target", "bg"}});
    AddLine(3, "stop", {{"id", "bad"}});  // lines run in script order: the shake is gone again
    director->RunContinualEffects(Page());
    EXPECT_EQ(Entry("a")->CreateLong("sys/lifetime")->Get(), 0);
    QLibScEffect* sound = director->FindEffect("a");
    QLibScEffect* mute = director->FindEffect("m");
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(mute, nullptr);
    // The entry was added and removed by the lines before jobs were made, so the shake never got
    // one.
    EXPECT_EQ(director->FindEffect("bad"), nullptr);
    EXPECT_NE(dynamic_cast<Effect_Se*>(sound), nullptr);
    EXPECT_NE(dynamic_cast<SEAutoFader*>(mute), nullptr);
    EXPECT_EQ(sound->GetCommand(), "se");
    EXPECT_TRUE(sound->IsAttached());
    EXPECT_EQ(director->GetEffectCount(), 2u);
    // The job plays its sound while frames run, so the log is read after stepping.
    Step(2);
    EXPECT_EQ(se->With("play"), std::vector<std::string>{"play se/rain"});

    // Page 2: carried over, the same jobs are set up again.
    NextPage();
    director->RunContinualEffects(Page());
    // Equal pointers show that a carried-over entry keeps its job; a restarted one would begin the
    // sound again.
    EXPECT_EQ(director->FindEffect("a"), sound);
    EXPECT_EQ(director->FindEffect("m"), mute);

    // Page 3: "m" is issued again: the old job ends, a new one starts.
    NextPage();
    // The reference keeps the old job alive after the director drops it. That allows the question
    // below whether it is still attached, and keeps its address from being reused, which could
    // make the new job look like the old one.
    ref_ptr<QLibScEffect> oldMute(mute);
    AddLine(0, "se_auto_mute", {{"target_id", "a"}, {"true_name", "C"}, {"id", "m"}});
    director->RunContinualEffects(Page());
    EXPECT_NE(director->FindEffect("m"), mute);
    // The director drops the old job from its table at once, but the job leaves the application in
    // the next frame.
    Step(1);
    EXPECT_FALSE(oldMute->IsAttached());

    // Page 4: stopped on the page itself, ended by the same page's sweep (a sound fades).
    NextPage();
    AddLine(0, "stop", {{"id", "a"}});
    director->RunContinualEffects(Page());
    EXPECT_EQ(director->FindEffect("a"), nullptr);
    // The table loses the sound on this page even though the job may still be fading out; only "m"
    // is left.
    EXPECT_EQ(director->GetEffectCount(), 1u);

    // A page without effect nodes ends every job.
    player->NextPage();
    director->RunContinualEffects(Page());
    EXPECT_EQ(director->GetEffectCount(), 0u);
}

TEST_F(DirectorEffects, EndingTheDirectorEndsItsContinualEffects) {
    AddLine(0, "se_loop", {{"file", "rain"}, {"id", "a"}});
    AddLine(1, "shake", {{"id", "q"}, {"target", "bg"}});
    director->RunContinualEffects(Page());
    ASSERT_EQ(director->GetEffectCount(), 2u);
    // Held for the check after End(), and so that the restarted shake cannot get the same address.
    ref_ptr<QLibScEffect> shake(director->FindEffect("q"));
    director->End();
    EXPECT_EQ(director->GetEffectCount(), 0u);
    Step(2);
    EXPECT_FALSE(shake->IsAttached());
    // Started again, the same ids make new jobs instead of finding the ended ones.
    ASSERT_EQ(director->Start(player.Get()), QLIB_S_OK);
    // The page still has its lines and entries, so the emptied table is filled again from them.
    director->RunContinualEffects(Page());
    EXPECT_EQ(director->GetEffectCount(), 2u);
    EXPECT_NE(director->FindEffect("q"), shake.Get());
}

// The entries are copied straight into the page with no line behind them, as after loading a saved
// game. A job has to be made because the table has none for the id, not because the lifetime is 0.
TEST_F(DirectorEffects, EntriesFromALoadedPageGetJobsWhateverTheirLifetime) {
    ref_ptr<IQCDBNode> one = MakeEntry("se_loop", {{"file", "wind"}}, 4);
    ref_ptr<IQCDBNode> two = MakeEntry("shake", {{"id", "q"}, {"target", "bg"}}, 9);
    ref_ptr<IQCDBNode> odd = MakeEntry("sparkle", {}, 2);
    Page()->GetNode("effect/continual/env_se")->CopyFrom(one.Get());
    Page()->GetNode("effect/continual/q")->CopyFrom(two.Get());
    Page()->GetNode("effect/continual/odd")->CopyFrom(odd.Get());
    director->RunContinualEffects(Page());
    // This entry has no "id" parameter, so its slot takes the name of its node.
    EXPECT_NE(director->FindEffect("env_se"), nullptr);
    EXPECT_NE(director->FindEffect("q"), nullptr);
    // A command without a job class makes no slot and stays in the page.
    EXPECT_EQ(director->GetEffectCount(), 2u);
    EXPECT_NE(Entry("odd"), nullptr);
    // The stopped loop is started again after the load.
    Step(2);
    EXPECT_EQ(se->With("play"), std::vector<std::string>{"play se/wind loop"});
}

TEST_F(DirectorEffects, ResidentJobsOutliveTheirDirectorSafely) {
    AddLine(0, "se", {{"file", "rain"}, {"id", "a"}, {"fadeout", "100"}});
    director->RunContinualEffects(Page());
    // The test's own reference is what lets the job be used after the director is released.
    ref_ptr<QLibScEffect> sound(director->FindEffect("a"));
    Step(2);
    director->End();
    director->Close();
    director.Release();
    // The job fades out and leaves without a director behind it.
    sound->Setup(nullptr, nullptr);
    // Twenty frames of 16 ms are 320 ms, well past the 100 ms fade-out.
    Step(20);
    // The job's owner object must still be there without the director; only the player it leads to
    // is gone.
    EXPECT_EQ(sound->GetOwner()->GetEffectPlayer(), nullptr);
}

}  // namespace
