// Page play and page check of the director on the test player: how a page's wait ends
// (click, time, skipping, the next-page request, a request that leaves the run), what
// the text window is asked, and the reports of the page check.
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/temp_folder.h"
#include "director_fixture.h"
#include "platform/message_box.h"
#include "scenario/sc_buttons.h"
#include "stage/stage_startup.h"
#include "stage/stand_mng.h"
#include "storage/stream_mng.h"

using namespace directortest;

namespace {

// A text window whose fit answers the test scripts.
class FitWindow : public FakeTextWindow {
public:
    bool IsTextOverflow() override { return textOverflow; }
    bool IsNameOverflow() override { return nameOverflow; }
    void SetWaitCursorVisible(bool v) override { cursor = v; }
    bool textOverflow = false, nameOverflow = false, cursor = false;
};

class PagePlayTest : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        OpenDirector();
        window.Reset(new FitWindow);
        director->SetTextWindow(window.Get());
    }
    // Fills the player's current page.
    IQCDBNode* Page(const char* text, const char* flag = nullptr) {
        IQCDBNode* page = player->page.Get();
        page->CreateString("text/text")->Set(text);
        page->CreateString("text/name")->Set("栞");
        if (flag) page->CreateString("page_setting/page_skip/pageflag")->Set(flag);
        return page;
    }
    // Plays the page; the frame count it took.
    int Play(QLIB_SC_SEQ_RESULT expected = QLIB_SC_SEQ_CONTINUE) {
        const int before = frames;
        EXPECT_EQ(director->PlayPage(), expected);
        return frames - before;
    }
    // Presses the logical button in the frame numbered at (counted from the page's start).
    void PressAt(int at, uint32_t code) {
        const int start = frames;
        onFrame = [this, start, at, code](int f) {
            input->ReleaseAll();
            if (f - start == at) input->Hit(code);
        };
    }

    ref_ptr<FitWindow> window;
};

TEST_F(PagePlayTest, ATextPageWaitsForTheAdvanceButtonsAndClearsItsText) {
    for (uint32_t button : {ScButton::Advance, ScButton::PageDown, ScButton::CtrlSkip, ScButton::SkipToMenu}) {
        player->NextPage();
        Page("放課後、急に雨が降り出した。");
        window->calls.clear();
        PressAt(60, button);
        const int took = Play();
        EXPECT_GE(took, 60) << std::hex << button;
        EXPECT_LE(took, 70) << std::hex << button;
        EXPECT_EQ(window->calls, (std::vector<std::string>{"setup 栞", "text 放課後、急に雨が降り出した。", "clear"}));
        EXPECT_FALSE(window->cursor) << "the page-end cursor is hidden when the page ends";
    }
    EXPECT_EQ(player->history, (std::vector<bool>{true, true, true, true}));
    EXPECT_GE(player->thumbnails, 4);
}

TEST_F(PagePlayTest, AdvanceButtonsAreIgnoredWhileASpriteHoldsTheFocus) {
    Page("テキスト");
    ref_ptr<QLibUISprite> focused(new QLibUISprite);
    director->GetStageSprite()->AddChild(focused.Get(), 50);
    Step();
    root->SetFocus(focused.Get());
    ASSERT_EQ(root->GetFocus(), focused.Get());
    const int start = frames;
    onFrame = [&](int f) {
        input->ReleaseAll();
        if (f - start == 20) input->Hit(ScButton::Advance);
        if (f - start == 40) root->SetFocus(nullptr);
        if (f - start == 50) input->Hit(ScButton::Advance);
    };
    const int took = Play();
    EXPECT_GE(took, 50);
    focused->Close();
}

TEST_F(PagePlayTest, SkippingEndsThePageByItsSkipMode) {
    // Hold-skip ends a page at once; fast-skip only a page that keeps its text; the
    // next-page request ends any page.
    Page("テキスト");
    player->skipMode = 3;
    EXPECT_LT(Play(), 15);

    player->NextPage();
    Page("テキスト");
    player->skipMode = 2;
    PressAt(80, ScButton::Advance);
    EXPECT_GE(Play(), 80) << "fast skip does not end a page that closes its text";

    player->NextPage();
    Page("テキスト");
    player->skipMode = 0;
    const int start = frames;
    onFrame = [&](int f) {
        if (f - start == 30) director->RequestNextPage();
    };
    const int took = Play();
    EXPECT_GE(took, 30);
    EXPECT_LE(took, 40);
}

