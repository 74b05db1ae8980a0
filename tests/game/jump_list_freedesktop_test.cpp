// The task list on the desktop: the recent saves written into recently-used.xbel in a
// temporary data folder and read back: newest first, at most ten, with the save's MIME
// type and a command that loads it; other applications' bookmarks kept as they were,
// this program's earlier ones replaced; a list that cannot be read left alone.
#include "game/jump_list_freedesktop.h"
#include "common/read_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_folder.h"
#include "platform/file_times.h"
#include "platform/text_encoding.h"

namespace {

namespace fs = std::filesystem;

using qlibtest::ReadFile;

// Another program's bookmark, as GTK writes one.
const std::string kOtherBookmark =
    "<bookmark href=\"file:///home/u/notes.txt\" added=\"2026-01-02T03:04:05.000000Z\" "
    "modified=\"2026-01-02T03:04:05.000000Z\" visited=\"2026-01-02T03:04:05.000000Z\">\n"
    "    <info>\n      <metadata owner=\"http://freedesktop.org\">\n"
    "        <mime:mime-type type=\"text/plain\"/>\n        <bookmark:applications>\n"
    "          <bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
    "modified=\"2026-01-02T03:04:05Z\" count=\"2\"/>\n"
    "        </bookmark:applications>\n      </metadata>\n    </info>\n  </bookmark>";

class DesktopTaskList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.Root().empty()) << "no temporary folder"; }

    // A save file under the temporary folder; its "最近のセーブ" entry (engine path, CP932).
    JumpListItem Save(const std::string& nameCp932, const char* tag, int minutesAgo) {
        const std::string native = folder.Path("save/" + platform::Cp932ToUtf8(nameCp932));
        fs::create_directories(fs::path(native).parent_path());
        std::ofstream(native) << "SAVEDATA_Ver_2.00 \r\n";
        const platform::FileStamp when{1765000000 - 60 * int64_t(minutesAgo), 0};
        EXPECT_TRUE(platform::SetFileTimes(native, when, when)) << native;
        JumpListItem item;
        item.title = "「" + nameCp932 + "」";
        item.arguments = std::string("load:") + tag + folder.Root() + "\\save\\" + nameCp932;
        return item;
    }
    std::vector<JumpListCategory> Categories(std::vector<JumpListItem> saves) {
        return {{kJumpListTasks, {{kNewGameTaskTitle, kNewGameCommand, -1}}}, {kJumpListRecentSaves, saves}};
    }

    qlibtest::TempFolder folder{"qlib-xdg"};
    const std::vector<std::string> command{"/opt/q/player", "--game", "/opt/q/game's"};
};

