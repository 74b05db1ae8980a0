// The game's scenario player: an abort save that was written renews the resume task
// (dated with the time of the call; a failed one or none outside a run leaves it as it
// was), and an automatic save that was written shows its popup notice and refreshes
// the recent saves, which then name the new file; one that cannot be written is told
// once, with its cause.
#include "game/avg_scenario.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sstream>

#include "avg_scenario_fixture.h"
#include "common/fixed_wall_clock.h"
#include "common/write_fault.h"
#include "game/popup_mng.h"
#include "game/save_files.h"
#include "platform/text_encoding.h"

namespace {

class AvgScenarioTest : public gametest::AvgScenarioFixture {
protected:
    void SetUp() override {
        AvgScenarioFixture::SetUp();
        player->SetJumpList(&list);
        player->SetRecentSavesRefresh([this] {
            ++refreshes;
            FileSaveLists lists(player.Get(), user);
            FillRecentSaves(&list, lists);
        });
    }
    int32_t Commits() { return static_cast<RecordingJumpListBackend*>(list.GetBackend())->GetCommitCount(); }
    size_t AutoSaveFiles() { return FilesIn("AUTOSAVE"); }

    AvgJumpList list{"Test.App"};
    int refreshes = 0;
};

TEST_F(AvgScenarioTest, AbortSaveRenewsTheResumeTaskWithTheTimeOfTheCall) {
    qlibtest::FixedWallClock wall(1294186020, "JST-9");  // 2011-01-05 00:07 UTC, 09:07 in Japan
    list.AddItem(kJumpListTasks, kNewGameTaskTitle, kNewGameCommand, 0, 0);
    list.AddItem(kJumpListTasks, "中断したゲームを再開する(2010/12/1 8:0)", kResumeCommand, -1, 0);

    // No run is active, or a run in a game that keeps no interrupted games: no file, and
    // the task still names the game it resumes.
    EXPECT_EQ(player->SaveAbortData(), QLIB_S_NOTHING_DONE);
    player->GetSystemCDB()->CreateLong("savedata/history/abort")->Set(0);
    player->SetRunDepth(1);
    EXPECT_EQ(player->SaveAbortData(), QLIB_S_NOTHING_DONE);
    player->SetRunDepth(0);
    player->GetSystemCDB()->CreateLong("savedata/history/abort")->Set(1);
    EXPECT_EQ(AutoSaveFiles(), 0u);
    std::vector<JumpListItem> tasks = list.GetItems(kJumpListTasks);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[1].title, "中断したゲームを再開する(2010/12/1 8:0)");
    EXPECT_EQ(Commits(), 0);

    // In a run the save is written and the task renewed; a second call in the same
    // minute leaves one task.
    wall.Advance(30);
    for (int call = 1; call <= 2; ++call) {
        player->SetRunDepth(1);
        EXPECT_EQ(player->SaveAbortData(), QLIB_S_OK);
        player->SetRunDepth(0);
        EXPECT_EQ(AutoSaveFiles(), 1u);  // the newest one kept
        tasks = list.GetItems(kJumpListTasks);
        ASSERT_EQ(tasks.size(), 2u);
        EXPECT_EQ(tasks[1].title, "中断したゲームを再開する(2011/1/5 9:7)");
        EXPECT_EQ(tasks[1].arguments, kResumeCommand);
        EXPECT_EQ(tasks[1].icon, -1);
        EXPECT_EQ(Commits(), call);
    }
    EXPECT_TRUE(popups->GetQueue().empty());
}

// An interrupted game that could not be written is a failure, and the resume task keeps
// naming the game that is on disk: neither the task nor the desktop's list changes.
TEST_F(AvgScenarioTest, AnAbortSaveThatFailsLeavesTheResumeTaskAsItWas) {
    qlibtest::FixedWallClock wall(1294186020, "JST-9");
    list.AddItem(kJumpListTasks, "中断したゲームを再開する(2010/12/1 8:0)", kResumeCommand, -1, 0);
    // The user folder gone (its drive taken away): its AUTOSAVE is not made again.
    std::filesystem::remove_all(user);
    player->SetRunDepth(1);
    EXPECT_EQ(player->SaveAbortData(), QLIB_E_FAIL);
    player->SetRunDepth(0);
    const std::vector<JumpListItem> tasks = list.GetItems(kJumpListTasks);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].title, "中断したゲームを再開する(2010/12/1 8:0)");
    EXPECT_EQ(Commits(), 0);
    EXPECT_TRUE(popups->GetQueue().empty());
}

// The desktop lists the interrupted game's file: the list is committed once it is written.
TEST_F(AvgScenarioTest, AbortSaveIsOnDiskWhenTheListIsCommitted) {
    struct FileCountingBackend : RecordingJumpListBackend {
        std::function<size_t()> files;
        std::vector<size_t> seen;
        void Commit(const std::vector<JumpListCategory>& categories) override {
            seen.push_back(files());
            RecordingJumpListBackend::Commit(categories);
        }
    };
    auto owned = std::make_unique<FileCountingBackend>();
    FileCountingBackend* backend = owned.get();
    backend->files = [this] { return AutoSaveFiles(); };
    list.SetBackend(std::move(owned));
    player->SetRunDepth(1);
    EXPECT_EQ(player->SaveAbortData(), QLIB_S_OK);
    player->SetRunDepth(0);
    EXPECT_EQ(backend->seen, std::vector<size_t>{1});
}