TEST_F(PagePlayTest, APageWithoutTextEndsWhenTheStageIsSettled) {
    Page("");
    EXPECT_LT(Play(), 15);
    EXPECT_TRUE(player->history.empty()) << "no text, no backlog entry";
    EXPECT_EQ(window->calls, (std::vector<std::string>{"clear"})) << "nothing is shown, the block still ends";
}

TEST_F(PagePlayTest, ARequestThatLeavesTheRunEndsThePageWithTwo) {
    Page("テキスト");
    const int start = frames;
    onFrame = [&](int f) {
        if (f - start == 25) player->PostRequest("quit", "");
    };
    const int took = Play(QLIB_SC_SEQ_EXIT);
    EXPECT_GE(took, 25);
    EXPECT_LE(took, 35);
    EXPECT_EQ(window->calls.back(), "clear") << "the end-of-page steps still run";
    EXPECT_EQ(window->GetParent(), director->GetStageSprite());
}

TEST_F(PagePlayTest, PageTimesEndPagesAndAPageAlwaysHasAWayToEnd) {
    struct Case {
        const char* flag;
        int clickAt;    // frame of a click (0: none)
        int minFrames;  // the page took at least
        int maxFrames;  // and at most
    } cases[] = {
        // A "wait" page ignores clicks and ends by its time (frames of 16 ms, and a few
        // frames of the page's own steps).
        {"wait,300", 5, 19, 30},
        // A page with a time ends by it without a click.
        {"page,200", 0, 13, 24},
        // Neither a time below 0 nor 0 may hold a page the user cannot advance: it ends
        // after the wait page's own 700 ms, clicks still ignored.
        {"wait,-1", 5, 44, 54},
        {"wait,0", 5, 44, 54},
        // A time below 0 on an ordinary page is no time: the click ends it.
        {"page,-5", 30, 30, 42},
    };
    for (const Case& c : cases) {
        player->NextPage();
        Page("雨", c.flag);
        const int start = frames;
        onFrame = [&](int f) {
            input->ReleaseAll();
            if (c.clickAt && f - start == c.clickAt) input->Hit(ScButton::Advance);
            if (f - start > 3000) director->RequestNextPage();  // never reached when the page ends
        };
        const int took = Play();
        EXPECT_GE(took, c.minFrames) << c.flag;
        EXPECT_LE(took, c.maxFrames) << c.flag;
    }
}

TEST_F(PagePlayTest, AVoiceThatCannotPlayDoesNotHoldAPageWithATime) {
    Page("雨", "page,200");
    player->page->CreateString("text/voice")->Set("missing_voice");
    const int took = Play();
    EXPECT_LE(took, 24);
}

TEST_F(PagePlayTest, AutoPlaySwitchedOnWhileWaitingAdvancesAfterTheTextsDelay) {
    player->system->CreateLong("avg/auto_play/enable")->Set(1);
    Page("あいう");
    const int start = frames;
    onFrame = [&](int f) {
        if (f - start == 10) player->PostRequest("autoplay_begin", "");
        if (f - start > 3000) director->RequestNextPage();
    };
    const int delay = director->AutoPlayDelay("あいう");
    const int took = Play();
    EXPECT_GE(took, 10 + delay / 16);
    EXPECT_LE(took, 10 + delay / 16 + 8);
    player->system->CreateLong("avg/auto_play/state")->Set(0);
}

TEST_F(PagePlayTest, AFirstPageInZoomModeDrawsNoTransition) {
    // No previous page: neither way of changing the planes under a fade moves the bands.
    for (int32_t nonwait : {0, 1}) {
        player->page = CreateCDBNode();
        player->prevPage.Release();
        Page("雨");
        player->page->CreateLong("plane/zoom/mode")->Set(1);
        player->page->CreateLong("plane/bg/no")->Set(1);
        player->page->CreateLong("page_setting/scene_fade/nonwait")->Set(nonwait);
        PressAt(30, ScButton::Advance);
        const int took = Play();
        EXPECT_LT(took, 45) << nonwait;
        EXPECT_EQ(window->GetParent(), director->GetStageSprite()) << nonwait;
        EXPECT_EQ(window->GetPriority(), 100) << nonwait;
    }
}

// ---- Stands through the real stand manager ----

// A director whose stand pictures are plain sprites.
class StandDirector : public QLibScDirector {
public:
    QLibSprite* CreateStandSprite(const char*, const char*, int32_t, int32_t, uint32_t) override {
        auto* s = new QLibSprite;
        s->SetSize(10, 20);
        return s;
    }
};

