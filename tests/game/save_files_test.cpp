/*
 * Runs the save-file helpers on real files in a temporary folder that each disk test makes for
 * itself. Names are filtered or refused as code page 932 text, where the byte 0x5C may be half of
 * a character, before a rename touches the disk. The listings return engine paths joined with a
 * backslash, and their sizes are then summed. Where a folder name is not ASCII, the tests convert
 * the engine path to a host path before using the disk directly. The last tests cover time stamps,
 * one of them under a changed time zone that it must put back.
 */
#include "game/save_files.h"
#include "common/read_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/jump_list.h"
#include "game/system_requests.h"
#include "shell/special_folder.h"
#include "storage/host_path.h"
#include "tests/common/temp_folder.h"

namespace {

const std::string kWide = "\x82\xA0";  // a full-width character (two bytes)

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The temporary stream closes at the end of the statement, so the bytes are on disk when the call
// returns. It makes no folders: the parent must exist already, or nothing is written and no error
// shows.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

using qlibtest::ReadFile;

// The limit is 26 bytes, not characters. Cutting stops at the first character that does not fit,
// and a shorter one after it is not pulled forward.
TEST(SaveFilesTest, FilterRenameTextKeepsWholeCharactersWithinTheLimit) {
    struct Case {
        std::string in, out;
    };
    // Some literals are split in two because a hex escape takes every hex digit that follows:
    // "\x7Fc" would be read as one number, not DEL and then c.
    const Case cases[] = {
        {Repeat(kWide, 14), Repeat(kWide, 13)},                      // 14 full-width: cut to 13
        {std::string(26, 'a'), std::string(26, 'a')},                // 26 half-width stay whole
        {std::string(25, 'a') + kWide, std::string(25, 'a')},        // would make 27 bytes: dropped
        {std::string(25, 'a') + kWide + "b", std::string(25, 'a')},  // and everything after it
        {"a\tb\x7F"
         "c",
         "abc"},         // control characters, DEL
        {"x\xE0", "x"},  // lone lead byte at the end
        {"\x81\x0A"
         "z",
         "z"},  // lead byte with a bad second byte
        {"\x80\xA0\xFD"
         "k\xB1\xDF",
         "k\xB1\xDF"},             // stray bytes; half-width katakana kept
        {"\x83\x5C", "\x83\x5C"},  // second byte 0x5C belongs to the character
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(game::FilterRenameText(c.in), c.out) << c.in;
}

TEST(SaveFilesTest, IsValidSaveNameRefusesSeparatorsAndUnfilteredText) {
    EXPECT_TRUE(game::IsValidSaveName("save01.sav"));
    EXPECT_TRUE(game::IsValidSaveName("\x83\x5C.sav"));  // 0x5C as a second byte is no separator
    // Both kinds of slash, the dot names and the empty name are refused, as is text with a control
    // character, which the filter would have changed.
    for (const char* bad : {"", ".", "..", "../x.sav", "a/b", "..\\x", "a\tb"})
        EXPECT_FALSE(game::IsValidSaveName(bad)) << bad;
    // One byte over the limit of 26.
    EXPECT_FALSE(game::IsValidSaveName(std::string(27, 'a')));
}

// The steps build on each other: after the first rename only "b.sav" exists. Renaming it to itself
// is reported as unchanged, not as a name already taken.
TEST(SaveFilesTest, RenameSaveFileRenamesInsideTheFolder) {
    qlibtest::TempFolder temp;
    ASSERT_FALSE(temp.Root().empty());
    Write(temp.Path("a.sav"), "data-a");
    EXPECT_EQ(game::RenameSaveFile(temp.Root(), "a.sav", "b.sav"), game::RenameResult::Renamed);
    EXPECT_EQ(ReadFile(temp.Path("b.sav")), "data-a");
    EXPECT_FALSE(std::ifstream(temp.Path("a.sav")).good());
    EXPECT_EQ(game::RenameSaveFile(temp.Root(), "b.sav", "b.sav"), game::RenameResult::Unchanged);
    EXPECT_EQ(game::RenameSaveFile(temp.Root(), "none.sav", "c.sav"), game::RenameResult::Missing);
}

// A save that cannot be written is told with a cause, whatever stands where its folder
// should be (the temporary folder's paths are plain ASCII, engine text as they are).
TEST(SaveFilesTest, ASaveFolderProblemAlwaysHasACause) {
    qlibtest::TempFolder temp;
    ASSERT_FALSE(temp.Root().empty());
    Write(temp.Path("AUTOSAVE"), "a file where the folder should be");
    std::filesystem::create_directories(temp.Path("QUICKSAVE"));
    struct Case {
        std::string save, cause;
    };
    // Only the folder is judged, not the save: the quick save does not exist either, yet its
    // folder does, so there is no cause to tell.
    const Case cases[] = {
        {temp.Path("AUTOSAVE/abort202612180830000.sav"),
         "セーブデータのフォルダの場所に、フォルダではないファイルがあります。"},
        {temp.Path("GONE/save201101010900000.sav"), "セーブデータのフォルダがありません。"},
        {temp.Path("QUICKSAVE/qsave01.sav"), ""},  // nothing wrong
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        EXPECT_EQ(game::SaveFolderProblem(c.save), c.cause);
    }
}

TEST(SaveFilesTest, RenameSaveFileNeverLeavesTheFolderNorReplacesASave) {
    qlibtest::TempFolder temp;
    ASSERT_FALSE(temp.Root().empty());
    Write(temp.Path("a.sav"), "data-a");
    Write(temp.Path("b.sav"), "data-b");
    // A taken name is refused, and both files must keep their own contents.
    EXPECT_EQ(game::RenameSaveFile(temp.Root(), "a.sav", "b.sav"), game::RenameResult::Exists);
    EXPECT_EQ(ReadFile(temp.Path("a.sav")), "data-a");
    EXPECT_EQ(ReadFile(temp.Path("b.sav")), "data-b");
    for (const char* bad : {"../a.sav", "..", "sub/a.sav", "sub\\a.sav", "a\n.sav"})
        EXPECT_EQ(game::RenameSaveFile(temp.Root(), "a.sav", bad), game::RenameResult::BadName) << bad;
    // The old name is checked like the new one, so a path out of the folder is a bad name rather
    // than a missing file.
    EXPECT_EQ(game::RenameSaveFile(temp.Root(), "../a.sav", "c.sav"), game::RenameResult::BadName);
    EXPECT_EQ(ReadFile(temp.Path("a.sav")), "data-a");
}

// A user folder whose name ends in a character with the second byte 0x5C (表) keeps
// the separator before what is joined to it, in every path built from it.
TEST(SaveFilesTest, AFolderEndingInATrailByte5CKeepsItsSeparator) {
    qlibtest::TempFolder temp;
    ASSERT_FALSE(temp.Root().empty());
    const std::string user = temp.Root() + "/発表";
    // Makes sure the literal was compiled as code page 932; in another encoding the last byte
    // would not be 0x5C and the test would prove nothing.
    ASSERT_EQ(user.substr(user.size() - 2), "\x95\x5C");
    ASSERT_TRUE(game::CreateSaveFolders(user));
    // The game functions take the folder as engine text; the standard library needs the name as it
    // is on the disk.
    const std::string host = QLibHostPath(user.c_str());
    ASSERT_TRUE(std::filesystem::is_directory(host + "/QUICKSAVE")) << host;
    Write(host + "/gsave.dat", "g");
    Write(host + "/a.sav", "data-a");

    // Code that looked only at the last byte would think the folder already ended in a separator
    // and join "QUICKSAVE" straight onto its name.
    const std::string quick = user + "\\QUICKSAVE\\qsave01.sav";
    FileSaveLists lists(nullptr, user);
    const std::vector<std::string> listed = game::CollectSaveDataFiles(user, {});
    // The quick-save number counts from 1 while the list counts from 0, so both first rows mean
    // the same file. The listing is given no check, which still leaves the global save in it.
    const struct {
        const char* what;
        std::string got, want;
    } cases[] = {
        {"quick-save path", game::QuickSavePath(user, 1), quick},
        {"recent saves' quick slot", lists.QuickSaves().at(0).path, quick},
        {"save data listing", listed.empty() ? "" : listed[0], user + "\\gsave.dat"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(game::RenameSaveFile(user, "a.sav", "b.sav"), game::RenameResult::Renamed);
    EXPECT_EQ(ReadFile(host + "/b.sav"), "data-a");
}

TEST(SaveFilesTest, SaveDataCountsGlobalSaveAcceptedSavesAndFolderInfo) {
    qlibtest::TempFolder temp;
    ASSERT_FALSE(temp.Root().empty());
    // "dir.sav" is a folder with a save's name inside a real save folder; it must not be counted
    // as a file.
    for (const char* sub : {"AUTOSAVE", "SAVEDATA01", "SAVEDATA02", "SAVEDATA10/dir.sav", "OTHER"})
        std::filesystem::create_directories(temp.Path(sub));
    Write(temp.Path("gsave.dat"), std::string(100, 'g'));
    Write(temp.Path("AUTOSAVE/a.sav"), "GOOD" + std::string(1000, 'a'));
    Write(temp.Path("SAVEDATA01/b.SAV"), "GOOD" + std::string(20000, 'b'));   // any letter case
    Write(temp.Path("SAVEDATA01/c.sav"), "BROKEN" + std::string(5000, 'c'));  // refused by the check
    Write(temp.Path("SAVEDATA01/inf.dat"), std::string(300, 'i'));
    Write(temp.Path("SAVEDATA01/d.sav.bak"), std::string(7000, 'd'));
    Write(temp.Path("OTHER/e.sav"), "GOOD" + std::string(9000, 'e'));  // not a save folder

    // Stands in for the real record check by looking at the first four bytes. It receives engine
    // paths, hence the conversion before reading.
    const game::SaveFileCheck check = [](const std::string& path) {
        return ReadFile(QLibHostPath(path.c_str())).rfind("GOOD", 0) == 0;
    };
    const std::vector<std::string> files = game::CollectSaveDataFiles(temp.Root(), check);
    // The global save, "a.sav", "b.SAV" and "inf.dat". Each accepted save is its filler plus the 4
    // bytes of "GOOD", as in 1000 + 4 = 1004.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], temp.Root() + "\\gsave.dat");
    EXPECT_EQ(game::TotalFileBytes(files), 100u + 1004u + 20004u + 300u);

    // Without a check no save file counts; a missing "gsave.dat" adds nothing.
    std::filesystem::remove(temp.Path("gsave.dat"));
    // Only the 300 bytes of "inf.dat" remain, as that file needs no check.
    EXPECT_EQ(game::TotalFileBytes(game::CollectSaveDataFiles(temp.Root(), {})), 300u);
    // No user folder: nothing is listed (not the top of the file system).
    EXPECT_TRUE(game::CollectSaveDataFiles("", check).empty());
    EXPECT_EQ(game::SaveDataDiskUsage(nullptr, nullptr), 0u);
}

TEST(SaveFilesTest, CountingScreenshotsMakesNoScreenshotFolder) {
    qlibtest::TempFolder temp;
    ASSERT_FALSE(temp.Root().empty());
    QLibSpecialFolder folders;
    folders.SetCompanyAndProduct("Maker", "Game");
    ASSERT_TRUE(folders.SetMode(3, temp.Root().c_str()));
    // Asking for the size must have no side effect: a folder that is not there counts as 0 bytes
    // and is not created.
    EXPECT_EQ(game::ScreenshotDiskUsage(&folders), 0u);
    EXPECT_FALSE(std::filesystem::exists(temp.Path("screenshot")));
}

TEST(SaveFilesTest, ScreenshotsCountEveryJpegOfTheFolder) {
    qlibtest::TempFolder temp;
    ASSERT_FALSE(temp.Root().empty());
    Write(temp.Path("1.jpg"), std::string(4000, 'x'));
    Write(temp.Path("2.JPG"), std::string(500, 'y'));
    Write(temp.Path("note.txt"), std::string(50, 'z'));
    Write(temp.Path("\xE3\x81\x82.jpg"), std::string(25, 'w'));  // a UTF-8 name on the disk
    std::vector<std::string> files = game::CollectScreenshotFiles(temp.Root());
    EXPECT_EQ(files.size(), 3u);
    // The name comes back in engine text: the three UTF-8 bytes on the disk are the two bytes 82
    // A0 here. It is searched for, so the test does not depend on the listing's order.
    EXPECT_NE(std::find(files.begin(), files.end(), temp.Root() + "\\\x82\xA0.jpg"), files.end());
    // 4000 + 500 + 25; the text file's 50 bytes are left out.
    EXPECT_EQ(game::TotalFileBytes(files), 4525u);
    EXPECT_TRUE(game::CollectScreenshotFiles("").empty());
    EXPECT_TRUE(game::CollectScreenshotFiles(temp.Path("missing")).empty());
}

TEST(SaveFilesTest, FileStampKeepsCalendarAndFileTimeTogether) {
    // 2024-02-29 23:59:58.250 UTC, a Thursday.
    platform::CalendarTime c;
    c.year = 2024, c.month = 2, c.day = 29, c.hour = 23, c.minute = 59, c.second = 58, c.milliseconds = 250;
    const uint64_t time = platform::CalendarToFileTime(c);
    // File time counts 100 ns units from 1601. The Unix seconds are moved by the 11644473600
    // seconds between 1601 and 1970, then multiplied by ten million; 250 ms add 2500000 units.
    EXPECT_EQ(time, (uint64_t(1709251198) + 11644473600ull) * 10000000ull + 2500000u);
    const game::FileStamp stamp(time);
    EXPECT_EQ(stamp.calendar.year, 2024);
    EXPECT_EQ(stamp.calendar.month, 2);
    EXPECT_EQ(stamp.calendar.day, 29);
    // Sunday is 0, so Thursday is 4. The input never set the weekday; it is worked out from the
    // time.
    EXPECT_EQ(stamp.calendar.dayOfWeek, 4);
    EXPECT_EQ(stamp.calendar.second, 58);
    EXPECT_EQ(stamp.calendar.milliseconds, 250);
    EXPECT_EQ(game::FileStamp(0).calendar.year, 1601);
}

TEST(SaveFilesTest, FileStampToLocalMovesByTheTimeZone) {
    const char* old = getenv("TZ");
    // The value is copied before setenv, which may overwrite or free the text that getenv points
    // to.
    const std::string saved = old ? old : "";
    // In this notation the sign is the offset to add to reach UTC, so -9 means nine hours ahead:
    // 00:30 becomes 09:30 on the same day.
    setenv("TZ", "JST-9", 1);
    tzset();
    platform::CalendarTime c;
    c.year = 2025, c.month = 1, c.day = 1, c.hour = 0, c.minute = 30;
    game::FileStamp stamp(platform::CalendarToFileTime(c));
    stamp.ToLocal();
    EXPECT_EQ(stamp.calendar.day, 1);
    EXPECT_EQ(stamp.calendar.hour, 9);
    EXPECT_EQ(stamp.calendar.minute, 30);
    // The file time must move together with the calendar, so the two still describe the same
    // moment.
    EXPECT_EQ(stamp.fileTime, platform::CalendarToFileTime(stamp.calendar));
    // The time zone belongs to the whole process. A variable that was not set is removed rather
    // than set to empty, and tzset makes the C library read it again. The checks above are all
    // EXPECTs, so a failure does not skip this.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