TEST_F(DesktopTaskList, RecentSavesBecomeBookmarksThatLoadThem) {
    const std::string data = folder.Path("data/nested");  // made when missing
    FreedesktopJumpListBackend backend(data, command);
    ASSERT_EQ(backend.GetPath(), data + "/recently-used.xbel");
    backend.Commit(Categories({Save("セーブ1.sav", "n00", 1), Save("qsave01.sav", "q 1", 5)}));
    ASSERT_TRUE(backend.LastCommitWrote());
    const std::string xbel = ReadFile(backend.GetPath());
    const auto bookmarks = FreedesktopJumpListBackend::SplitBookmarks(xbel);
    ASSERT_EQ(bookmarks.size(), 2u) << xbel;
    // In the list's order (newest first), the path percent-encoded, the title in UTF-8.
    const std::string root = folder.Root();
    EXPECT_NE(bookmarks[0].find("href=\"file://" + root + "/save/%E3%82%BB%E3%83%BC%E3%83%961.sav\""),
              std::string::npos)
        << bookmarks[0];
    EXPECT_NE(bookmarks[0].find(platform::Cp932ToUtf8("<title>「セーブ1.sav」</title>")), std::string::npos);
    EXPECT_NE(bookmarks[1].find("href=\"file://" + root + "/save/qsave01.sav\""), std::string::npos);
    // Times are the save files' own, in UTC.
    EXPECT_NE(bookmarks[0].find(" modified=\"2025-12-06T05:45:40Z\""), std::string::npos) << bookmarks[0];
    for (const std::string& b : bookmarks) {
        EXPECT_NE(b.find("<mime:mime-type type=\"application/x-qlib-save\"/>"), std::string::npos) << b;
        EXPECT_NE(b.find("<bookmark:application name=\"qlib-player\""), std::string::npos) << b;
    }
    // The command: the program on its game folder with the load command, each part
    // quoted for a shell-like split (the quote in the folder's name escaped), and the
    // whole escaped for XML.
    EXPECT_NE(bookmarks[1].find("exec=\"&apos;/opt/q/player&apos; &apos;--game&apos; "
                                "&apos;/opt/q/game&apos;\\&apos;&apos;s&apos; &apos;load:q 1" +
                                root + "/save/qsave01.sav&apos;\""),
              std::string::npos)
        << bookmarks[1];
    EXPECT_EQ(xbel.rfind("</xbel>\n"), xbel.size() - 8);
    EXPECT_NE(xbel.find("xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""),
              std::string::npos);
    // The tasks are the desktop entry's business: no bookmark for them.
    EXPECT_EQ(xbel.find(kNewGameCommand), std::string::npos);
    // Written through a temporary file: nothing else is left in the folder.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(data)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// A later commit replaces this program's bookmarks and keeps the others as they stand;
// at most ten saves are listed; entries whose file is gone are left out.
TEST_F(DesktopTaskList, OthersAreKeptOursReplacedAndTheListBounded) {
    const std::string data = folder.Path("data");
    fs::create_directories(data);
    std::ofstream(data + "/recently-used.xbel")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n"
           "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
           "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n>\n  "
        << kOtherBookmark << "\n</xbel>\n";
    FreedesktopJumpListBackend backend(data, command);
    backend.Commit(Categories({Save("old.sav", "n00", 30)}));
    ASSERT_TRUE(backend.LastCommitWrote());
    std::vector<JumpListItem> saves;
    for (int i = 0; i < 12; ++i) saves.push_back(Save("s" + std::to_string(i) + ".sav", "n00", i));
    JumpListItem gone = saves[3];
    gone.arguments += ".missing";
    saves.insert(saves.begin() + 3, gone);
    backend.Commit(Categories(saves));
    ASSERT_TRUE(backend.LastCommitWrote());
    const std::string xbel = ReadFile(backend.GetPath());
    const auto bookmarks = FreedesktopJumpListBackend::SplitBookmarks(xbel);
    ASSERT_EQ(bookmarks.size(), 1u + FreedesktopJumpListBackend::kMaxRecentSaves) << xbel;
    EXPECT_EQ(bookmarks[0], kOtherBookmark);
    EXPECT_EQ(xbel.find("old.sav"), std::string::npos);
    for (size_t i = 0; i < FreedesktopJumpListBackend::kMaxRecentSaves; ++i)
        EXPECT_NE(bookmarks[1 + i].find("/save/s" + std::to_string(i) + ".sav\""), std::string::npos) << i;
}

// The resume task: while the task list holds it, the interrupted game's save comes first,
// named with the task's text and the save's own local time, and resumes the game. Without
// the task, or without the file, it is not listed.
TEST_F(DesktopTaskList, TheInterruptedGameIsListedFirstWithItsTime) {
    setenv("TZ", "JST-9", 1);
    tzset();
    const JumpListItem abort = Save("abort20251206.sav", "a00", 0);  // 2025-12-06 05:46:40 UTC
    const std::string abortPath = abort.arguments.substr(8);
    const JumpListItem save = Save("s.sav", "n00", 1);
    std::string located = abortPath;
    FreedesktopJumpListBackend backend(folder.Path("data"), command);
    backend.SetResumeSaveLocator([&located] { return located; });
    std::vector<JumpListCategory> withTask = Categories({save});
    withTask[0].items.push_back({"中断したゲームを再開する(2011/1/5 9:7)", kResumeCommand, -1});
    struct Case {
        const char* what;
        bool task;
        bool file;
        size_t bookmarks;
    };
    const Case cases[] = {
        {"task and file", true, true, 2},
        {"no task", false, true, 1},
        {"no file", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        located = c.file ? abortPath : std::string();
        backend.Commit(c.task ? withTask : Categories({save}));
        ASSERT_TRUE(backend.LastCommitWrote());
        const auto bookmarks = FreedesktopJumpListBackend::SplitBookmarks(ReadFile(backend.GetPath()));
        ASSERT_EQ(bookmarks.size(), c.bookmarks);
        EXPECT_NE(bookmarks.back().find("/save/s.sav\""), std::string::npos) << bookmarks.back();
        if (c.bookmarks < 2) continue;
        const std::string& resume = bookmarks[0];
        EXPECT_NE(resume.find("href=\"file://" + folder.Root() + "/save/abort20251206.sav\""), std::string::npos)
            << resume;
        EXPECT_NE(resume.find(platform::Cp932ToUtf8("<title>中断したゲームを再開する(2025/12/06 14:46)</title>")),
                  std::string::npos)
            << resume;
        EXPECT_NE(resume.find("&apos;/opt/q/game&apos;\\&apos;&apos;s&apos; &apos;load_abortdata&apos;\""),
                  std::string::npos)
            << resume;
        EXPECT_NE(resume.find("<mime:mime-type type=\"application/x-qlib-save\"/>"), std::string::npos) << resume;
    }
    unsetenv("TZ");
    tzset();
}

TEST_F(DesktopTaskList, AListThatCannotBeReadIsLeftAlone) {
    const std::string data = folder.Path("data");
    fs::create_directories(data);
    const std::string foreign = "not a bookmark list";
    std::ofstream(data + "/recently-used.xbel") << foreign;
    FreedesktopJumpListBackend backend(data, command);
    backend.Commit(Categories({Save("a.sav", "n00", 1)}));
    EXPECT_FALSE(backend.LastCommitWrote());
    EXPECT_EQ(ReadFile(data + "/recently-used.xbel"), foreign);
}

}  // namespace