TEST_F(AvgScenarioTest, WrittenAutosaveShowsItsNoticeAndJoinsTheRecentSaves) {
    EXPECT_EQ(player->AutoSaveIfChanged(), QLIB_S_OK);
    ASSERT_EQ(AutoSaveFiles(), 1u);
    ASSERT_EQ(popups->GetQueue().size(), 1u);
    AvgPopupWindow* notice = popups->GetQueue().front().Get();
    EXPECT_EQ(notice->GetPriority(), 300);
    int32_t w = 0, h = 0;
    notice->GetTextSprite()->GetSize(&w, &h);
    EXPECT_EQ(w, 11 * 20 + 20);  // "オートセーブしました。": eleven double-byte glyphs and the margin
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(Commits(), 1);
    const std::vector<JumpListItem> recent = list.GetItems(kJumpListRecentSaves);
    ASSERT_EQ(recent.size(), 1u);
    const std::string path = std::filesystem::directory_iterator(user + "AUTOSAVE")->path().filename().string();
    EXPECT_TRUE(recent[0].arguments.starts_with("load:a00" + user + "AUTOSAVE")) << recent[0].arguments;
    EXPECT_TRUE(recent[0].arguments.ends_with(path)) << recent[0].arguments;
    EXPECT_EQ(recent[0].icon, 4);
}

TEST_F(AvgScenarioTest, SkippedAutosaveShowsNothing) {
    // The save identity is the one last loaded.
    player->GetLocalCDB()->CreateString("autosave/lastload_saveuid")->Set("00000000AAAAAAAA");
    EXPECT_EQ(player->AutoSaveIfChanged(), QLIB_E_FAIL);
    // A gallery replay.
    player->GetLocalCDB()->CreateString("autosave/lastload_saveuid")->Set("");
    system->CreateLong("avg/memory/ismemory")->Set(1);
    EXPECT_EQ(player->AutoSaveIfChanged(), QLIB_E_FAIL);
    EXPECT_EQ(AutoSaveFiles(), 0u);
    EXPECT_TRUE(popups->GetQueue().empty());
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(Commits(), 0);
}

// The lines of a system log that hold a text.
size_t LinesWith(const std::string& log, const std::string& text) {
    size_t n = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
}

// An automatic save that cannot be written is told once: a notice with the cause, one
// line in the system log with the cause and the file, and the game goes on (nothing is
// asked, nothing refreshed). The pages after it that fail for the same cause add
// nothing; another cause is told; once a save has been written, a failure is told anew.
TEST_F(AvgScenarioTest, AnAutosaveThatCannotBeWrittenIsToldOnce) {
    gametest::SystemLogCapture log;
    const std::string headline = kAutoSaveFailedText;
    const std::string full = "ディスクの空き容量が足りません。";
    const std::string sync = "ファイルの内容をディスクに書き出せませんでした。ディスクの読み書きでエラーが起きました。";
    // The file the first of the pages failed on: the one told (the later pages' names
    // may be of a later second).
    const auto pagesFailing = [&](platform::WriteStep step, int error, int pages) {
        qlibtest::WriteFault fault(step, error);
        std::string told;
        for (int page = 0; page < pages; ++page) {
            EXPECT_EQ(player->AutoSaveIfChanged(), QLIB_E_NOT_WRITTEN);
            if (page == 0) told = player->Saves().GetAutoSaveFailure().path;
        }
        EXPECT_EQ(fault.Failures(), pages);
        return told;
    };
    const auto notices = [&] {
        std::vector<std::string> texts;
        for (const auto& notice : popups->GetQueue()) texts.push_back(notice->GetMessage());
        return texts;
    };

    // A full disk for three pages.
    const std::string file = pagesFailing(platform::WriteStep::kWrite, ENOSPC, 3);
    EXPECT_NE(game::ShownPath(file).find("/AUTOSAVE/auto"), std::string::npos) << file;
    EXPECT_EQ(notices(), std::vector<std::string>{headline + "\n" + full});
    // Then a sync that fails: another cause.
    const std::string next = pagesFailing(platform::WriteStep::kSync, EIO, 2);
    EXPECT_EQ(notices(), (std::vector<std::string>{headline + "\n" + full, headline + "\n" + sync}));
    EXPECT_EQ(AutoSaveFiles(), 0u);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(Commits(), 0);

    // The notices go; a save is written, and the full disk after it is told again.
    for (int frame = 0; frame < 200 && !notices().empty(); ++frame) Frame(100);
    ASSERT_TRUE(notices().empty());
    EXPECT_EQ(player->AutoSaveIfChanged(), QLIB_S_OK);
    const std::string last = pagesFailing(platform::WriteStep::kWrite, ENOSPC, 2);
    EXPECT_EQ(notices(), (std::vector<std::string>{kAutoSavePopupText, headline + "\n" + full}));
    EXPECT_EQ(AutoSaveFiles(), 1u);

    // One line in the system log for each time told, with the cause and the file.
    const std::string logged = platform::Utf8ToCp932(log.Text());
    EXPECT_EQ(LinesWith(logged, headline), 3u) << logged;
    EXPECT_EQ(LinesWith(logged, headline + full + " " + game::ShownPath(file)), 1u) << logged;
    EXPECT_EQ(LinesWith(logged, headline + sync + " " + game::ShownPath(next)), 1u) << logged;
    EXPECT_EQ(LinesWith(logged, headline + full + " " + game::ShownPath(last)), 1u) << logged;
}

TEST_F(AvgScenarioTest, SetVariableReachesThePlayer) {
    player->SetVariable("%memory%", 3);
    EXPECT_EQ(player->GetVariable("%memory%"), 3);
}

}  // namespace