// Notes whether stand moves were still pending when the text was shown.
class MoveWatchingWindow : public FitWindow {
public:
    void SetText(const char* t) override {
        FitWindow::SetText(t);
        movesAtText = stands && stands->HasMoves();
    }
    QLibStandMng* stands = nullptr;
    bool movesAtText = false;
};

class PageStandsTest : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        OpenDirector(new StandDirector);
        window.Reset(new MoveWatchingWindow);
        window->stands = director->GetStandMng();
        director->SetTextWindow(window.Get());
        // Every page ends by itself after 100 ms.
        player->config->CreateString("control/message_skip")->Set("");
    }
    IQCDBNode* StandPage(bool withStand) {
        IQCDBNode* page = player->NextPage();
        page->CreateString("text/text")->Set("雨");
        page->CreateString("page_setting/page_skip/pageflag")->Set("page,100");
        if (withStand) {
            page->CreateString("plane/stand/0/name")->Set("shiori");
            page->CreateString("plane/stand/0/cloth")->Set("uniform");
            page->CreateLong("plane/stand/0/face")->Set(1);
        }
        return page;
    }
    QLibStandMng::StandRecord* Shiori() { return director->GetStandMng()->FindRecord("shiori"); }
    int Play() {
        const int before = frames;
        EXPECT_EQ(director->PlayPage(), QLIB_SC_SEQ_CONTINUE);
        return frames - before;
    }

    ref_ptr<MoveWatchingWindow> window;
};

TEST_F(PageStandsTest, StandsEnterAndLeaveOnEveryWayThePlanesChange) {
    struct Case {
        const char* what;
        std::function<void(IQCDBNode*)> set;
        int32_t skip;
    } cases[] = {
        {"planes change under the page's fade (text window raised)", [](IQCDBNode*) {}, 0},
        {"planes change under a fade the page waits for",
         [](IQCDBNode* p) { p->CreateLong("page_setting/scene_fade/nonwait")->Set(0); }, 0},
        {"planes change by their own transitions",
         [](IQCDBNode* p) { p->CreateLong("page_setting/scene_fade/dynamic")->Set(1); }, 0},
        {"hurried by skipping", [](IQCDBNode*) {}, 2},
    };
    for (const Case& c : cases) {
        player->skipMode = c.skip;
        c.set(StandPage(true));
        const int start = frames;
        onFrame = [&](int f) {
            input->ReleaseAll();
            if (f - start == 60) input->Hit(ScButton::Advance);
        };
        Play();
        QLibStandMng::StandRecord* shiori = Shiori();
        ASSERT_NE(shiori, nullptr) << c.what;
        ASSERT_TRUE(shiori->layer) << c.what;
        EXPECT_EQ(shiori->layer->IsVisible(), 1) << c.what << ": the entering stand is shown";
        EXPECT_EQ(shiori->layer->GetAlpha(), 255) << c.what;

        c.set(StandPage(false));
        Play();
        Step(3);
        EXPECT_EQ(Shiori(), nullptr) << c.what << ": the leaving stand is gone";
    }
}

TEST_F(PageStandsTest, APageWaitsForStandMovesAsItsEffectLineAsks) {
    // Without the wait the text comes while the entering stand still moves.
    StandPage(true)->CreateLong("page_setting/scene_fade/dynamic")->Set(1);
    Play();
    EXPECT_TRUE(window->movesAtText);
    StandPage(false);
    Play();

    // "wait_st_move" makes the page wait until the move has ended.
    IQCDBNode* page = StandPage(true);
    page->CreateLong("page_setting/scene_fade/dynamic")->Set(1);
    page->CreateString("effect/line/0/command")->Set("wait_st_move");
    page->CreateString("effect/line/0/param/skip")->Set("true");
    Play();
    EXPECT_FALSE(window->movesAtText);
    EXPECT_EQ(director->GetStandMng()->GetWaitLevel(), 0);

    // A move that never ends (a character that is not on the stage) does not hold the page.
    page = player->NextPage();
    page->CreateString("text/text")->Set("雨");
    page->CreateString("page_setting/page_skip/pageflag")->Set("page,100");
    page->CreateString("effect/line/0/command")->Set("st_move");
    page->CreateString("effect/line/0/param/char")->Set("nobody");
    page->CreateString("effect/line/0/param/pos")->Set("0,0|100,0");
    page->CreateString("effect/line/0/param/time")->Set("100");
    page->CreateString("effect/line/1/command")->Set("wait_st_move");
    const int took = Play();
    EXPECT_LT(took, 2100);
}

