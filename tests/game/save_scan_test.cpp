// The save folders, file names and the three scanners over real save records.
#include "game/save_scan.h"

#include <cstring>
#include <functional>
#include <set>

#include "core/input_limits.h"
#include "game/save_files.h"
#include "save_scan_fixture.h"
#include "storage/cdb_access.h"

namespace {
using namespace savescan;

using SaveScan = SaveScanTest;

TEST_F(SaveScan, NamesAndFolders) {
    platform::CalendarTime t;
    t.year = 2013, t.month = 3, t.day = 1, t.hour = 9, t.minute = 5, t.second = 7;
    EXPECT_EQ(SaveFileName(t, 3), "save201303010905073.sav");
    EXPECT_EQ(SaveFileName(t, -1), "save201303010905070.sav");
    EXPECT_EQ(SaveFileName(t, 12), "save201303010905079.sav");
    EXPECT_EQ(SaveFileName(t, 0).size(), 23u);
    EXPECT_EQ(QuickSaveFileName(0), "qsave01.sav");
    EXPECT_EQ(QuickSaveFileName(9), "qsave10.sav");

    EXPECT_EQ(GetSaveFolderPath(store, 4, false), g_user + "SAVEDATA05");
    EXPECT_EQ(GetSaveFolderPath(store, -10, false), g_user + "QUICKSAVE");
    EXPECT_EQ(GetSaveFolderPath(store, -11, false), g_user + "AUTOSAVE");
    EXPECT_FALSE(Exists(g_user + "SAVEDATA05"));
    EXPECT_EQ(GetSaveFolderPath(store, 4, true), g_user + "SAVEDATA05");
    EXPECT_TRUE(Exists(g_user + "SAVEDATA05"));
    // Numbers from a stored file outside the folders name no folder (and make none).
    for (int32_t bad : {10, -1, -4, -12, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(GetSaveFolderPath(store, bad, true), "") << bad;
        EXPECT_FALSE(IsSaveFolderIndex(bad, true)) << bad;
    }
    EXPECT_TRUE(IsSaveFolderIndex(-10, true));
    EXPECT_FALSE(IsSaveFolderIndex(-10, false));
    // Without a user folder nothing is named.
    for (const SaveStore& none : {SaveStore{}, SaveStore{[] { return std::string(); }, {}}}) {
        EXPECT_EQ(GetSaveFolderPath(none, 0, true), "");
        EXPECT_EQ(GetQuickSaveFolderPath(none, true), "");
    }
}

TEST_F(SaveScan, NormalScannerSkipsDecoysAndDamagedFilesAndStartsOver) {
    const std::string folder = Folder("SAVEDATA01");
    WriteSave(folder + "/save201303010905073.sav", "first");
    WriteSave(folder + "/save201303010905074.sav", nullptr);  // no title
    WriteFile(folder + "/save201303010905075.sav", "damaged bytes, not a record");
    WriteSave(folder + "/save2013.sav", "short");
    WriteSave(folder + "/save201303010905073_old.sav", "long");
    WriteFile(folder + "/inf.dat", "x");

    AVGNormalSaveFileInfo scan(store, 0);
    EXPECT_EQ(scan.TypeName(), "normal");
    std::set<std::string> found;
    std::string titleOfFirst = "?", titleOfSecond = "?";
    while (scan.FindNext()) {
        EXPECT_TRUE(scan.valid);
        found.insert(scan.fileName);
        EXPECT_EQ(scan.path, folder + "\\" + scan.fileName);
        if (scan.fileName == "save201303010905073.sav") titleOfFirst = scan.title;
        if (scan.fileName == "save201303010905074.sav") titleOfSecond = scan.title;
        // 2011-01-01 09:00 JST.
        EXPECT_EQ(scan.time.calendar.year, 2011);
        EXPECT_EQ(scan.time.calendar.hour, 9);
    }
    EXPECT_EQ(found, (std::set<std::string>{"save201303010905073.sav", "save201303010905074.sav"}));
    EXPECT_EQ(titleOfFirst, "first");
    EXPECT_EQ(titleOfSecond, "");
    // After the end the scanner starts over.
    EXPECT_TRUE(scan.FindNext());
    int more = 1;
    while (scan.FindNext()) ++more;
    EXPECT_EQ(more, 2);

    AVGNormalSaveFileInfo empty(store, Folder("SAVEDATA02"));
    EXPECT_FALSE(empty.FindNext());
    EXPECT_FALSE(empty.FindNext());
    AVGNormalSaveFileInfo missing(store, 5);
    EXPECT_FALSE(missing.FindNext());
    EXPECT_FALSE(Exists(g_user + "SAVEDATA06"));
}

// A listing given a stop asks it before each file and ends where it says so, with the
// files found so far (the program asked to end: a folder of thousands of saves takes a
// second to list on a busy machine).
TEST_F(SaveScan, AListingEndsWhereItsStopSaysSo) {
    const std::string folder = Folder("SAVEDATA01");
    for (int i = 0; i < 5; ++i) WriteSave(folder + "/save20130301090507" + std::to_string(i) + ".sav", "saved");
    const struct {
        int stopAt;  // the ask that first says stop (0: none does)
        size_t listed;
    } cases[] = {{0, 5}, {1, 0}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAt);
        int asked = 0;
        const auto stop = [&] { return ++asked == c.stopAt || (c.stopAt > 0 && asked > c.stopAt); };
        EXPECT_EQ(ListSaveFiles(folder, nullptr, true, stop).size(), c.listed);
        EXPECT_GE(asked, c.stopAt);
    }
}

TEST_F(SaveScan, TitleMustBeAString) {
    const std::string folder = Folder("SAVEDATA01");
    ref_ptr<IQCDBNode> extra = CreateCDBNode();
    extra->CreateLong("game/name")->Set(5);
    WriteSave(folder + "/save201303010905073.sav", nullptr, kNewYear2011, nullptr, extra.Get());
    AVGNormalSaveFileInfo scan(store, 0);
    ASSERT_TRUE(scan.FindNext());
    EXPECT_TRUE(scan.valid);
    EXPECT_EQ(scan.title, "");
}

TEST_F(SaveScan, QuickScannerReportsTenSlots) {
    const std::string folder = Folder("QUICKSAVE");
    WriteSave(folder + "/qsave01.sav", "one", kNewYear2011 + 60);
    WriteSave(folder + "/qsave03.sav", "three", kNewYear2011 + 120);
    WriteFile(folder + "/qsave05.sav", "damaged");
    AVGQuickSaveFileInfo scan(store);
    EXPECT_EQ(scan.TypeName(), "quick");
    std::vector<bool> valid;
    std::vector<std::string> titles;
    while (scan.FindNext()) {
        valid.push_back(scan.valid);
        titles.push_back(scan.valid ? scan.title : "");
        EXPECT_EQ(scan.path, folder + "\\" + scan.fileName);
    }
    EXPECT_EQ(valid, (std::vector<bool>{true, false, true, false, false, false, false, false, false, false}));
    EXPECT_EQ(titles[0], "one");
    EXPECT_EQ(titles[2], "three");
    EXPECT_FALSE(scan.FindNext());
    EXPECT_EQ(scan.path, "");

    std::filesystem::remove_all(folder);
    AVGQuickSaveFileInfo none(store);
    int count = 0;
    while (none.FindNext()) {
        EXPECT_FALSE(none.valid);
        ++count;
    }
    EXPECT_EQ(count, 10);
}

TEST_F(SaveScan, AutoScannerListsOnlyAutosaves) {
    const std::string folder = Folder("AUTOSAVE");
    WriteSave(folder + "/a1.sav", "auto one", kNewYear2011, "autosave");
    WriteSave(folder + "/a2.sav", "aborted", kNewYear2011, "abort");
    {
        AVGAutoSaveFileInfo scan(store);
        EXPECT_EQ(scan.TypeName(), "auto");
        EXPECT_TRUE(scan.open);
        ASSERT_TRUE(scan.FindNext());
        EXPECT_TRUE(scan.valid);
        EXPECT_EQ(scan.fileName, "a1.sav");
        EXPECT_EQ(scan.title, "auto one");
        EXPECT_FALSE(scan.FindNext());
        EXPECT_FALSE(scan.open);
        EXPECT_FALSE(scan.FindNext());
    }
    // A second listing starts afresh.
    AVGAutoSaveFileInfo again(store);
    EXPECT_TRUE(again.FindNext());
}

TEST_F(SaveScan, Cp932CutsAndCompares) {
    const std::string a =
        "ab\x82\xa0"
        "c";  // "ab" + a double-byte character + "c"
    EXPECT_EQ(CutCp932(a, 3), "ab");
    EXPECT_EQ(CutCp932(a, 4), "ab\x82\xa0");
    EXPECT_EQ(CutCp932(a, 10), a);
    EXPECT_EQ(CutCp932("a\x82", 2), "a\x82");  // a broken trailing lead byte counts as one

    EXPECT_EQ(CompareCp932NoCase("abc", "ABC"), 0);
    EXPECT_LT(CompareCp932NoCase("abc", "abd"), 0);
    EXPECT_GT(CompareCp932NoCase("abcd", "ABC"), 0);
    // The second byte of a double-byte character is never folded: 0x82 0x61 and
    // 0x82 0x41 are different characters.
    EXPECT_NE(CompareCp932NoCase("\x82\x61", "\x82\x41"), 0);
    EXPECT_EQ(CompareCp932NoCase("\x82\xa0x", "\x82\xa0X"), 0);
    EXPECT_NE(CompareCp932NoCase("x\x82", "x"), 0);
    EXPECT_EQ(CompareAsciiNoCase("C:\\Save\\A.sav", "c:\\save\\a.SAV"), 0);
    EXPECT_LT(CompareAsciiNoCase("a", "ab"), 0);
}

// Whether a save is unreadable is found from the sizes of its sections by one check, which
// the lists (the load screen's, the desktop's recent saves) and a load both make: every
// section over its limit or not fitting the file is found by the lists as the load finds
// it, the optional backlog trailer refuses neither, and the file is left where the lists
// read on from.
TEST_F(SaveScan, TheListsAndTheLoadFindTheSameSectionsUnreadable) {
    ref_ptr<IQCDBNode> info = CreateCDBNode();
    info->CreateString("game/name")->Set("title");
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    ASSERT_EQ(saverecord::WriteSaveRecord(player.Get(), out.Get(), nullptr, sp->Snapshot(), info.Get()), QLIB_S_OK);
    const std::string bare = Bytes(out.Get());
    ref_ptr<IQCDBNode> trailer = CreateCDBNode();
    trailer->CreateString("0/page/text/text")->Set("an earlier page");
    ASSERT_EQ(saverecord::WriteTrailer(out.Get(), trailer.Get()), QLIB_S_OK);
    const std::string whole = Bytes(out.Get());
    ASSERT_GT(whole.size(), bare.size() + 8);
    saverecord::SaveRecordHeader header;
    std::memcpy(header.bytes, bare.data(), saverecord::kHeaderSize);
    const size_t thumbnailAt = saverecord::kHeaderSize + header.InfoSize();
    const auto word = [](uint32_t n) {
        return std::string{char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24 & 0xFF)};
    };
    const std::string broken = "ファイルが壊れています。";
    const struct {
        const char* what;
        std::string bytes;
        std::string cause;
    } cases[] = {
        {"without a trailer", bare, ""},
        {"with a trailer", whole, ""},
        {"information cut", bare.substr(0, thumbnailAt - 3), broken + "（セーブ情報）"},
        {"thumbnail length cut", bare.substr(0, thumbnailAt + 2), broken + "（サムネイル）"},
        {"game state cut", bare.substr(0, bare.size() - 5), broken + "（ゲームの状態）"},
        // The backlog trailer is optional: one that cannot be read is left out by the
        // load, and the save is loadable.
        {"trailer length cut", bare + word(9).substr(0, 2), ""},
        {"trailer cut", whole.substr(0, whole.size() - 3), ""},
        {"bytes after the trailer", whole + "tail", ""},
        {"an empty trailer", bare + word(0), ""},
        {"a trailer of the limit, not there", bare + word(inputlimit::kSaveTrailerBytes), ""},
        {"a trailer of 64 MiB + 1", bare + word(inputlimit::kSaveTrailerBytes + 1), ""},
    };
    const std::string appName = ReadCDBText(player->GetSystemCDB(), "app/name");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
        stream->Write(c.bytes.data(), uint32_t(c.bytes.size()));
        stream->Seek(0);
        saverecord::SaveRecordHeader read;
        ASSERT_EQ(saverecord::ReadSaveHeader(stream.Get(), appName, read), QLIB_S_OK);
        EXPECT_EQ(ListedSaveProblem(stream.Get(), read), c.cause);
        EXPECT_EQ(stream->Tell(), saverecord::kHeaderSize);
        EXPECT_EQ(game::SaveRecordProblem(player.Get(), stream.Get()), c.cause);
    }
}

