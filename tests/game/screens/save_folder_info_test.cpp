// Save folder names in "inf.dat" and the folder information line, over real save
// records, with a fixed clock and time zone.
#include "game/screens/save_folder_info.h"

#include <optional>

#include "../save_scan_fixture.h"
#include "common/system_log_capture.h"
#include "common/write_fault.h"
#include "platform/text_encoding.h"

namespace {
using namespace savescan;

class SaveFolderInfo : public SaveScanTest {
protected:
    std::string NameFile() const { return Folder("SAVEDATA01") + "/inf.dat"; }
    void WriteNameFile(IQCDBNode* tree) {
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
        ASSERT_GT(tree->Save(s.Get()), 0u);
        WriteFile(NameFile(), Bytes(s.Get()));
    }
    std::string StoredName() {
        FolderInfo info;
        info.nameFilePath = NameFile();
        return ReadFolderName(info) ? info.name : "<none>";
    }
};

game::FileStamp Local(int year, int month, int day, int hour, int minute, int second = 0) {
    platform::CalendarTime t;
    t.year = uint16_t(year), t.month = uint16_t(month), t.day = uint16_t(day);
    t.hour = uint16_t(hour), t.minute = uint16_t(minute), t.second = uint16_t(second);
    return game::FileStamp(platform::CalendarToFileTime(t));
}

TEST_F(SaveFolderInfo, MissingNameFileTakesTheDefaultOnDisk) {
    FolderInfo info = FolderInfoText(store, Folder("SAVEDATA01"), "フォルダ01", FolderKind::Normal);
    EXPECT_EQ(info.name, "フォルダ01");
    EXPECT_EQ(info.path, Folder("SAVEDATA01"));
    EXPECT_FALSE(info.changed);
    EXPECT_EQ(info.information, "[未使用]");
    EXPECT_EQ(StoredName(), "フォルダ01");
    // Written through a temporary file that is gone afterwards.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(Folder("SAVEDATA01"))) (void)e, ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(SaveFolderInfo, UnreadableNameFileIsNeverOverwritten) {
    for (const std::string& bytes : {std::string("YWDB broken"), std::string()}) {
        WriteFile(NameFile(), bytes);
        FolderInfo info = FolderInfoText(store, Folder("SAVEDATA01"), "フォルダ01", FolderKind::Normal);
        EXPECT_EQ(info.name, "フォルダ01");
        EXPECT_FALSE(info.changed);
        EXPECT_EQ(ReadFileBytes(NameFile()), bytes);
    }
    // A name stored as a number is no name either; the file stays.
    ref_ptr<IQCDBNode> tree = CreateCDBNode();
    tree->CreateLong("folder/name")->Set(3);
    WriteNameFile(tree.Get());
    const std::string before = ReadFileBytes(NameFile());
    { FolderInfo info = FolderInfoText(store, Folder("SAVEDATA01"), "フォルダ01", FolderKind::Normal); }
    EXPECT_EQ(ReadFileBytes(NameFile()), before);

    tree = CreateCDBNode();
    tree->CreateString("folder/name")->Set("旅の記録");
    WriteNameFile(tree.Get());
    EXPECT_EQ(FolderInfoText(store, Folder("SAVEDATA01"), "フォルダ01", FolderKind::Normal).name, "旅の記録");
}

TEST_F(SaveFolderInfo, ChangedNamesAreWrittenWhenDroppedOnlyForOrdinaryFolders) {
    {
        FolderInfo info = FolderInfoText(store, Folder("SAVEDATA01"), "フォルダ01", FolderKind::Normal);
        info.name = "新しい名前";
        info.changed = true;
    }
    EXPECT_EQ(StoredName(), "新しい名前");
    for (int32_t kind : {FolderKind::Auto, FolderKind::Quick}) {
        FolderInfo info = FolderInfoText(store, Folder("QUICKSAVE"), "クイックセーブ", kind);
        EXPECT_EQ(info.name, "クイックセーブ");
        info.changed = true;
    }
    EXPECT_FALSE(Exists(Folder("QUICKSAVE") + "/inf.dat"));
    EXPECT_FALSE(Exists(Folder("AUTOSAVE") + "/inf.dat"));
    // A write that cannot happen reports false and keeps the mark.
    FolderInfo lost;
    lost.nameFilePath = g_user + "NOFOLDER/inf.dat";
    lost.name = "x";
    EXPECT_FALSE(WriteDefaultName(lost, "y"));
    EXPECT_TRUE(lost.changed);
    lost.changed = false;
}

// A name file that cannot be written is noted once in system.log, in Japanese, with why
// (what its folder says, else the step of the write that failed, as a failed save says
// it) and the file named as the file system has it (the engine's backslashes become '/').
TEST_F(SaveFolderInfo, ANameFileThatCannotBeWrittenIsLoggedWithItsCauseAndPath) {
    struct Case {
        std::string what;
        std::string folder;  // the name file's folder, under the user's
        const qlibtest::FailedWrite* fault;
        std::string cause;
    };
    std::vector<Case> cases = {{"no folder", "NOFOLDER", nullptr, "セーブデータのフォルダがありません。"}};
    for (const qlibtest::FailedWrite& f : qlibtest::kFailedWrites) cases.push_back({f.what, "SAVEDATA01", &f, f.cause});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qlibtest::SystemLogCapture log;
        FolderInfo lost;
        lost.nameFilePath = g_user + c.folder + "\\inf.dat";
        lost.name = "x";
        {
            std::optional<qlibtest::WriteFault> fault;
            if (c.fault) fault.emplace(c.fault->step, c.fault->error);
            EXPECT_FALSE(WriteDefaultName(lost, "y"));
        }
        lost.changed = false;
        const std::string utf8 = log.Text();
        const std::string text = platform::Utf8ToCp932(utf8);
        const std::string line =
            "フォルダの名前を保存できません。" + c.cause + " " + g_user + c.folder + "/inf.dat\r\n";
        const size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << utf8;
        if (at != std::string::npos) {
            EXPECT_EQ(text.find("inf.dat", at + line.size()), std::string::npos) << "logged twice: " << utf8;
        }
        EXPECT_EQ(utf8.find('\\'), std::string::npos) << utf8;
    }
}