// ---- Page check ----

class PageCheckTest : public PagePlayTest {
protected:
    void SetUp() override {
        PagePlayTest::SetUp();
        IQCDBNode* t = player->table.Get();
        t->CreateString("bg/1/filename")->Set("bg_entrance");
        t->CreateString("cg/1/filename")->Set("ev_umbrella");
        t->CreateString("stand/shiori/stx")->Set("st_shiori.stx");
        t->CreateString("stand/shiori/default_cloth")->Set("uniform");
        t->CreateLong("stand/shiori/face_map/uniform/1")->Set(1);
        t->CreateLong("stand/shiori/face_map/coat/11")->Set(11);
        t->CreateString("stand/mio/stx")->Set("st_mio.stx");  // no face map at all
        // The checked rows belong to another player; the director's own comes back.
        other.Reset(new FakePlayer);
        other->table = player->table;
    }
    // Checks the row against the other player; the reports it made.
    std::vector<std::string> Check(IQCDBNode* row) {
        other->errors.clear();
        EXPECT_EQ(director->CheckPage(other.Get(), row, nullptr), QLIB_S_OK);
        EXPECT_EQ(director->GetPlayer(), player.Get());
        return other->errors;
    }
    ref_ptr<FakePlayer> other;
};

TEST_F(PageCheckTest, TablesAndTheTextWindowAreAskedAboutEveryRow) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> texts;
        std::vector<std::pair<const char*, int32_t>> numbers;
        std::vector<std::string> reports;
    } cases[] = {
        {"known pictures and stand",
         {{"plane/stand/0/name", "shiori"}, {"plane/stand/0/cloth", "uniform"}},
         {{"plane/bg/no", 1}, {"plane/cg/no", 1}, {"plane/stand/0/face", 1}},
         {}},
        {"unknown pictures",
         {},
         {{"plane/bg/no", 7}, {"plane/cg/no", 8}},
         {"未定義のＢＧが使用されている:7", "未定義のＣＧが使用されている:8"}},
        {"unknown character; \"n\" passes",
         {{"plane/stand/0/name", "kaede"}, {"plane/stand/1/name", "n"}},
         {},
         {"未定義のキャラＩＤが使用されている:kaede"}},
        {"default cloth through the table",
         {{"plane/stand/2/name", "shiori"}, {"plane/stand/2/cloth", "default"}},
         {{"plane/stand/2/face", 3}},
         {"未定義の表情番号が使用されている:3"}},
        {"unknown cloth",
         {{"plane/stand/0/name", "shiori"}, {"plane/stand/0/cloth", "swimsuit"}},
         {{"plane/stand/0/face", 1}},
         {"未定義の服装ＩＤが使用されている:swimsuit"}},
        {"no cloth: any face map", {{"plane/stand/0/name", "shiori"}}, {{"plane/stand/0/face", 11}}, {}},
        {"no cloth, unknown face",
         {{"plane/stand/0/name", "shiori"}},
         {{"plane/stand/0/face", 5}},
         {"未定義の表情番号が使用されている:5"}},
        {"no face map", {{"plane/stand/0/name", "mio"}}, {}, {"テーブルデータが異常:mio"}},
    };
    for (const Case& c : cases) {
        ref_ptr<IQCDBNode> row = CreateCDBNode();
        for (auto& [k, v] : c.texts) row->CreateString(k)->Set(v);
        for (auto& [k, v] : c.numbers) row->CreateLong(k)->Set(v);
        EXPECT_EQ(Check(row.Get()), c.reports) << c.what;
    }

    // A sequence command is not a page: nothing is checked, no effect line runs.
    ref_ptr<IQCDBNode> command = CreateCDBNode();
    command->CreateString("sequence/command")->Set("$go");
    command->CreateLong("plane/bg/no")->Set(99);
    window->calls.clear();
    EXPECT_TRUE(Check(command.Get()).empty());
    EXPECT_TRUE(window->calls.empty());
}

TEST_F(PageCheckTest, NameAndTextThatDoNotFitAreReported) {
    ref_ptr<IQCDBNode> row = CreateCDBNode();
    row->CreateString("text/name")->Set("栞");
    row->CreateString("text/text")->Set("長い文");
    EXPECT_TRUE(Check(row.Get()).empty());
    EXPECT_EQ(window->calls, (std::vector<std::string>{"setup 栞", "text 長い文", "clear"}));
    window->nameOverflow = window->textOverflow = true;
    EXPECT_EQ(Check(row.Get()),
              (std::vector<std::string>{"名前がはみ出している:栞", "テキストがはみ出している:長い文"}));
}