// Every cause the judge gives a record (the lists' and the load's alike) is in the form of
// the player's other messages: a detail in full-width brackets, never in ASCII ones.
TEST_F(SaveScan, EveryCauseOfTheJudgeBracketsItsDetailFullWidth) {
    ref_ptr<IQCDBNode> info = CreateCDBNode();
    info->CreateString("game/name")->Set("title");
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    ASSERT_EQ(saverecord::WriteSaveRecord(player.Get(), out.Get(), nullptr, sp->Snapshot(), info.Get()), QLIB_S_OK);
    const std::string record = Bytes(out.Get());
    saverecord::SaveRecordHeader header;
    std::memcpy(header.bytes, record.data(), saverecord::kHeaderSize);
    const size_t thumbnailAt = saverecord::kHeaderSize + header.InfoSize();
    auto flipped = [&](size_t at) {
        std::string bad = record;
        bad[at] = char(bad[at] ^ 0x10);
        return bad;
    };
    // A header that declares a section far past its limit (the sizes are not in the checksum).
    auto declaring = [&](uint32_t offset, uint32_t size) {
        saverecord::SaveRecordHeader h = header;
        h.SetU32(offset, size);
        return std::string(reinterpret_cast<const char*>(h.bytes), saverecord::kHeaderSize) +
               record.substr(saverecord::kHeaderSize);
    };
    const std::string broken = "ファイルが壊れています。";
    const struct {
        const char* what;
        std::string bytes;
        std::string cause;
    } cases[] = {
        {"10 bytes", "0123456789", broken + "（ヘッダーが途中で切れています）"},
        {"a header byte", flipped(saverecord::kAppNameOffset + 2), broken + "（ヘッダー）"},
        {"information cut", record.substr(0, thumbnailAt - 3), broken + "（セーブ情報）"},
        {"thumbnail length cut", record.substr(0, thumbnailAt + 2), broken + "（サムネイル）"},
        {"game state cut", record.substr(0, record.size() - 5), broken + "（ゲームの状態）"},
        {"information of 250 MB", declaring(saverecord::kInfoSizeOffset, 250000000),
         "セーブ情報が大きすぎます。（250000000バイト、上限1048576バイト）"},
        {"game state of 250 MB", declaring(saverecord::kBodySizeOffset, 250000000),
         "ゲームの状態が大きすぎます。（250000000バイト、上限16777216バイト）"},
        {"not a save", flipped(3), "セーブデータではありません。"},
    };
    const std::string appName = ReadCDBText(player->GetSystemCDB(), "app/name");
    std::vector<std::string> causes = {kNotRegularFileCause};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
        stream->Write(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(JudgeSaveRecord(stream.Get(), appName, nullptr), c.cause);
        EXPECT_EQ(game::SaveRecordProblem(player.Get(), stream.Get()), c.cause);
        causes.push_back(JudgeSaveRecord(stream.Get(), appName, nullptr));
    }
    for (const std::string& cause : causes) {
        EXPECT_EQ(cause.find_first_of("()"), std::string::npos) << cause;
        // (Each full-width bracket is closed.)
        EXPECT_EQ(cause.find("（") == std::string::npos, cause.find("）") == std::string::npos) << cause;
    }
}

}  // namespace