// A folder's row counts the entries its list shows: the saves, and the files with a
// save's name that cannot be loaded (its list shows them as such).
TEST_F(SaveFolderInfo, CountsTheListsEntriesAndTheNewest) {
    const std::string folder = Folder("SAVEDATA01");
    EXPECT_EQ(FolderInfoText(store, folder, "f", FolderKind::Normal).information, "[未使用]");
    WriteFile(folder + "/save201101010900000.sav", "unreadable");
    SetTime(folder + "/save201101010900000.sav", now - 3 * 3600);
    EXPECT_EQ(FolderInfoText(store, folder, "f", FolderKind::Normal).information, "[ 1個]最終使用: 3時間前");
    for (int i = 1; i <= 9; ++i)
        WriteSave(folder + "/save20110101090000" + std::to_string(i) + ".sav", "t", now - 90 * 60 - i * 60);
    FolderInfo ten = FolderInfoText(store, folder, "f", FolderKind::Normal);
    EXPECT_EQ(ten.count, 10);
    EXPECT_EQ(ten.information, "[10個]最終使用: 1時間前");
    for (int i = 0; i < 3; ++i) WriteSave(folder + "/save20110101090001" + std::to_string(i) + ".sav", "t", now - 30);
    EXPECT_EQ(FolderInfoText(store, folder, "f", FolderKind::Normal).information, "[13個]最終使用: 0分前");

    WriteSave(Folder("QUICKSAVE") + "/qsave02.sav", "q", now - 59 * 60);
    EXPECT_EQ(FolderInfoText(store, Folder("QUICKSAVE"), "クイックセーブ", FolderKind::Quick).information,
              "[ 1個]最終使用:59分前");
    WriteSave(Folder("AUTOSAVE") + "/a.sav", "a", now - 3 * 86400, "autosave");
    WriteSave(Folder("AUTOSAVE") + "/b.sav", "b", now, "abort");
    EXPECT_EQ(FolderInfoText(store, Folder("AUTOSAVE"), "オートセーブ", FolderKind::Auto).information,
              "[ 1個]最終使用: 3日前");
    // A quick save and an automatic save that cannot be loaded are entries of their lists.
    WriteFile(Folder("QUICKSAVE") + "/qsave05.sav", "0123456789");
    SetTime(Folder("QUICKSAVE") + "/qsave05.sav", now - 2 * 86400);
    EXPECT_EQ(FolderInfoText(store, Folder("QUICKSAVE"), "クイックセーブ", FolderKind::Quick).information,
              "[ 2個]最終使用:59分前");
    WriteFile(Folder("AUTOSAVE") + "/auto201101010900000.sav", "0123456789");
    SetTime(Folder("AUTOSAVE") + "/auto201101010900000.sav", now - 5 * 86400);
    EXPECT_EQ(FolderInfoText(store, Folder("AUTOSAVE"), "オートセーブ", FolderKind::Auto).information,
              "[ 2個]最終使用: 3日前");
    EXPECT_EQ(FolderInfoText(store, g_user + "SAVEDATA09", "f", FolderKind::Normal).information, "[未使用]");
}

TEST_F(SaveFolderInfo, LastUseTexts) {
    const game::FileStamp now = Local(2013, 3, 10, 1, 0);
    struct Case {
        game::FileStamp newest;
        const char* text;
    } cases[] = {
        {Local(2013, 3, 10, 0, 1), "最終使用:59分前"},
        {Local(2013, 3, 10, 0, 0), "最終使用: 1時間前"},
        {Local(2013, 3, 9, 1, 1), "最終使用:23時間前"},
        {Local(2013, 3, 9, 1, 0), "最終使用: 1日前"},
        // 26 hours, but two calendar days: 23:00 two days before.
        {Local(2013, 3, 8, 23, 0), "最終使用: 2日前"},
        {Local(2013, 3, 3, 1, 1), "最終使用: 7日前"},
        {Local(2013, 3, 3, 1, 0), "最終使用: 3月 3日"},
        {Local(2012, 12, 31, 1, 0), "最終使用:2012年12月"},
        {Local(2000, 1, 5, 1, 0), "最終使用:2000年 1月"},
        {Local(1999, 12, 5, 1, 0), "最終使用:1999年"},
        {Local(2013, 3, 10, 1, 3), "最終使用:3分後"},
        {Local(2013, 3, 10, 1, 0, 30), "最終使用:0分後"},
        {Local(2013, 3, 10, 2, 0), "最終使用:今日"},
        {Local(2013, 5, 1, 2, 0), "最終使用: 5月 1日"},
        {Local(2014, 5, 1, 2, 0), "最終使用:2014年 5月"},
        {Local(2100, 5, 1, 2, 0), "最終使用:2100年"},
    };
    for (const Case& c : cases) EXPECT_EQ(LastUseText(c.newest, now), c.text) << c.text;
    EXPECT_EQ(FolderInformationLine(0, now, now), "[未使用]");
    EXPECT_EQ(DefaultFolderName(0), "フォルダ01");
    EXPECT_EQ(DefaultFolderName(9), "フォルダ10");
}

}  // namespace
