// A save opened from the desktop while the game is not running, played under Xvfb by
// tools/player_check: a first run saves the story in the standard save folder (whose
// path holds the product's Japanese name); the desktop's recently-used list then names
// the save with the command line that loads it, and a new start with that command line
// opens the game on the saved page. With an interrupted game's save and an autosave
// beside it, that start lists every save once in the desktop's list. Fails where Xvfb
// is not installed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "player_run.h"
#include "scenario/save_record.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

// A copy of a save record with another kind in its header (and the header's checksum
// made anew), as the game's automatic saves are written.
void CopyAsKind(const fs::path& from, const fs::path& to, const char* kind) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), saverecord::kHeaderSize) << from;
    saverecord::SaveRecordHeader header;
    std::memcpy(header.bytes, bytes.data(), saverecord::kHeaderSize);
    std::memset(header.bytes + saverecord::kKindOffset, 0, saverecord::kTextField);
    std::memcpy(header.bytes + saverecord::kKindOffset, kind, std::strlen(kind));
    header.SetU32(saverecord::kChecksumOffset, saverecord::HeaderChecksum(header.bytes));
    std::memcpy(bytes.data(), header.bytes, saverecord::kHeaderSize);
    fs::create_directories(to.parent_path());
    std::ofstream(to, std::ios::binary) << bytes;
}

TEST(XvfbDemoDesktopLoad, AFirstStartLoadsTheSaveTheDesktopNames) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_desktop_load_", playerrun::XNeeds::kServer);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";

    const playerrun::Run first =
        playerrun::RunCheck(out, game, "--pages 0 --route story:3,save,story:4,quit", "", playerrun::kStartNewGame);
    ASSERT_EQ(first.code, 0) << first.output;
    const std::vector<std::string> saved = playerrun::LogLines(first.log, "saved ");
    ASSERT_EQ(saved.size(), 1u) << first.log;
    const std::string savedText = saved[0].substr(saved[0].find(' ') + 1);

    // The save, in the standard folder: its path names the product in Japanese.
    std::vector<fs::path> saves;
    for (const auto& entry : fs::recursive_directory_iterator(out / "home"))
        if (entry.path().extension() == ".sav" && entry.path().parent_path().filename() == "SAVEDATA01")
            saves.push_back(entry.path());
    ASSERT_EQ(saves.size(), 1u);
    const std::string save = saves[0].string();
    ASSERT_NE(save.find("\xE4\xBD\x93\xE9\xA8\x93\xE7\x89\x88"), std::string::npos) << save;  // 体験版
    const std::string load = "load:n00" + save;
    // The desktop's entry for it carries that command line.
    const std::string listed = ReadAll(out / "recently-used.xbel");
    EXPECT_NE(listed.find(load), std::string::npos) << listed;

    // The interrupted game and an autosave, beside the save folders.
    const fs::path autosaves = saves[0].parent_path().parent_path() / "AUTOSAVE";
    CopyAsKind(saves[0], autosaves / "abort.sav", "abort");
    CopyAsKind(saves[0], autosaves / "autosave.sav", "autosave");
    // An hour older than the save: entries of one title (the same story's name and
    // minute) would stand for each other in the list.
    struct stat saveStat {};
    ASSERT_EQ(::stat(saves[0].c_str(), &saveStat), 0);
    const utimbuf anHourBefore{saveStat.st_mtime - 3600, saveStat.st_mtime - 3600};
    ASSERT_EQ(::utime((autosaves / "autosave.sav").c_str(), &anHourBefore), 0);
    ASSERT_FALSE(HasFailure());

    const playerrun::Run second =
        playerrun::RunCheck(out, game, "--pages 0 --route story:1,quit", "", playerrun::Quote(load));
    ASSERT_EQ(second.code, 0) << second.output;
    EXPECT_EQ(playerrun::LogLines(second.log, "page 1 "), std::vector<std::string>{savedText}) << second.log;

    // The start listed the interrupted game (its task's bookmark), the autosave and the
    // save, each once.
    const std::string relisted = ReadAll(out / "recently-used.xbel");
    EXPECT_EQ(playerrun::ListedUris(relisted).size(), 3u) << relisted;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