namespace {

// Damaged files, links and other files with a save's name, and the judgement each gets.
struct JudgedFile {
    const char* what;
    std::function<void(const std::string& path)> make;
    std::string cause;  // empty: a loadable save
};

class SaveJudge : public SaveScanTest {
protected:
    // The cases, each made at a path of its own.
    std::vector<JudgedFile> Cases() {
        const std::string elsewhere = dir.Root() + "/elsewhere.sav";
        WriteSave(elsewhere, "a save kept elsewhere");
        const std::string record = ReadFileBytes(elsewhere);
        return {
            {"a save", [this](const std::string& p) { WriteSave(p, "whole"); }, ""},
            {"a save whose backlog trailer is cut",
             [record](const std::string& p) { WriteFile(p, record + std::string("\x09\x00", 2)); }, ""},
            {"10 bytes", [](const std::string& p) { WriteFile(p, "0123456789"); },
             "ファイルが壊れています。（ヘッダーが途中で切れています）"},
            {"a save cut short", [record](const std::string& p) { WriteFile(p, record.substr(0, record.size() - 5)); },
             "ファイルが壊れています。（ゲームの状態）"},
            {"a link to a save", [elsewhere](const std::string& p) { std::filesystem::create_symlink(elsewhere, p); },
             kNotRegularFileCause},
            {"a link to nothing",
             [gone = dir.Root() + "/gone.sav"](const std::string& p) { std::filesystem::create_symlink(gone, p); },
             kNotRegularFileCause},
            {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, kNotRegularFileCause},
        };
    }
};

// Every file with a save's name in a save folder gets one judgement, which every list
// and the load share: a save of the game that loads (its backlog trailer does not count),
// or why not. A link is never followed. The folder's count counts every file its list
// shows; only the loadable ones are valid entries of the scanners.
TEST_F(SaveJudge, EveryFileWithASavesNameIsJudgedOnceForEveryListAndTheLoad) {
    const std::vector<JudgedFile> cases = Cases();
    const std::string folder = Folder("SAVEDATA01");
    const std::string quick = Folder("QUICKSAVE");
    std::set<std::string> loadable;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "save20130301090507" + std::to_string(i) + ".sav";
        cases[i].make(folder + "/" + name);
        cases[i].make(quick + "/" + QuickSaveFileName(int32_t(i)));
        if (cases[i].cause.empty()) loadable.insert(name);
    }
    std::filesystem::create_directories(folder + "/save201303010905079.sav");  // a folder: no file

