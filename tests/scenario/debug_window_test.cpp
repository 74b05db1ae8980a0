// The debug window: blocks taken from messages, the rows of an "exec_this" block,
// playing pasted rows and playing from a file position, and a whole session over the
// real channel with a scripted application.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/app_base.h"
#include "core/interface_guids.h"
#include "core/interface_mng.h"
#include "core/job.h"
#include "dev_host_fake.h"
#include "platform/message_channel.h"
#include "scenario/debug_block.h"
#include "scenario_fixture.h"

namespace {

using namespace sctest;

// Checks how the debug window takes blocks of text, plays them and reports faults. A block is text
// between two markers; OnDebugData keeps a whole one and posts a quit request, and PlayDebugBlock
// runs the command on its first line, either rows pasted after exec_this or a file position given
// with exec_from. The session tests open the window over the real message channel. There the
// scripted application's frame callback sends blocks and releases keys, and the window opens only
// while a current application is registered.
const std::string kBegin = "###AVG_DEBUG_EXCEL_DATA_BEGIN###\r\n";
const std::string kEnd = "###AVG_DEBUG_EXCEL_DATA_END###";

std::string Block(const std::string& body) { return kBegin + body + kEnd; }

class DebugWindowTest : public ScenarioTest {
protected:
    ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();

    void WriteProject() {
        WriteTable("_project.csv", {{"%filename%", "%macro%"}, {"main", ""}, {"macros", "true"}});
        // The rows under "@top" and "@mid" carry different pictures, music and clothes, so a test
        // can tell from the values which rows were used.
        WriteTable("main.csv", {{"%line%", "%seq%", "%bg%", "%music%", "%st0_name%", "%text%"},
                                {"1", "@top", "", "", "", ""},
                                {"2", "", "5", Q("3,70"), Q("aki,winter"), "hello"},
                                {"3", "@mid", "", "", "", ""},
                                {"4", "", "7", Q("12,80"), Q("aki,summer"), "one"},
                                {"5", "*small", "", "", "", ""},
                                {"6", "", "", "", Q("ren,casual"), "two"},
                                {"7", "", "", "", "", "three"}});
        WriteTable("macros.csv", {{"%line%", "%seq%", "%text%"}, {"1", "&macro_a", ""}, {"2", "$return", ""}});
    }
};

TEST_F(DebugWindowTest, OnlyWholeBlocksAreKeptAndEachPostsQuit) {
    OpenPlayer(false);
    struct Case {
        const char* what;
        std::string message;
        bool kept;
    };
    const std::string good = Block("exec_this\r\n");
    // The explicit length keeps the NUL in the string. The end marker is then present in the bytes
    // passed on, but lies behind the NUL and does not count.
    const std::string withNul = kBegin + std::string("exec\0", 5) + kEnd;
    const Case cases[] = {
        {"whole block", good, true},
        {"begin marker only", kBegin + "exec_this\r\n", false},
        {"no begin marker", "x" + good, false},
        {"end marker inside the begin marker's place", kEnd + kBegin, false},
        {"a NUL ends the text before the end marker", withNul, false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A kept block leaves "quit" pending, which the next rejected case would otherwise report
        // as its own.
        player->ClearPendingRequest();
        EXPECT_EQ(player->OnDebugData(c.message.data(), c.message.size()), c.kept);
        if (c.kept) {
            EXPECT_EQ(player->GetDebugData(), c.message);
            EXPECT_STREQ(player->GetPendingRequest(), "quit");
        } else {
            EXPECT_EQ(player->GetPendingRequest(), nullptr);
        }
    }
}

TEST(DebugRows, LinesCollapseAndOnlyAnEndLineEndsTheTable) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::string rows;
    };
    // A run of CR and LF characters in any order becomes one CR LF. The word end counts only as a
    // whole line closed by CR LF, in either letter case, and text after it is ignored. In the
    // double-byte case the second bytes 0x5C and 0x65 equal a backslash and an "e" in ASCII, so
    // they must not be read as characters of their own.
    const Case cases[] = {
        {"blank lines collapse", "a,b\r\n\r\n\n\rc\r\nend\r\nrest", true, "a,b\r\nc\r\n"},
        {"END in capitals", "x\r\nEND\r\n", true, "x\r\n"},
        {"end inside a line", "send\r\nx end\r\nEnd\r\n", true, "send\r\nx end\r\n"},
        {"end without CR LF", "x\r\nend", false, ""},
        {"no end line", "x\r\ny\r\n", false, ""},
        {"double-byte characters are copied whole", "\x95\x5C,\x83\x65\r\nend\r\n", true, "\x95\x5C,\x83\x65\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string rows;
        EXPECT_EQ(CollectDebugRows(c.text, 0, &rows), c.ok);
        if (c.ok) {
            EXPECT_EQ(rows, c.rows);
        }
    }
}

TEST_F(DebugWindowTest, PastedRowsPlayWithOnlyTheMacroFilesLoadedAndLeaveNoTemporaryFile) {
    WriteProject();
    OpenPlayer();
    system->CreateString("namemod/hero")->Set("Taro");
    const std::string block =
        Block("exec_this\r\nbegin\r\n%line%,%seq%,%text%\r\n1,,first\r\n\r\n2,,second\r\nend\r\n");
    ref_ptr<FakeDevHost> host = MakeRef<FakeDevHost>();
    DevHostScope scope(host.Get());

    EXPECT_TRUE(player->PlayDebugBlock(director.Get(), block));

    EXPECT_EQ(director->Texts(), (std::vector<std::string>{"first", "second"}));
    // Only the macro file is left: "main" was not loaded for the block, and the pasted table does
    // not stay in the list.
    ASSERT_EQ(player->GetFiles().size(), 1u);
    EXPECT_EQ(player->GetFiles().begin()->second.name, "macros");
    IQCDBDataString* hero = GetCDBString(player->GetLocalCDB(), "namemod/hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_STREQ(hero->Get(), "Taro");
    EXPECT_EQ(host->onTop, (std::vector<bool>{true, false}));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(DebugWindowTest, PlayingFromAPositionRebuildsTheStageFromTheRowsAbove) {
    WriteProject();
    OpenPlayer();
    // Table row 7 of main ("three"): the rows up to "@mid" give the stage.
    EXPECT_TRUE(player->PlayDebugBlock(director.Get(), Block("exec_from,main,8\r\n")));

    // The stage is expected on the first page and the requested row on the last, so at least two
    // pages are needed.
    ASSERT_GE(director->pages.size(), 2u);
    IQCDBNode* first = director->pages[0].Get();
    auto number = [](IQCDBNode* page, const char* path) {
        IQCDBDataLong* v = GetCDBLong(page, path);
        // A missing item reads as -999, so an absent value fails as a mismatch and not as a null
        // access.
        return v ? v->Get() : -999;
    };
    auto text = [](IQCDBNode* page, const char* path) {
        IQCDBDataString* v = GetCDBString(page, path);
        return v ? std::string(v->Get()) : std::string("(none)");
    };
    // The values come from the rows after "@mid": picture 7, music 12 at volume 80, "aki" in
    // summer and "ren" in casual. The 5, "3,70" and winter of the "@top" part must not show.
    EXPECT_EQ(number(first, "plane/bg/no"), 7);
    EXPECT_EQ(number(first, "plane/bg/plane_info/alpha"), 255);
    EXPECT_EQ(number(first, "music/no"), 12);
    EXPECT_EQ(number(first, "music/volume"), 80);
    EXPECT_EQ(text(first, "cloth_info/aki"), "summer");
    EXPECT_EQ(text(first, "cloth_info/ren"), "casual");
    EXPECT_EQ(director->Texts().back(), "three");
    ASSERT_GE(director->calls.size(), 2u);
    EXPECT_EQ(director->calls.front().what, "Start");
    EXPECT_EQ(director->calls.back().what, "End");
}

TEST_F(DebugWindowTest, MusicAloneGivesVolumeZero) {
    WriteTable("_project.csv", {{"%filename%"}, {"main"}});
    WriteTable(
        "main.csv",
        {{"%line%", "%seq%", "%music%", "%text%"}, {"1", "@top", "", ""}, {"2", "", "12", "a"}, {"3", "", "", "b"}});
    OpenPlayer();
    // The position counts the header as row 1, so 4 is the row with text "b" and the music comes
    // from the row above it.
    EXPECT_TRUE(player->PlayDebugBlock(director.Get(), Block("exec_from,main,4\r\n")));
    ASSERT_FALSE(director->pages.empty());
    IQCDBDataLong* volume = GetCDBLong(director->pages[0].Get(), "music/volume");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->Get(), 0);
    // No row sets a picture here, so the plane stays at alpha 0; with a picture, as in the test
    // before, it is 255.
    EXPECT_EQ(GetCDBLong(director->pages[0].Get(), "plane/bg/plane_info/alpha")->Get(), 0);
}

TEST_F(DebugWindowTest, FaultyBlocksAreReportedAndOnlyABadBeginningEndsTheWindow) {
    OpenPlayer(false);
    struct Case {
        std::string block;
        bool goesOn;
        const char* message;
    };
    // The first block lacks the CR LF after the begin marker and is the only one that returns
    // false. The command "run" is unknown; error 0 comes from "start" standing where "begin"
    // belongs, and error 1 from rows without an end line.
    const Case cases[] = {
        {"###AVG_DEBUG_EXCEL_DATA_BEGIN###exec_this\r\n" + kEnd, false, "異常データ"},
        {Block("run\r\n"), true, "異常コマンド"},
        {Block("exec_this\r\nstart\r\n"), true, "コマンドエラー(0)"},
        {Block("exec_this\r\nbegin\r\n%line%,%seq%\r\n"), true, "コマンドエラー(1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        boxes.Clear();
        EXPECT_EQ(player->PlayDebugBlock(director.Get(), c.block), c.goesOn);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
    }
    EXPECT_TRUE(director->calls.empty());
}

// An application whose frames follow a script.
class ScriptedApp : public QLibAppBase {
public:
    std::function<void(int)> onFrame;
    int frame = 0;
    void DoFrame() override {
        // The number goes up before the call, so scripts see the first frame as 1, and the script
        // acts before the base class runs the frame.
        if (onFrame) onFrame(++frame);
        QLibAppBase::DoFrame();
    }
};

TEST_F(DebugWindowTest, ASessionPlaysBlocksFromTheChannelUntilEscape) {
    WriteProject();
    // Has to be set before the channel folder is asked for, so that the endpoint lies in the
    // test's own folder.
    setenv("XDG_RUNTIME_DIR", dir.Root().c_str(), 1);
    system->CreateString("app/name")->Set("demo game");
    OpenPlayer();
    ref_ptr<FakeDevHost> host = MakeRef<FakeDevHost>();
    DevHostScope scope(host.Get());
    ref_ptr<ScriptedApp> app = MakeRef<ScriptedApp>();
    const std::string folder = QLibScenario::DebugChannelFolder();
    const std::string endpoint = QLibScenario::DebugChannelEndpoint(system.Get());
    EXPECT_EQ(endpoint, "debug_demo_game");
    const std::string block = Block("exec_this\r\nbegin\r\n%line%,%seq%,%text%\r\n1,,pasted\r\nend\r\n");
    int sentAt = 0;
    app->onFrame = [&](int frame) {
        host->released.clear();
        if (frame == 3) {
            EXPECT_EQ(host->title, "QLibScenarioTest");
            // Too large for the window: dropped and reported, never played.
            std::string big = Block(std::string(platform::kDefaultMessageCap, 'x'));
            // The body alone has the size of the cap, so the markers push the block over it.
            // Passing big.size() as the sender's limit lets Send succeed, and the dropping is left
            // to the window.
            EXPECT_EQ(platform::MessageChannel::Send(folder, endpoint, big, big.size()), platform::ChannelResult::kOk);
        }
        if (frame == 4) {
            EXPECT_EQ(platform::MessageChannel::Send(folder, endpoint, block), platform::ChannelResult::kOk);
        }
        if (frame == 5) sentAt = frame;
        // Escape comes at frame 5 + 12 = 17, which leaves the window some frames to receive and
        // play the block sent at frame 4.
        if (sentAt && frame == sentAt + 12) host->released.insert(0x1B);
    };
    RegisterCurrentApp(app.Get());
    HRESULT r = player->OpenDebugWindow(director.Get());
    RegisterCurrentApp(nullptr);
    unsetenv("XDG_RUNTIME_DIR");

    EXPECT_EQ(r, QLIB_S_OK);
    EXPECT_EQ(director->Texts(), std::vector<std::string>{"pasted"});
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(host->title, "Game");
    EXPECT_EQ(host->musicStops, 1);
    EXPECT_EQ(host->closed, 2);  // two waiting screens
    EXPECT_EQ(host->requests.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(folder + endpoint));
    // The project is back and a new game waits without a label.
    EXPECT_EQ(player->GetFiles().size(), 2u);
    EXPECT_TRUE(player->IsStopped());
}

// The top of a job tree for the tests: live, and it runs its children each frame.
class TestRoot : public QLibJob {
public:
    QLibJob* GetRoot() override { return this; }
    // The children are collected before they run, so one that leaves the tree while running does
    // not disturb the loop.
    void RunFrame() {
        Process();
        std::vector<QLibJob*> children;
        AppendChildren(&children);
        for (QLibJob* child : children) child->Process();
    }
};

TEST_F(DebugWindowTest, WhileABlockPlaysTheWindowsJobTakesBlocksAndStopButtonsPostQuit) {
    WriteProject();
    setenv("XDG_RUNTIME_DIR", dir.Root().c_str(), 1);
    OpenPlayer();
    ref_ptr<FakeDevHost> host = MakeRef<FakeDevHost>();
    DevHostScope scope(host.Get());
    ref_ptr<TestRoot> root = MakeRef<TestRoot>();
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
    ref_ptr<ScriptedApp> app = MakeRef<ScriptedApp>();
    const std::string folder = QLibScenario::DebugChannelFolder();
    const std::string endpoint = QLibScenario::DebugChannelEndpoint(system.Get());
    auto block = [](const char* text) {
        return Block(std::string("exec_this\r\nbegin\r\n%line%,%seq%,%text%\r\n1,,") + text + "\r\nend\r\n");
    };
    int playedAt = 0;
    app->onFrame = [&](int frame) {
        root->RunFrame();
        if (frame == 2) platform::MessageChannel::Send(folder, endpoint, block("first"));
        if (playedAt && frame == playedAt + 20) host->released = {0x1B};
    };
    std::string quitWhilePlaying, waitingWhilePlaying;
    director->onPlay = [&](IQCDBNode*) {
        if (director->Texts().size() == 1) {
            // A stop button, then a new block, each seen by the window's job in the next frame.
            host->released = {8};
            // StepFrame runs the application's script, which runs the job tree, so the window's
            // job sees the input while the block is still playing.
            QLibScenario::StepFrame();
            host->released.clear();
            const char* pending = player->GetPendingRequest();
            quitWhilePlaying = pending ? pending : "";
            // The request was copied to a string first and is now withdrawn; the block sent next
            // posts its own quit, as a kept block does.
            player->ClearPendingRequest();
            platform::MessageChannel::Send(folder, endpoint, block("second"));
            QLibScenario::StepFrame();
            waitingWhilePlaying = player->GetDebugData();
        } else {
            // From here the script counts 20 more frames and then releases Escape, which ends the
            // session.
            playedAt = app->frame;
        }
        return QLIB_SC_SEQ_CONTINUE;
    };
    RegisterCurrentApp(app.Get());
    HRESULT r = player->OpenDebugWindow(director.Get());
    RegisterCurrentApp(nullptr);
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
    unsetenv("XDG_RUNTIME_DIR");

    EXPECT_EQ(r, QLIB_S_OK);
    EXPECT_EQ(quitWhilePlaying, "quit");
    EXPECT_NE(waitingWhilePlaying.find("second"), std::string::npos);
    EXPECT_EQ(director->Texts(), (std::vector<std::string>{"first", "second"}));
    // The job left the tree with the window.
    root->RunFrame();
    EXPECT_EQ(root->GetChildCount(), 0u);
}

TEST_F(DebugWindowTest, WithoutAnApplicationTheWindowDoesNotOpen) {
    OpenPlayer(false);
    // No application is registered here, so there is nothing to run the waiting frames and the
    // call fails.
    EXPECT_EQ(player->OpenDebugWindow(director.Get()), QLIB_E_FAIL);
}

}  // namespace
