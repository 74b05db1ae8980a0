/*
 * Plays short scripts through the scenario player and checks what a recording director saw and
 * what state the player is left in. The base fixture opens the player, and Load registers a
 * script; NewGame, Go or Gosub then set up the frame stack, and Run plays it with the director
 * attached. The navigation tests work on the stack itself, moving by label, line or row without
 * running. One test's steps share player and message boxes, so the boxes are cleared where only
 * the next messages count.
 */
#include "core/app_base.h"
#include "scenario_fixture.h"

namespace {
using namespace sctest;

using Rows = std::vector<std::vector<std::string>>;
// Load puts this row in front of the script, where it takes row index 0. The first row a test
// lists therefore has index 1, and the row numbers expected further down count from there.
const std::vector<std::string> kHeader = {"%line%", "%seq%", "%text%"};

class RunLoop : public ScenarioTest {
protected:
    ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();
    void SetUp() override { ASSERT_EQ(OpenPlayer(false), QLIB_S_OK); }
    void Load(Rows rows, const std::string& name = "main") {
        rows.insert(rows.begin(), kHeader);
        ASSERT_EQ(Append(name, rows), QLIB_S_OK);
    }
    // Reads as well as sets: CreateLong keeps the value of an entry that already exists, so the
    // read mark test gets 6 back after the run stored it.
    IQCDBDataLong* Global(const std::string& path) { return player->GetGlobalCDB()->CreateLong(path.c_str()); }
};

TEST_F(RunLoop, SectionRunsThroughBigLabelsAndStopsAtAnEmptyRow) {
    Load({{"1", "@a", ""},
          {"2", "", "a one"},
          {"3", "#", "comment"},
          {"4", "", "a two"},
          {"5", "@b", ""},
          {"6", "", "b one"},
          {"", "", ""},
          {"8", "", "never"}});
    ASSERT_EQ(player->NewGame("a"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    EXPECT_EQ(director->Texts(), (std::vector<std::string>{"a one", "a two", "b one"}));
    EXPECT_EQ(director->Labels(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(director->calls.front().what, "Start");
    EXPECT_EQ(director->calls.back().what, "End");
    EXPECT_TRUE(player->IsStopped());
    EXPECT_EQ(player->GetDirector(), nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(RunLoop, AmpersandSectionReturnsToTheReturnLabel) {
    Load({{"1", "@main", ""},
          {"2", "", "before"},
          {"3", "*back", ""},
          {"4", "", "after"},
          {"", "", ""},
          {"10", "&sub", ""},
          {"11", "", "in sub"},
          {"12", "@next", ""},
          {"13", "", "never"}});
    ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
    // Gosub moves the caller's frame to the return label and pushes the sub frame on top. When the
    // sub ends, the frame below already stands on main.back, which is why "before" never plays.
    ASSERT_EQ(player->Gosub("sub", "back"), QLIB_S_OK);
    ASSERT_EQ(player->GetFrames().size(), 2u);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    EXPECT_EQ(director->Texts(), (std::vector<std::string>{"in sub", "after"}));
    EXPECT_EQ(director->Labels(), (std::vector<std::string>{"sub", "main.back"}));
}

TEST_F(RunLoop, ContinuationRowsKeepTheLineAndPreviousPages) {
    Load({{"1", "@a", ""}, {"10", "", "first"}, {kArrow, "", "second"}, {"11", "", "third"}, {"", "", ""}});
    std::vector<std::string> previous;
    // The previous page changes with each page, so it has to be read while the page plays. The
    // first page has none, hence the null check.
    director->onPlay = [&](IQCDBNode*) {
        IQCDBDataString* t = GetCDBString(player->GetPrevPageCDB(), "text/text");
        previous.push_back(t ? t->Get() : "<none>");
        return QLIB_SC_SEQ_CONTINUE;
    };
    ASSERT_EQ(player->NewGame("a"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    ASSERT_EQ(director->pages.size(), 3u);
    auto line = [&](size_t i) { return GetCDBLong(director->pages[i].Get(), "exec_ptr/lineno")->Get(); };
    EXPECT_EQ(line(0), 10);
    EXPECT_EQ(line(1), 10);
    EXPECT_EQ(line(2), 11);
    EXPECT_EQ(GetCDBString(director->pages[0].Get(), "exec_ptr/label")->Get(), std::string("a"));
    EXPECT_EQ(previous, (std::vector<std::string>{"<none>", "first", "second"}));
}

TEST_F(RunLoop, ReadMarks) {
    Load({{"1", "@x", ""},
          {"1", "", "same line as the label"},
          {"4", "", "four"},
          {"5", "", "five"},
          {"6", "", "six"},
          {"", "", ""}});
    ASSERT_EQ(player->NewGame("x"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    // Looks the director up through the fixture at each call, so once the director is replaced it
    // sees the pages of the second run. A page without the entry counts as unread.
    auto readflag = [&](size_t i) {
        IQCDBDataLong* f = GetCDBLong(director->pages[i].Get(), "page_setting/page_skip/readflag");
        return f ? f->Get() : 0;
    };
    ASSERT_EQ(director->pages.size(), 4u);
    EXPECT_EQ(readflag(0), 1);  // entering the label recorded line 1
    EXPECT_EQ(readflag(1), 0);
    EXPECT_EQ(Global("labels/x")->Get(), 6);

    // A stored mark of 5: lines up to 5 are read, line 6 raises the mark.
    Global("labels/x")->Set(5);
    director = MakeRef<FakeDirector>();
    ASSERT_EQ(player->NewGame("x"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    EXPECT_EQ(readflag(1), 1);
    EXPECT_EQ(readflag(2), 1);
    EXPECT_EQ(readflag(3), 0);
    EXPECT_EQ(Global("labels/x")->Get(), 6);
}

TEST_F(RunLoop, ExitFromThePageEndsTheRun) {
    Load({{"1", "@a", ""}, {"2", "", "one"}, {"3", "", "two"}});
    director->onPlay = [&](IQCDBNode*) {
        player->GetSystemCDB()->CreateString("exit/code")->Set("title");
        return QLIB_SC_SEQ_EXIT;
    };
    // Switched on beforehand so that the 0 expected after the run shows a reset, not an entry that
    // was never set.
    player->GetSystemCDB()->CreateLong("avg/auto_play/state")->Set(1);
    ASSERT_EQ(player->NewGame("a"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    EXPECT_EQ(director->Texts(), std::vector<std::string>{"one"});
    EXPECT_TRUE(player->IsStopped());
    EXPECT_STREQ(GetCDBString(player->GetSystemCDB(), "exit/code")->Get(), "title");
    EXPECT_EQ(GetCDBLong(player->GetSystemCDB(), "avg/auto_play/state")->Get(), 0);
}

TEST_F(RunLoop, CommandRowsGoToTheExecutor) {
    Load({{"1", "@a", ""}, {"2", "$unknown_thing 1,2", ""}, {"3", "", "after"}, {"", "", ""}});
    ASSERT_EQ(player->NewGame("a"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    EXPECT_EQ(director->Texts(), std::vector<std::string>{"after"});
    // The command was stored into the page before it ran.
    IQCDBNode* page = director->pages[0].Get();
    EXPECT_EQ(page->FindNode("sequence"), nullptr);  // the page rotation dropped it
}

// The label was not registered, although its row is in the script. The run reports this on
// reaching the row and goes on with the next; the director gets no label call for it.
TEST_F(RunLoop, MissingLabelRowIsReportedAndPassed) {
    Load({{"1", "@a", ""}, {"2", "@bad/name", ""}, {"3", "", "after"}, {"", "", ""}});
    // Drops whatever loading reported, so the one text expected below can only come from the run.
    boxes.Clear();
    ASSERT_EQ(player->NewGame("a"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    EXPECT_EQ(director->Texts(), std::vector<std::string>{"after"});
    EXPECT_EQ(director->Labels(), std::vector<std::string>{"a"});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"file[main(2):2] ラベルが登録されていません(bad/name)"});
}

// The boxes are not cleared between the cases, so the single one counted at the end belongs to the
// run without a director.
TEST_F(RunLoop, NewGameAndRunEdgeCases) {
    Load({{"1", "@a", ""}, {"2", "", "x"}});
    // No label: an empty stack, and a run that ends at once.
    EXPECT_EQ(player->NewGame(nullptr), QLIB_S_OK);
    EXPECT_TRUE(player->IsStopped());
    EXPECT_EQ(player->Run(director.Get()), QLIB_S_OK);
    EXPECT_TRUE(director->Texts().empty());
    // An unknown label: a quiet failure that leaves no frame behind.
    EXPECT_EQ(player->NewGame("nowhere"), QLIB_E_FAIL);
    EXPECT_TRUE(player->IsStopped());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(player->GetShowErrors());
    // A run without a director is refused and changes nothing.
    ASSERT_EQ(player->NewGame("a"), QLIB_S_OK);
    EXPECT_EQ(player->Run(nullptr), QLIB_E_FAIL);
    EXPECT_EQ(player->GetFrames().size(), 1u);
    EXPECT_EQ(BoxTexts().size(), 1u);
}

class CountingApp : public QLibAppBase {
public:
    int frames = 0;
    void DoFrame() override {
        ++frames;
        QLibAppBase::DoFrame();
    }
};

TEST_F(RunLoop, RunStepsFramesAndResetsPlayStates) {
    Load({{"1", "@a", ""}, {"2", "", "x"}});
    ref_ptr<CountingApp> app = MakeRef<CountingApp>();
    RegisterCurrentApp(app.Get());
    int32_t stateDuringPage = -1;
    director->onPlay = [&](IQCDBNode*) {
        stateDuringPage = GetCDBLong(player->GetSystemCDB(), "avg/skip_to_menu/state")->Get();
        return QLIB_SC_SEQ_CONTINUE;
    };
    // The state is 1 before the start and the handler finds 0, so it is cleared ahead of the first
    // page and not just at the end. The initial -1 would expose a page that never played.
    player->GetSystemCDB()->CreateLong("avg/skip_to_menu/state")->Set(1);
    ASSERT_EQ(player->NewGame("a"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    RegisterCurrentApp(nullptr);
    EXPECT_EQ(app->frames, 3);
    EXPECT_EQ(stateDuringPage, 0);
    EXPECT_EQ(player->GetVariable("%memory%"), 0);
}

// The page the menu stands on (the one a save made at the menu brings back): its text
// window shows with the menu unless the page hid it.
struct MenuPageCase {
    const char* name;
    int32_t savedHide;  // -1: the page does not say
    // The value the director must get. It is present even when the page does not say, and is then
    // 0.
    int32_t hide;
};

class MenuPage : public RunLoop, public ::testing::WithParamInterface<MenuPageCase> {};

// The director gets a page without the text and the voice volume, while the current page keeps its
// own text. A saved hide of 1 is passed on as 1; a saved 0 or no entry gives 0.
TEST_P(MenuPage, ShowsThePicturesWithoutTextInTheWindowThePageShowed) {
    const MenuPageCase& c = GetParam();
    Load({{"1", "@a", ""}, {"2", "", "x"}});
    ASSERT_EQ(player->NewGame("a"), QLIB_S_OK);
    player->GetPageCDB()->CreateString("text/text")->Set("old");
    player->GetPageCDB()->CreateLong("page_setting/voice_setting/volume")->Set(5);
    if (c.savedHide >= 0) player->GetPageCDB()->CreateLong("page_setting/window/hide")->Set(c.savedHide);
    // The page is shown outside Run here, so the test links player and director by hand and takes
    // the director off again at its end.
    player->SetDirector(director.Get());
    director->player = player.Get();
    // ShowMenuPage clears this flag, and with the flag down a second call returns success but adds
    // no page.
    EXPECT_TRUE(player->GetFirstPageFlag());
    EXPECT_EQ(player->ShowMenuPage(), QLIB_S_OK);
    ASSERT_EQ(director->pages.size(), 1u);
    EXPECT_EQ(director->pages[0]->FindNode("text"), nullptr);
    EXPECT_EQ(GetCDBLong(director->pages[0].Get(), "page_setting/window/hide")->Get(), c.hide);
    EXPECT_EQ(GetCDBLong(director->pages[0].Get(), "page_setting/voice_setting/volume"), nullptr);
    EXPECT_STREQ(GetCDBString(player->GetPageCDB(), "text/text")->Get(), "old");
    EXPECT_FALSE(player->GetFirstPageFlag());
    // Only once per run.
    EXPECT_EQ(player->ShowMenuPage(), QLIB_S_OK);
    EXPECT_EQ(director->pages.size(), 1u);
    player->SetDirector(nullptr);
}

INSTANTIATE_TEST_SUITE_P(RunLoop, MenuPage,
                         ::testing::Values(MenuPageCase{"NoHideSetting", -1, 0}, MenuPageCase{"WindowShown", 0, 0},
                                           MenuPageCase{"WindowHidden", 1, 1}),
                         [](const ::testing::TestParamInfo<MenuPageCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------
// Label navigation

class Navigation : public RunLoop {
protected:
    // The name x exists twice, as a small label of A and as a big label, so the tests can tell
    // which one a lookup chose. S is a sub label with its own small label. With the header at
    // index 0, @A is row 1, *x row 2, q row 9, *b1 row 11, r row 12, its continuation row 13 and
    // r3 row 14.
    void SetUp() override {
        RunLoop::SetUp();
        Load({{"1", "@A", ""},
              {"2", "*x", ""},
              {"3", "", "p"},
              {"4", "@x", ""},
              {"5", "*only", ""},
              {"", "", ""},
              {"10", "&S", ""},
              {"11", "*s1", ""},
              {"12", "", "q"},
              {"20", "@B", ""},
              {"21", "*b1", ""},
              {"22", "", "r"},
              {kArrow, "", "r2"},
              {"23", "", "r3"}});
        boxes.Clear();
    }
    std::string Where() { return player->IsStopped() ? "<stopped>" : player->GetCurrentFrame()->label.fullName; }
};

TEST_F(Navigation, ShortNamesAndScopeRules) {
    ASSERT_EQ(player->Go("A"), QLIB_S_OK);
    EXPECT_EQ(Where(), "A");
    EXPECT_EQ(player->Go("x"), QLIB_S_OK);  // the small label of A first
    EXPECT_EQ(Where(), "A.x");
    EXPECT_EQ(player->Go("B"), QLIB_S_OK);
    EXPECT_EQ(player->Go("x"), QLIB_S_OK);  // no B.x: the big label x
    EXPECT_EQ(Where(), "x");
    EXPECT_TRUE(boxes.Boxes().empty());

    struct Case {
        const char* from;  // entered without scope rules
        const char* target;
        HRESULT result;
        const char* where;
        const char* message;
    } cases[] = {
        {"S", "A", QLIB_E_FAIL, "S", "go:サブラベル内から、大ラベルへのgoはできません(A)"},
        {"S", "s1", QLIB_S_OK, "S.s1", nullptr},
        {"S", "A.x", QLIB_E_FAIL, "S", "go:飛び先が、他の大ラベルまたはサブラベルに属している(A.x)"},
        {"A", "S", QLIB_E_FAIL, "A", "go:飛び先が、サブラベルです(S)"},
        {"A", "B.b1", QLIB_E_FAIL, "A", "go:飛び先が、他の大ラベルまたはサブラベルに属している(B.b1)"},
        {"A", "nothing", QLIB_E_FAIL, "A", "go:指定ラベルが見つからない:(nothing);"},
    };
    for (const Case& c : cases) {
        // GoEx ignores the scope rules, so each case can start from its own label wherever the
        // last one ended. The boxes are cleared after it so that only messages from Go count.
        ASSERT_EQ(player->GoEx(c.from), QLIB_S_OK);
        boxes.Clear();
        EXPECT_EQ(player->Go(c.target), c.result) << c.from << " -> " << c.target;
        EXPECT_EQ(Where(), c.where) << c.from << " -> " << c.target;
        auto texts = BoxTexts();
        if (c.message) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find(c.message), std::string::npos) << texts[0];
        } else {
            EXPECT_TRUE(texts.empty());
        }
    }
    // Check mode reports the same and moves nothing.
    ASSERT_EQ(player->GoEx("A"), QLIB_S_OK);
    boxes.Clear();
    EXPECT_EQ(player->EnterLabel("S", true), QLIB_E_FAIL);
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(player->EnterLabel("B", true), QLIB_S_OK);
    EXPECT_EQ(Where(), "A");
}

// Neither a failed Go nor a check that succeeds pushes a frame. The real jump does, and lands on
// row 2, the row of *x.
TEST_F(Navigation, GoOnAStoppedPlayerPushesOneFrameOnlyOnSuccess) {
    EXPECT_EQ(player->Go("nothing"), QLIB_E_FAIL);
    EXPECT_TRUE(player->IsStopped());
    EXPECT_EQ(player->EnterLabel("A", true), QLIB_S_OK);
    EXPECT_TRUE(player->IsStopped());
    EXPECT_EQ(player->Go("A.x"), QLIB_S_OK);  // full names work on an empty stack
    EXPECT_EQ(player->GetFrames().size(), 1u);
    EXPECT_EQ(player->GetCurrentFrame()->row, 2);
}

// The target has to be checked before the return label is entered; otherwise a refused Gosub would
// leave the caller on A.x with nothing called.
TEST_F(Navigation, GosubChecksItsTargetBeforeMoving) {
    ASSERT_EQ(player->Go("A"), QLIB_S_OK);
    boxes.Clear();
    EXPECT_EQ(player->Gosub("B", "x"), QLIB_E_FAIL);
    EXPECT_EQ(BoxTexts().back().find("gosub:飛び先ラベルがサブラベルではありません(B)") != std::string::npos, true);
    EXPECT_EQ(Where(), "A");  // the return label was not entered
    EXPECT_EQ(player->GetFrames().size(), 1u);
    EXPECT_EQ(player->Gosub("none", "x"), QLIB_E_FAIL);
    EXPECT_EQ(Where(), "A");
    // Check mode pushes nothing.
    EXPECT_EQ(player->EnterGosub("S", "x", true), QLIB_S_OK);
    EXPECT_EQ(player->GetFrames().size(), 1u);
    EXPECT_EQ(Where(), "A");
    // A return label that cannot be entered is reported; the gosub still runs.
    boxes.Clear();
    EXPECT_EQ(player->Gosub("S", "missing"), QLIB_S_OK);
    EXPECT_EQ(player->GetFrames().size(), 2u);
    EXPECT_EQ(Where(), "S");
    // A bad return label gives two messages, and the one that names gosub comes second.
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_NE(BoxTexts()[1].find("gosub:戻り先ラベル設定失敗(missing)"), std::string::npos);
    // Return pops; at the bottom it stops the player.
    EXPECT_EQ(player->Return(), QLIB_S_OK);
    EXPECT_EQ(Where(), "A");
    EXPECT_EQ(player->Return(), QLIB_S_OK);
    EXPECT_TRUE(player->IsStopped());
    EXPECT_EQ(player->Return(), QLIB_S_OK);
}

// Exit drops both frames at once, where Return takes one. A null code is stored as empty text, so
// the earlier "ending" does not stay behind.
TEST_F(Navigation, ExitEmptiesTheStackAndKeepsTheCode) {
    ASSERT_EQ(player->Go("A"), QLIB_S_OK);
    ASSERT_EQ(player->Gosub("S", "x"), QLIB_S_OK);
    EXPECT_EQ(player->Exit("ending"), QLIB_S_OK);
    EXPECT_TRUE(player->IsStopped());
    EXPECT_EQ(player->GetCurrentFrame(), nullptr);
    EXPECT_STREQ(GetCDBString(player->GetSystemCDB(), "exit/code")->Get(), "ending");
    player->Exit(nullptr);
    EXPECT_STREQ(GetCDBString(player->GetSystemCDB(), "exit/code")->Get(), "");
}

TEST_F(Navigation, RestoreFrame) {
    EXPECT_EQ(player->RestoreFrame("B.b1", 23), QLIB_S_OK);
    EXPECT_EQ(player->GetCurrentFrame()->row, 14);  // past the continuation row
    EXPECT_EQ(player->GetCurrentFrame()->line, 23);
    EXPECT_EQ(Where(), "B.b1");
    player->Exit(nullptr);
    // The scan runs on to the end of the file, past the label's section.
    EXPECT_EQ(player->RestoreFrame("A", 22), QLIB_S_OK);
    EXPECT_EQ(player->GetCurrentFrame()->row, 12);
    player->Exit(nullptr);
    EXPECT_EQ(player->RestoreFrame("b1", 22), QLIB_E_FAIL);  // small labels need their full name
    EXPECT_TRUE(player->IsStopped());
    // Here the label exists but the line does not: the call fails, yet its frame stays on the
    // stack. The unknown name above fails without pushing one.
    EXPECT_EQ(player->RestoreFrame("A", 99), QLIB_E_FAIL);
    EXPECT_EQ(player->GetCurrentFrame()->row, 1);  // stays on the label row
}

TEST_F(Navigation, DebugJumpTo) {
    // A continuation row belongs to the numbered row above it.
    EXPECT_EQ(player->DebugJumpTo("MAIN", 13), QLIB_S_OK);
    EXPECT_EQ(Where(), "B.b1");
    EXPECT_EQ(player->GetCurrentFrame()->line, 22);
    EXPECT_EQ(player->GetCurrentFrame()->row, 12);
    player->Exit(nullptr);
    EXPECT_EQ(player->DebugJumpTo("main", 9), QLIB_S_OK);
    EXPECT_EQ(Where(), "S.s1");
    player->Exit(nullptr);
    EXPECT_EQ(player->DebugJumpTo("other", 3), QLIB_E_FAIL);
}

}  // namespace

namespace {
using namespace sctest;

// Asks to quit in its fifth frame. The request comes before the base call so that the same frame
// can act on it, and the test expects the count to stop at 5.
class QuittingApp : public QLibAppBase {
public:
    int frames = 0;
    void DoFrame() override {
        if (++frames == 5) RequestQuit(0);
        QLibAppBase::DoFrame();
    }
};

// A script that jumps back to its own label without a page still steps frames, so a
// quit ends it.
TEST_F(RunLoop, LoopWithoutPagesStillStepsFrames) {
    Load({{"1", "@spin", ""}, {"2", "$go spin", ""}});
    ref_ptr<QuittingApp> app = MakeRef<QuittingApp>();
    RegisterCurrentApp(app.Get());
    ASSERT_EQ(player->NewGame("spin"), QLIB_S_OK);
    // The quit leaves Run as an exception, and the unwinding still has to bring the run depth back
    // to 0 and detach the director.
    EXPECT_THROW(player->Run(director.Get()), QLibAppQuitException);
    RegisterCurrentApp(nullptr);
    EXPECT_EQ(app->frames, 5);
    EXPECT_EQ(player->GetRunDepth(), 0);
    EXPECT_EQ(player->GetDirector(), nullptr);
}

}  // namespace

namespace {
using namespace sctest;

// A file that stopped loading at an error stays registered with the labels before
// it; a row with an unknown first byte in its seq cell then plays as a page.
TEST_F(RunLoop, RowWithAnUnknownSeqByteIsAPage) {
    // The seq cell "?odd" makes Append fail, but label a stands before it and stays usable. The
    // rows are kept as well, even the one after the error, so "three" still plays.
    EXPECT_EQ(Append("broken", {kHeader, {"1", "@a", ""}, {"2", "", "one"}, {"3", "?odd", "two"}, {"4", "", "three"}}),
              QLIB_E_FAIL);
    ASSERT_EQ(player->NewGame("a"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    EXPECT_EQ(director->Texts(), (std::vector<std::string>{"one", "two", "three"}));
}

}  // namespace