    // The folder lists and counts every file; the normal scanner yields the loadable ones.
    EXPECT_EQ(ListSaveFiles(folder).size(), cases.size());
    EXPECT_EQ(CountFolderSaves(folder).count, int32_t(cases.size()));
    std::set<std::string> found;
    AVGNormalSaveFileInfo scan(store, 0);
    while (scan.FindNext()) found.insert(scan.fileName);
    EXPECT_EQ(found, loadable);

    AVGQuickSaveFileInfo slots(store);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string path = folder + "\\save20130301090507" + std::to_string(i) + ".sav";
        EXPECT_EQ(JudgeSaveFile(path), cases[i].cause);
        // The quick slot holding the same file.
        ASSERT_TRUE(slots.FindNext());
        EXPECT_EQ(slots.valid, cases[i].cause.empty());
        EXPECT_EQ(slots.problem, cases[i].cause);
        // The load opens the file as the judge does and refuses it for the same cause.
        std::string cause;
        ref_ptr<QLibFileStream> file = OpenSaveFile(path, &cause);
        if (file) cause = game::SaveRecordProblem(player.Get(), file.Get());
        EXPECT_EQ(cause, cases[i].cause);
        EXPECT_EQ(game::SaveOpenProblem(path), file ? "" : cases[i].cause);
    }
    ASSERT_TRUE(slots.FindNext());
    EXPECT_FALSE(slots.valid);  // an empty slot has no problem
    EXPECT_EQ(slots.problem, "");
}

}  // namespace