TEST_F(PageCheckTest, VoiceFilesAreSplitByCharacterAndLookedForWithTheirExtensions) {
    qlibtest::TempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    // "似" ends in the byte 0x97, the second byte of the separator: a byte search would
    // cut the first name there.
    std::ofstream(std::filesystem::path(folder.Root()) / std::filesystem::path(u8"似顔.wav")) << "x";
    IQStreamMng* streams = QLibIfSingleton<IQStreamMng>::Get(IQStreamMng::IID, QLibStreamMng::CLSID);
    ASSERT_NE(streams, nullptr);
    streams->SetMount("voice", (folder.Root() + "/").c_str());
    ref_ptr<IQCDBNode> row = CreateCDBNode();
    row->CreateString("text/voice")->Set("似顔＠b02＠../secret");
    EXPECT_TRUE(Check(row.Get()).empty()) << "not asked for";
    other->system->CreateLong("check_avg/behavior/check_fileexist")->Set(1);
    EXPECT_EQ(Check(row.Get()),
              (std::vector<std::string>{"ボイスファイルが存在しない:b02", "ボイスファイルが存在しない:../secret"}));
    streams->SetMount("voice", "");
}

// The real scenario player on a copy of the demo story: every page it builds is
// checked instead of played, along both menu branches. Nothing is played (the frames
// are the player's own between rows), and the only reports are those of a background
// the tables lack, with the script position in front.
class CheckingDirector : public QLibScDirector {
public:
    QLIB_SC_SEQ_RESULT PlayPage() override {
        IQScPlayer* player = GetPlayer();
        CheckPage(player, player->GetPageCDB(), nullptr);
        ++checked;
        if (GetPlayer() != player) restored = false;
        return QLIB_SC_SEQ_CONTINUE;
    }
    QLIB_SC_SEQ_RESULT ShowMenu(IQCDBNode* menu) override {
        menu->CreateLong("result/id")->Set(choice);
        return QLIB_SC_SEQ_CONTINUE;
    }
    int checked = 0;
    int32_t choice = 1;
    bool restored = true;
};

TEST_F(DirectorFixture, CheckModeVisitsEveryPageOfTheRealStoryWithoutDrawing) {
    qlibtest::TempFolder folder;
    const std::filesystem::path game(folder.Root());
    std::filesystem::copy(std::filesystem::path(QLIB_TEST_DATA) / ".." / ".." / "demo" / "scenario", game / "scenario",
                          std::filesystem::copy_options::recursive);
    // The street of the second branch is missing from the background table.
    {
        std::ofstream bg(game / "scenario" / "_bg.csv", std::ios::binary | std::ios::trunc);
        bg << "%no%,%filename%,%info%\r\n1,bg_entrance,x\r\n3,bg_evening_sky,x\r\n";
    }
    platform::MessageBoxCapture boxes;
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    system->CreateString("folder/scenario")->Set((folder.Root() + "/scenario/").c_str());
    ref_ptr<QLibScenario> story(new QLibScenario);
    ASSERT_EQ(story->Open(system.Get(), true), QLIB_S_OK);
    ref_ptr<CheckingDirector> checker(new CheckingDirector);
    ASSERT_EQ(checker->Open(), QLIB_S_OK);
    ref_ptr<FitWindow> window(new FitWindow);
    checker->SetTextWindow(window.Get());
    const struct {
        int32_t choice;
        int pages;
        size_t reports;
    } runs[] = {{1, 14, 0}, {2, 13, 7}};  // every page from the street on names it
    for (const auto& run : runs) {
        boxes.Clear();
        checker->checked = 0;
        checker->choice = run.choice;
        ASSERT_EQ(story->NewGame("start"), QLIB_S_OK);
        const int before = frames;
        // The player steps frames of its own between rows; the checks add none.
        onFrame = [&](int) {};
        ASSERT_EQ(story->Run(checker.Get()), QLIB_S_OK);
        EXPECT_EQ(checker->checked, run.pages) << run.choice;
        EXPECT_TRUE(checker->restored);
        EXPECT_LE(frames - before, run.pages * 2 + 10) << "pages are checked, not played";
        std::vector<std::string> texts;
        for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
        EXPECT_EQ(texts.size(), run.reports) << run.choice;
        for (const std::string& t : texts) EXPECT_NE(t.find("未定義のＢＧが使用されている:2"), std::string::npos) << t;
    }
    checker->Close();
    story->Close();
}

}  // namespace
