// The entries of the save screen's lists over real folders and save records: folder
// entries (names, information, events, renaming), save entries (texts, states,
// thumbnails, renaming inside the record, deleting to the trash or for good) and the
// entry for a new save file.
#include "game/screens/save_items.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/another_user.h"
#include "common/bytes_read.h"
#include "common/memory_growth.h"
#include "common/system_log_capture.h"
#include "core/string_util.h"
#include "game/fake_services.h"
#include "game/game_services.h"
#include "game/save_scan.h"
#include "game/screens/save_actions.h"
#include "game/screens/save_folder_info.h"
#include "game/screens/save_list_menu.h"
#include "game/screens/save_screen.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/termination_watch.h"
#include "platform/text_encoding.h"
#include "platform/trash.h"
#include "save_widget_fixture.h"
#include "storage/cdb_access.h"
#include "storage/host_path.h"

namespace {
using namespace savewidget;

class SaveItems : public SaveWidgetTest {
protected:
    void SetUp() override {
        SaveWidgetTest::SetUp();
        dialogs.askName = [this](const std::string& current) {
            askedNames.push_back(current);
            return nextName.empty() ? current : nextName;
        };
        dialogs.askYesNo = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        dialogs.tellError = [this](const std::string& m) { errors.push_back(m); };
    }
    AvgUICallback Recorder() {
        return [this](const AvgUICallbackStatus& s) { events.push_back(s); };
    }
    std::string Event(size_t i) const {
        if (i >= events.size()) return "<none>";
        const AvgUICallbackStatus& e = events[i];
        std::string text = e.name;
        for (const std::string& s : e.strings) text += " '" + s + "'";
        for (int32_t v : e.values) text += " " + std::to_string(v);
        return text;
    }
    std::string Save(const char* name) const { return Folder("SAVEDATA01") + "/" + name; }

    SaveItemDialogs dialogs;
    std::vector<AvgUICallbackStatus> events;
    std::vector<std::string> askedNames, questions, errors;
    std::string nextName;
    bool answer = true;
};

TEST_F(SaveItems, FolderEntries) {
    WriteSave(Save("save201101010900000.sav"), "one", now - 90 * 60);
    struct Case {
        int32_t number;
        const char* name;
        const char* information;
        const char* state;
        bool rename;
    } cases[] = {
        {0, "フォルダ01", "[ 1個]最終使用: 1時間前", "normal", true},
        {-10, "クイックセーブ", "[未使用]", "system", false},
        {-11, "オートセーブ", "[未使用]", "system", false},
    };
    for (const Case& c : cases) {
        ref_ptr<AvgSaveFolderItem2> item = MakeRef<AvgSaveFolderItem2>(store, c.number, Recorder());
        item->RealizeNow();
        EXPECT_EQ(item->GetKind(), "folder");
        EXPECT_EQ(item->GetInfoText1(), c.name);
        EXPECT_EQ(item->GetInfoText2(), c.information);
        EXPECT_EQ(item->GetInfoText3(), "");
        EXPECT_EQ(item->GetState(), c.state);
        EXPECT_EQ(item->CanRename(), c.rename);
        EXPECT_FALSE(item->CanDelete());
        EXPECT_FALSE(item->Delete(dialogs));
        EXPECT_TRUE(item->CanOpen());
        ref_ptr<QLibSprite> preview;
        EXPECT_TRUE(item->CreatePreview(&preview));
        EXPECT_NE(preview.Get(), nullptr);
        // Built twice, each text shows once.
        item->RealizeNow();
        int texts = 0;
        for (QLibJob* child :
             {static_cast<QLibJob*>(item->GetNameSprite()), static_cast<QLibJob*>(item->GetInformationSprite())})
            texts += child && child->GetParent() == item.Get();
        EXPECT_EQ(texts, 2);
    }
    EXPECT_TRUE(savetest::Exists(Folder("SAVEDATA01") + "/inf.dat"));
    EXPECT_FALSE(savetest::Exists(Folder("QUICKSAVE") + "/inf.dat"));

    ref_ptr<AvgSaveFolderItem2> item = MakeRef<AvgSaveFolderItem2>(store, 4, Recorder());
    item->SetListIndex(7);
    item->OnPress(true);
    item->OnPress(false);
    item->OnDoubleClick();
    item->SetLock(true);
    item->Update();
    item->SetLock(false);
    item->Update();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(Event(0), "select 4");
    EXPECT_EQ(Event(1), "exec 4");
    EXPECT_EQ(Event(2), "exec 4");
    EXPECT_EQ(events[2].index, 7);
    // The folder is made when the entry is built; removed, it cannot be opened.
    EXPECT_FALSE(item->CanOpen());
    item->RealizeNow();
    EXPECT_TRUE(item->CanOpen());
    std::filesystem::remove_all(Folder("SAVEDATA05"));
    EXPECT_FALSE(item->CanOpen());
}

TEST_F(SaveItems, RenamingAFolder) {
    ref_ptr<AvgSaveFolderItem2> item = MakeRef<AvgSaveFolderItem2>(store, 0, Recorder());
    item->RealizeNow();
    EXPECT_FALSE(item->Rename(dialogs));  // unchanged
    EXPECT_EQ(askedNames, std::vector<std::string>{"フォルダ01"});
    nextName = "冒険の書";
    EXPECT_TRUE(item->Rename(dialogs));
    EXPECT_EQ(item->GetInfoText1(), "冒険の書");
    EXPECT_EQ(FolderInfoText(store, Folder("SAVEDATA01"), "x", FolderKind::Normal).name, "冒険の書");
    EXPECT_EQ(GetRenameText(), "冒険の書");

    ref_ptr<AvgSaveFolderItem2> quick = MakeRef<AvgSaveFolderItem2>(store, -10, Recorder());
    quick->RealizeNow();
    EXPECT_FALSE(quick->Rename(dialogs));
    EXPECT_FALSE(savetest::Exists(Folder("QUICKSAVE") + "/inf.dat"));

    // A name that cannot be stored is reported and not shown.
    std::filesystem::remove_all(Folder("SAVEDATA01"));
    nextName = "もう一つ";
    EXPECT_FALSE(item->Rename(dialogs));
    EXPECT_EQ(item->GetInfoText1(), "冒険の書");
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(SaveItems, SaveEntryTextsAndStates) {
    ref_ptr<IQCDBNode> extra = CreateCDBNode();
    extra->CreateString("page/text/text")->Set("その時のページ");
    extra->CreateLong("page/plane/cg/no")->Set(12);
    WriteSave(Save("save201101010900000.sav"), "この年", now - 3600, true, extra.Get());
    WriteSave(Save("save201001010900000.sav"), "前の年", kNewYear2011 - 86400 * 40);
    sctest::WriteFile(Save("save200901010900000.sav"), "damaged");

    ref_ptr<AvgSaveDataItem2> item =
        MakeRef<AvgSaveDataItem2>(store, 0, Save("save201101010900000.sav"), Recorder(), true);
    EXPECT_TRUE(item->IsValid());
    EXPECT_EQ(item->GetKind(), "data");
    EXPECT_EQ(item->GetState(), "normal");
    EXPECT_EQ(item->GetInfoText1(), "この年");
    EXPECT_EQ(item->GetInfoText2(), "02月10日08時00分");
    EXPECT_EQ(item->GetInfoText3(), "その時のページ");
    EXPECT_EQ(item->GetCgNumber(), 12);
    EXPECT_TRUE(item->CanOpen());
    EXPECT_TRUE(item->CanRename());
    EXPECT_TRUE(item->CanDelete());
    ref_ptr<QLibSprite> preview;
    EXPECT_TRUE(item->CreatePreview(&preview));
    item->RealizeNow();
    ASSERT_NE(item->GetThumbSprite(), nullptr);
    EXPECT_EQ(item->GetThumbSprite()->GetParent(), item.Get());
    EXPECT_EQ(item->GetThumbFrame()->GetParent(), item.Get());

    ref_ptr<AvgSaveDataItem2> old =
        MakeRef<AvgSaveDataItem2>(store, 1, Save("save201001010900000.sav"), Recorder(), true);
    EXPECT_EQ(old->GetInfoText2(), "2010年11月22日09時00分");
    EXPECT_FALSE(old->CreatePreview(&preview));  // no thumbnail

    // A damaged record is an entry that says it cannot be read, with its date and why,
    // and cannot be loaded, renamed or deleted; a save screen may write over it. The
    // player is told of it once.
    {
        utimbuf times{now - 7200, now - 7200};
        ASSERT_EQ(::utime(QLibHostPath(Save("save200901010900000.sav").c_str()).c_str(), &times), 0);
    }
    platform::MessageBoxCapture boxes;
    for (bool load : {true, false}) {
        ref_ptr<AvgSaveDataItem2> broken =
            MakeRef<AvgSaveDataItem2>(store, 2, Save("save200901010900000.sav"), Recorder(), load);
        broken->RealizeNow();
        EXPECT_FALSE(broken->IsValid());
        EXPECT_EQ(broken->GetInfoText1(), kUnreadableSaveTitle);
        EXPECT_EQ(broken->GetInfoText2(), "02月10日07時00分");
        EXPECT_EQ(broken->GetInfoText3(), "ファイルが壊れています。（ヘッダーが途中で切れています）");
        EXPECT_EQ(broken->CanOpen(), !load);
        EXPECT_FALSE(broken->CanRename());
        EXPECT_FALSE(broken->CanDelete());
        EXPECT_FALSE(broken->Rename(dialogs));
        EXPECT_FALSE(broken->Delete(dialogs));
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text.rfind("読み込めないセーブデータが1個あります。", 0), 0u) << boxes.Boxes()[0].text;
    EXPECT_TRUE(questions.empty());

    // Mouse press and decide key.
    item->SetListIndex(3);
    item->OnPress(true);
    item->OnPress(false);
    item->OnDoubleClick();
    item->Update();
    EXPECT_EQ(Event(0), "select '" + Save("save201101010900000.sav") + "' 0");
    EXPECT_EQ(Event(1), "exec '" + Save("save201101010900000.sav") + "' 'normal'");
    EXPECT_EQ(Event(2), Event(1));
    EXPECT_EQ(events[0].index, 3);

    // An empty quick slot of the load screen.
    ref_ptr<AvgSaveDataItem2> empty = MakeRef<AvgSaveDataItem2>(store, 4, Folder("QUICKSAVE") + "\\qsave03.sav", true);
    empty->RealizeNow();
    EXPECT_EQ(empty->GetState(), "disable");
    EXPECT_FALSE(empty->IsEnabled());
    EXPECT_FALSE(empty->CanOpen());
    EXPECT_EQ(empty->GetTargetPath(), "");
    empty->OnPress(true);
    EXPECT_EQ(events.size(), 3u);
}

// The list reads the records on its workers: it must take exactly the files the scanner
// takes, and show a record whose header is sound but whose information is not as an
// entry that cannot be loaded.
// The list shows every file with a save's name: the saves the scanner takes, and the
// files it refuses as saves that cannot be loaded.
TEST_F(SaveItems, DataListTakesEveryFileWithASavesName) {
    WriteSave(Save("save201101010900000.sav"), "good", now - 60, true);
    WriteSave(Save("save201101010900010.sav"), "cut", now - 50);
    std::filesystem::resize_file(QLibHostPath(Save("save201101010900010.sav").c_str()), 630);
    sctest::WriteFile(Save("save201101010900020.sav"), "damaged");
    system->CreateString("app/name")->Set("Another game");
    WriteSave(Save("save201101010900030.sav"), "foreign", now - 40);
    system->CreateString("app/name")->Set("TestApp");
    sctest::WriteFile(Save("notes.txt"), "not a save");
    // Enough records that every worker takes some.
    for (int i = 0; i < 40; ++i)
        WriteSave(Save(("save2011010110" + std::to_string(10 + i) + "000.sav").c_str()), "many", now - 30);

    std::vector<std::string> scanned;
    AVGNormalSaveFileInfo scan(store, SaveFolder::First);
    while (scan.FindNext()) scanned.push_back(scan.path);
    std::sort(scanned.begin(), scanned.end());
    ASSERT_EQ(scanned.size(), 41u);  // the loadable saves

    platform::MessageBoxCapture boxes;
    gametest::SystemLogCapture log;
    ref_ptr<AvgSaveDataListMenu> list(new AvgSaveDataListMenu(store, SaveFolder::First, 1, SaveSortOrder::PathUp));
    list->Setup();
    // The cut record, the damaged file and the other game's save are listed as saves that
    // cannot be loaded, counted once; the log names each with why.
    const std::vector<platform::MessageBoxCapture::Box> shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("読み込めないセーブデータが3個あります"), std::string::npos) << shown[0].text;
    const std::string logged = platform::Utf8ToCp932(log.Text());
    for (const char* line :
         {"ファイルが壊れています。（セーブ情報） ", "ファイルが壊れています。（ヘッダーが途中で切れています） ",
          "このゲームのセーブデータではありません。 "})
        EXPECT_NE(logged.find(line), std::string::npos) << logged;
    EXPECT_NE(logged.find("/SAVEDATA01/save201101010900010.sav"), std::string::npos) << logged;
    std::vector<std::string> listed;
    for (int32_t i = 0; i < list->GetItemCount(); ++i) listed.push_back(list->GetSaveItem(i)->GetTargetPath());
    for (const char* name : {"save201101010900010.sav", "save201101010900020.sav", "save201101010900030.sav"})
        scanned.push_back(Folder("SAVEDATA01") + "\\" + name);
    std::sort(scanned.begin(), scanned.end());
    EXPECT_EQ(listed, scanned);

    auto* good = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(0));
    auto* cut = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(1));
    EXPECT_TRUE(good->IsValid());
    EXPECT_EQ(good->GetTitle(), "good");
    EXPECT_EQ(good->GetInfoText2(), "02月10日08時59分");
    ref_ptr<QLibSprite> preview;
    EXPECT_TRUE(good->CreatePreview(&preview));  // the thumbnail is found where the header says
    EXPECT_FALSE(cut->IsValid());
    EXPECT_FALSE(cut->CanOpen());
    EXPECT_EQ(cut->GetInfoText1(), kUnreadableSaveTitle);  // it says so, where a title would be
    // An entry read by the list shows what an entry that reads its own file shows.
    ref_ptr<AvgSaveDataItem2> alone = MakeRef<AvgSaveDataItem2>(store, 0, good->GetPath(), Recorder(), true);
    EXPECT_EQ(alone->GetInfoText1(), good->GetInfoText1());
    EXPECT_EQ(alone->GetInfoText2(), good->GetInfoText2());
    EXPECT_EQ(alone->GetCgNumber(), good->GetCgNumber());
}

// The list reads headers on its workers with the game's name read beforehand; the
// scanner asks the scenario player. Both take and refuse the same files.
TEST_F(SaveItems, ListAndPlayerJudgeHeadersAlike) {
    const std::string good = Save("save201101010900000.sav");
    WriteSave(good, "good", now);
    const std::string record = savetest::ReadFileBytes(good);
    ASSERT_GT(record.size(), size_t(saverecord::kHeaderSize));
    // The record with a header word replaced, its checksum mended or not.
    auto withWord = [&](uint32_t offset, uint32_t value, bool mendChecksum) {
        saverecord::SaveRecordHeader h;
        std::memcpy(h.bytes, record.data(), saverecord::kHeaderSize);
        h.SetU32(offset, value);
        if (mendChecksum) h.SetU32(saverecord::kChecksumOffset, saverecord::HeaderChecksum(h.bytes));
        return std::string(reinterpret_cast<const char*>(h.bytes), saverecord::kHeaderSize) +
               record.substr(saverecord::kHeaderSize);
    };
    auto flipped = [&](size_t at) {
        std::string bad = record;
        bad[at] = char(bad[at] ^ 0x20);
        return bad;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* problem;  // empty: a loadable save
    };
    const Case cases[] = {
        {"sound", record, ""},
        {"empty", "", "ファイルが壊れています。（ヘッダーが途中で切れています）"},
        {"one byte short of a header", record.substr(0, saverecord::kHeaderSize - 1),
         "ファイルが壊れています。（ヘッダーが途中で切れています）"},
        {"a header alone", record.substr(0, saverecord::kHeaderSize), "ファイルが壊れています。（セーブ情報）"},
        {"first magic byte", flipped(0), "セーブデータではありません。"},
        {"last magic byte", flipped(saverecord::kMagicSize - 1), "セーブデータではありません。"},
        {"name byte", flipped(saverecord::kAppNameOffset), "ファイルが壊れています。（ヘッダー）"},
        {"another game's name, checksum mended", withWord(saverecord::kAppNameOffset, 0x52454854u, true),
         "このゲームのセーブデータではありません。"},
        {"kind byte", flipped(saverecord::kKindOffset + 1), "ファイルが壊れています。（ヘッダー）"},
        {"checksum", withWord(saverecord::kChecksumOffset, 0x12345678u, false), "ファイルが壊れています。（ヘッダー）"},
        {"information size past the end", withWord(saverecord::kInfoSizeOffset, 0x7FFFFFFFu, false),
         "セーブ情報が大きすぎます。（2147483647バイト、上限1048576バイト）"},
    };
    const std::string appName = SaveRecordAppName();
    ASSERT_EQ(appName, "TestApp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Save("save201101010900009.sav");
        sctest::WriteFile(path, c.bytes);
        EXPECT_EQ(AVGSaveFileInfo::CheckFile(path), *c.problem == '\0');
        // Every file is listed: loadable, or with why not.
        const SaveRecordSummary summary = ReadSaveSummary(path, appName, SaveThumbnailLimit());
        EXPECT_TRUE(summary.isSave);
        EXPECT_EQ(summary.readable, *c.problem == '\0');
        EXPECT_EQ(summary.problem, c.problem);
    }
    const std::string missing = Save("save201101010900008.sav");
    EXPECT_FALSE(AVGSaveFileInfo::CheckFile(missing));
    EXPECT_FALSE(ReadSaveSummary(missing, appName, SaveThumbnailLimit()).isSave);
    // A name longer than the header's field is compared over the field's length.
    system->CreateString("app/name")->Set(std::string(300, 'N').c_str());
    const std::string longName = Save("save201101010900007.sav");
    WriteSave(longName, "long", now);
    EXPECT_TRUE(AVGSaveFileInfo::CheckFile(longName));
    EXPECT_TRUE(ReadSaveSummary(longName, SaveRecordAppName(), SaveThumbnailLimit()).readable);
    EXPECT_FALSE(ReadSaveSummary(longName, std::string(255, 'N'), SaveThumbnailLimit()).readable);
    EXPECT_FALSE(ReadSaveSummary(good, SaveRecordAppName(), SaveThumbnailLimit()).readable);
}

// A record whose information tree is damaged (its size still fits, the game state after
// it is whole) is a save without a title: its entry loads, renames and deletes like any
// other, in a folder and in a quick-save slot, and no box counts it as unreadable. The
// system log names the file and what is damaged; the tree reader's own message, which
// names no file, is not shown.
TEST_F(SaveItems, ASaveWhoseInformationIsDamagedStaysUsable) {
    const std::string path = Save("save201101010900000.sav");
    const std::string slot = Folder("QUICKSAVE") + "/qsave01.sav";
    auto writeDamaged = [&](const std::string& where) {
        WriteSave(where, "one", now, true);
        std::string bytes = savetest::ReadFileBytes(where);
        // The type word of the information tree's second record (header 16, records of 24).
        const size_t type = saverecord::kHeaderSize + 16 + 24 + 12;
        ASSERT_GT(bytes.size(), type);
        bytes[type] = char(bytes[type] ^ 0x40);
        sctest::WriteFile(where, bytes);
        utimbuf times{now, now};
        ASSERT_EQ(::utime(where.c_str(), &times), 0);
    };
    writeDamaged(path);
    writeDamaged(slot);
    platform::MessageBoxCapture boxes;
    gametest::SystemLogCapture log;
    for (int32_t folder : {int32_t(SaveFolder::First), int32_t(SaveFolder::Quick)}) {
        SCOPED_TRACE(folder);
        ref_ptr<AvgSaveDataListMenu> list(
            new AvgSaveDataListMenu(store, folder, game::SaveLoadMode::Load, SaveSortOrder::PathUp));
        list->Setup();
        ASSERT_GE(list->GetItemCount(), 1);
        auto* item = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(0));
        EXPECT_EQ(item->GetState(), SaveItemState::Normal);
        EXPECT_TRUE(item->IsValid());
        EXPECT_TRUE(item->CanOpen());
        EXPECT_TRUE(item->CanRename());
        EXPECT_TRUE(item->CanDelete());
        EXPECT_EQ(item->GetInfoText1(), "");
        EXPECT_EQ(item->GetInfoText2(), "02月10日09時00分");
        EXPECT_EQ(item->GetInfoText3(), "");
        ref_ptr<QLibSprite> preview;
        EXPECT_TRUE(item->CreatePreview(&preview));  // the thumbnail after it is found
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    const std::string logged = platform::Utf8ToCp932(log.Text());
    EXPECT_NE(logged.find("セーブ情報が壊れています。"), std::string::npos) << logged;
    EXPECT_NE(logged.find("/SAVEDATA01/save201101010900000.sav"), std::string::npos) << logged;
    EXPECT_NE(logged.find("/QUICKSAVE/qsave01.sav"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("ファイルが壊れています"), std::string::npos) << logged;

    // It loads; a new name gives it a whole information tree; it can be deleted.
    ref_ptr<QLibFileStream> in = MakeRef<QLibFileStream>(path.c_str(), "rb");
    EXPECT_EQ(player->LoadGame(in.Get()), QLIB_S_OK);
    in.Reset();
    ref_ptr<AvgSaveDataItem2> item = MakeRef<AvgSaveDataItem2>(store, 0, path, Recorder(), true);
    nextName = "直した題";
    EXPECT_TRUE(item->Rename(dialogs));
    EXPECT_EQ(MakeRef<AvgSaveDataItem2>(store, 0, path, Recorder(), true)->GetTitle(), "直した題");
    in = MakeRef<QLibFileStream>(path.c_str(), "rb");
    EXPECT_EQ(player->LoadGame(in.Get()), QLIB_S_OK);
    in.Reset();
    ref_ptr<AvgSaveDataItem2> quick = MakeRef<AvgSaveDataItem2>(store, 0, slot, Recorder(), true);
    answer = true;
    EXPECT_TRUE(quick->Delete(dialogs));
    EXPECT_FALSE(savetest::Exists(slot));
    // Untitled: named by its date, as the list shows it.
    EXPECT_EQ(questions, std::vector<std::string>{"セーブデータ「02月10日09時00分」を\n削除してよろしいでしょうか。"});
    EXPECT_TRUE(errors.empty());

    // An information part that runs past the end leaves the record broken: that entry
    // stays empty and is counted.
    WriteSave(path, "cut", now);
    std::filesystem::resize_file(QLibHostPath(path.c_str()), saverecord::kHeaderSize + 20);
    ref_ptr<AvgSaveDataItem2> cut = MakeRef<AvgSaveDataItem2>(store, 0, path, Recorder(), true);
    EXPECT_FALSE(cut->CanOpen());
    EXPECT_FALSE(cut->GetProblem().empty());
}

// The information panel shows the saved page's text as the text window showed it: the
// names the game used put in, ruby as its base, emphasis as its characters, escapes as
// what they stand for; the record keeps the text as it was written.
TEST_F(SaveItems, ThePanelShowsThePageTextAsTheTextWindowShowedIt) {
    struct Case {
        const char* what;
        const char* text;
        bool names;  // the game used the names はると and 佐藤 in place of 湊 and 水瀬
        const char* shown;
    };
    const Case cases[] = {
        {"a name wording, names in use", "「おい＜湊＠名＞、傘も差さずに…」", true, "「おいはると、傘も差さずに…」"},
        {"a name wording, the default names", "「おい＜湊＠名＞、傘も差さずに…」", false, "「おい湊、傘も差さずに…」"},
        {"a default name in the text", "湊と水瀬湊", true, "はるとと佐藤はると"},
        {"ruby over a kanji run", "昇降口＜しょうこうぐち＞で待つ", false, "昇降口で待つ"},
        {"ruby over a chosen base", "＜佐々木＝ささき＞さん", false, "佐々木さん"},
        {"emphasis", "≪本当≫に", false, "本当に"},
        {"escapes", "一行目\\n二行目\\＜", false, "一行目\n二行目＜"},
        {"plain text", "ただの文", true, "ただの文"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ref_ptr<IQCDBNode> extra = CreateCDBNode();
        extra->CreateString("page/text/text")->Set(c.text);
        if (c.names) {
            extra->CreateLong("namemod/enable")->Set(1);
            extra->CreateString("namemod/default/first")->Set("湊");
            extra->CreateString("namemod/default/last")->Set("水瀬");
            extra->CreateString("namemod/current/first")->Set("はると");
            extra->CreateString("namemod/current/last")->Set("佐藤");
        }
        const std::string path = Save("save201101010900000.sav");
        WriteSave(path, "題", now, false, extra.Get());
        ref_ptr<AvgSaveDataItem2> item = MakeRef<AvgSaveDataItem2>(store, 0, path, Recorder(), true);
        EXPECT_EQ(item->GetInfoText3(), c.shown);
        EXPECT_EQ(ReadCDBText(item->GetInfoTree().Get(), "page/text/text"), c.text);
        EXPECT_EQ(GetCDBLong(item->GetInfoTree().Get(), "namemod/enable") != nullptr, c.names);  // nothing added
    }
}

// Quick saves the user may not read are told: a slot file they may not read is an entry
// of the load screen counted with the saves that could not be read (not an empty slot),
// and a QUICKSAVE folder they may not read is named when the load screen lists its
// folders. Root reads everything: the lists are made in a child that becomes another user.
TEST_F(SaveItems, QuickSavesTheUserMayNotReadAreTold) {
    const std::string slot = Folder("QUICKSAVE") + "/qsave02.sav";
    WriteSave(slot, "two", now);
    ASSERT_EQ(::chmod(QLibHostPath(slot.c_str()).c_str(), 0), 0);
    qlibtest::LetOthersReach(std::filesystem::path(QLibHostPath(g_user.c_str())).parent_path());
    platform::MessageBoxCapture boxes;
    const int page = qlibtest::AsAnotherUser([&] {
        ref_ptr<AvgSaveDataListMenu> list(
            new AvgSaveDataListMenu(store, SaveFolder::Quick, game::SaveLoadMode::Load, SaveSortOrder::PathUp));
        list->Setup();
        AvgSaveDataItem2* entry = nullptr;
        for (int32_t i = 0; i < list->GetItemCount(); ++i) {
            auto* item = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(i));
            if (QLibHostPath(item->GetPath().c_str()) == QLibHostPath(slot.c_str())) entry = item;
        }
        if (!entry || entry->GetState() != SaveItemState::Normal || entry->CanOpen()) return 11;
        const std::vector<platform::MessageBoxCapture::Box> shown = boxes.Boxes();
        if (shown.size() != 1 || shown[0].text.find("読み込めないセーブデータが1個あります") == std::string::npos)
            return 12;
        return 0;
    });
    // 10 no other user, 11 the slot shown as empty or usable, 12 not counted in one box.
    EXPECT_EQ(page, 0);

    const std::string folder = QLibHostPath(Folder("QUICKSAVE").c_str());
    ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
    const int folders = qlibtest::AsAnotherUser([&] {
        ref_ptr<AvgSaveFolderListMenu> list(new AvgSaveFolderListMenu(store, game::SaveLoadMode::Load));
        list->Setup();
        const std::vector<platform::MessageBoxCapture::Box> shown = boxes.Boxes();
        if (shown.size() != 1) return 13;
        if (shown[0].text.find("クイックセーブのフォルダを読む権限がありません。") == std::string::npos) return 14;
        if (shown[0].text.find("/QUICKSAVE") == std::string::npos) return 15;
        return 0;
    });
    ::chmod(folder.c_str(), 0755);
    // 13 not one box, 14 not told as a folder the user may not read, 15 the folder not named.
    EXPECT_EQ(folders, 0);
}

// A folder's information line shows whole, on one line, in its row and in the panel, at
// the widest count (30,000 saves) and with the widest date (a year and a month of an
// earlier year): the line as it stands where it fits, else the date in figures, else that
// date without its word. The places are the demo's, in the test font's larger letters
// (10 and 20 pixels for half and full width, where the demo's font has 8 and 16).
TEST_F(SaveItems, AFolderLineShowsWholeAtTheWidestCountAndDate) {
    constexpr int32_t kWidest = 30000;
    auto row = [](int32_t width) {
        PartsPicture p(2 * 300, 88);
        p.Layer("%inf", RECT{14, 10, 14 + width, 44}).Layer("%inf", RECT{14, 50, 14 + width, 78});
        return Looks(300, 88, p);
    };
    AddPicture(savelist::kLayoutPicture, PartsPicture(800, 600)
                                             .Layer("%list", RECT{20, 100, 520, 560})
                                             .Layer("%inf_text", RECT{500, 286, 500 + 295, 312})
                                             .Layer("%inf_text", RECT{500, 316, 500 + 295, 342})
                                             .Layer("%inf_text", RECT{500, 344, 500 + 295, 440})
                                             .Build());
    // 2025-12-01 12:00 JST; the screen is looked at on 2026-01-10.
    const time_t newest = 1764558000;
    now = newest + 86400 * 40;
    const std::string first = Save("save202512011200000.sav");
    WriteSave(first, "one", newest);
    const struct {
        int32_t count;
        int32_t rowWidth;
        const char* row;
        const char* panel;
    } cases[] = {
        {1, 265, "[ 1個]最終使用:2025年12月", "[ 1個]最終使用:2025年12月"},
        {kWidest, 265, "[30000個]最終使用:2025/12", "[30000個]最終使用:2025年12月"},
        {kWidest, 200, "[30000個]2025/12", "[30000個]最終使用:2025年12月"},
    };
    int32_t made = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " saves, a row " + std::to_string(c.rowWidth) + " wide");
        // The other saves are more names of the first one's file.
        for (; made < c.count; ++made) {
            const std::string name = QLibFormatString("save2025%010d0.sav", int(made));
            ASSERT_EQ(::link(QLibHostPath(first.c_str()).c_str(), QLibHostPath(Save(name.c_str()).c_str()).c_str()), 0);
        }
        AddSave2("btn_folder.png", row(c.rowWidth));
        ref_ptr<AvgSaveFolderListMenu> list(new AvgSaveFolderListMenu(store, game::SaveLoadMode::Load));
        list->Setup();
        int32_t index = -1;
        for (int32_t i = 0; i < list->GetItemCount(); ++i)
            if (list->GetSaveItem(i) && list->GetSaveItem(i)->GetItemNumber() == 0) index = i;
        ASSERT_GE(index, 0);
        auto* item = static_cast<AvgSaveFolderItem2*>(list->GetSaveItem(index));
        item->RealizeNow();
        list->ShowItemInfo(index);
        const struct {
            const char* where;
            QLibTextSprite* text;
            const char* shown;
        } places[] = {{"row", item->GetInformationSprite(), c.row}, {"panel", list->GetInfoText(1), c.panel}};
        for (const auto& place : places) {
            SCOPED_TRACE(place.where);
            ASSERT_NE(place.text, nullptr);
            std::string shown;
            for (const TextCharEntry& e : place.text->GetEntries())
                if (e.IsBody())
                    shown += e.code >= 0x100 ? std::string{char(e.code >> 8), char(e.code & 0xFF)}
                                             : std::string(1, char(e.code));
            ASSERT_EQ(place.text->Layout(), QLIB_S_OK);
            int32_t width = 0, height = 0;
            place.text->GetSize(&width, &height);
            EXPECT_EQ(shown, place.shown) << width << " x " << height << ", " << place.text->GetLaidOutWidth();
            EXPECT_EQ(place.text->GetLines().size(), 1u);
            EXPECT_FALSE(place.text->IsOverflow());
            EXPECT_EQ(place.text->GetFittingChars(), place.text->GetAllChars());
            EXPECT_LE(place.text->GetLaidOutWidth(), width);
        }
    }
}

// A save folder the user may not read is not shown as an empty one: its row on the folder
// page says it cannot be read (on the load screen and on the save screen), and opening it
// says why in one box naming the folder, for each kind of folder. Root reads everything:
// the lists are made in a child that becomes another user.
TEST_F(SaveItems, ASaveFolderTheUserMayNotReadIsToldNotShownEmpty) {
    WriteSave(Save("save201101010900000.sav"), "one", now);
    WriteSave(Folder("QUICKSAVE") + "/qsave01.sav", "quick", now);
    qlibtest::LetOthersReach(std::filesystem::path(QLibHostPath(g_user.c_str())).parent_path());
    const struct {
        const char* folder;
        int32_t number;
        int32_t mode;
        const char* told;
    } cases[] = {
        {"SAVEDATA01", 0, game::SaveLoadMode::Load,
         "このフォルダのセーブデータを読み込めません。フォルダを読む権限がありません。"},
        {"SAVEDATA01", 0, game::SaveLoadMode::Save,
         "このフォルダのセーブデータを読み込めません。フォルダを読む権限がありません。"},
        {"AUTOSAVE", SaveFolder::Auto, game::SaveLoadMode::Load,
         "このフォルダのセーブデータを読み込めません。フォルダを読む権限がありません。"},
        {"QUICKSAVE", SaveFolder::Quick, game::SaveLoadMode::Load, "クイックセーブのフォルダを読む権限がありません。"},
    };
    platform::MessageBoxCapture boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.mode == game::SaveLoadMode::Load ? " load" : " save"));
        const std::string folder = QLibHostPath(Folder(c.folder).c_str());
        ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(120);  // a child that hangs ends, and fails the test
            if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
                _exit(10);
            ref_ptr<AvgSaveFolderItem2> row = MakeRef<AvgSaveFolderItem2>(store, c.number, Recorder());
            row->RealizeNow();
            if (row->GetInfoText2() != kFolderNotReadableLine) _exit(11);
            if (!row->CanOpen()) _exit(12);  // opening it tells why
            const size_t before = boxes.Boxes().size();
            ref_ptr<AvgSaveDataListMenu> list(new AvgSaveDataListMenu(store, c.number, c.mode, SaveSortOrder::PathUp));
            list->Setup();
            const std::vector<platform::MessageBoxCapture::Box> shown = boxes.Boxes();
            if (shown.size() != before + 1) _exit(13);
            if (shown.back().text != std::string(c.told) + "\n" + folder) _exit(14);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ::chmod(folder.c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status));
        // 10 no other user, 11 the row not saying it cannot be read, 12 the row not opening,
        // 13 not one box on opening, 14 not why or not the folder.
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// Once the program is asked to end, a save list reads no more saves (a folder of
// thousands takes seconds, and the list is not shown again): neither the headers of a
// list being made nor the titles a sort by title reads; nor is the list put in another
// order, as the save screen does after a save. In a child of its own: the request stays
// requested for the rest of the process.
TEST_F(SaveItems, ATerminationRequestStopsTheReadOfAListAndOfItsTitles) {
    constexpr int32_t kSaves = 60;  // more than the list shows: the titles of the rest wait
    for (int32_t i = 0; i < kSaves; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "save201101010900%03d.sav", int(i));
        WriteSave(Save(name), "title", now);
    }
    const auto waiting = [](AvgSaveDataListMenu* list) {
        int32_t n = 0;
        for (int32_t i = 0; i < list->GetItemCount(); ++i)
            if (auto* item = dynamic_cast<AvgSaveDataItem2*>(list->GetSaveItem(i)); item && item->NeedsInfo()) ++n;
        return n;
    };
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(120);
        ref_ptr<AvgSaveDataListMenu> before(
            new AvgSaveDataListMenu(store, 0, game::SaveLoadMode::Load, SaveSortOrder::PathUp));
        before->Setup();
        const int32_t titlesToRead = waiting(before.Get());
        if (before->GetItemCount() != kSaves || titlesToRead == 0) _exit(10);
        // The watch's limits lie far beyond the child's end.
        platform::TerminationWatch watch({}, 600000, 600000);
        ::raise(SIGTERM);
        if (!platform::TerminationWatch::Requested()) _exit(11);
        before->SetSortOrder(SaveSortOrder::TitleUp);
        if (waiting(before.Get()) != titlesToRead) _exit(12);
        const auto order = [](AvgSaveDataListMenu* list) {
            std::vector<std::string> paths;
            for (int32_t i = 0; i < list->GetItemCount(); ++i)
                if (AvgSaveMenuItem2* item = list->GetSaveItem(i)) paths.push_back(item->GetTargetPath());
            return paths;
        };
        const std::vector<std::string> ordered = order(before.Get());
        ApplySortType(before.Get(), "d", false);  // by name, from the last
        if (order(before.Get()) != ordered) _exit(14);
        ref_ptr<AvgSaveDataListMenu> after(
            new AvgSaveDataListMenu(store, 0, game::SaveLoadMode::Load, SaveSortOrder::PathUp));
        after->Setup();
        _exit(after->GetItemCount() == 0 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // 10 the list before the request lacks saves, 11 no request noted, 12 titles read after
    // the request, 13 headers read after it, 14 the list put in another order after it.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A folder of damaged saves asks for one click a visit, not one a save: the box counts
// them and points at the log, where each file stands with its cause. A sound save in
// the same folder adds nothing.
// A folder's unreadable saves are told in one box, once a run: opened again, the folder
// tells only of the ones that are new.
TEST_F(SaveItems, AFolderOfUnreadableSavesIsToldInOneBoxOnceARun) {
    WriteSave(Save("save201101010900000.sav"), "sound", now);
    constexpr int kDamaged = 5;
    for (int i = 1; i <= kDamaged; ++i) {
        const std::string path = Save(("save20110101090000" + std::to_string(i) + ".sav").c_str());
        WriteSave(path, "damaged", now);
        std::filesystem::resize_file(QLibHostPath(path.c_str()), 630);  // a header and a cut information part
    }
    platform::MessageBoxCapture boxes;
    gametest::SystemLogCapture log;
    // The first visit tells of the five; the next ones of what is new, and their entries
    // keep saying it.
    const int32_t expected[] = {5, 0, 1};
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(visit);
        if (visit == 2) sctest::WriteFile(Save("save201101010900009.sav"), "0123456789");
        const size_t before = boxes.Boxes().size();
        ref_ptr<AvgSaveDataListMenu> list(new AvgSaveDataListMenu(store, SaveFolder::First, 1, SaveSortOrder::PathUp));
        list->Setup();
        int32_t unreadable = 0;
        for (int32_t i = 0; i < list->GetItemCount(); ++i)
            if (list->GetSaveItem(i)->GetInfoText1() == kUnreadableSaveTitle) ++unreadable;
        EXPECT_EQ(unreadable, visit == 2 ? kDamaged + 1 : kDamaged);
        const std::vector<platform::MessageBoxCapture::Box> shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), before + (expected[visit] ? 1 : 0));
        if (!expected[visit]) continue;
        const std::string& text = shown.back().text;
        EXPECT_NE(text.find(QLibFormatString("読み込めないセーブデータが%d個あります", expected[visit])),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(platform::Utf8ToCp932(QLibSystemLog().GetPath())), std::string::npos) << text;
    }
    const std::string logged = platform::Utf8ToCp932(log.Text());
    for (int i = 1; i <= kDamaged; ++i) {
        const std::string line = "ファイルが壊れています。（セーブ情報） " +
                                 game::ShownPath(Save(("save20110101090000" + std::to_string(i) + ".sav").c_str()));
        const size_t at = logged.find(line);
        EXPECT_NE(at, std::string::npos) << logged;
        EXPECT_EQ(logged.find(line, at + 1), std::string::npos) << logged;  // once a run
    }
    EXPECT_EQ(logged.find("save201101010900000.sav"), std::string::npos) << logged;
    // What was told belongs to the run that told it: the next run (its own store, as a new
    // game's services give) tells the six again.
    SaveStore nextRun = store;
    nextRun.toldUnreadable = std::make_shared<std::set<std::string>>();
    const size_t before = boxes.Boxes().size();
    ref_ptr<AvgSaveDataListMenu> again(new AvgSaveDataListMenu(nextRun, SaveFolder::First, 1, SaveSortOrder::PathUp));
    again->Setup();
    ASSERT_EQ(boxes.Boxes().size(), before + 1);
    EXPECT_NE(boxes.Boxes().back().text.find("読み込めないセーブデータが6個あります"), std::string::npos)
        << boxes.Boxes().back().text;
}

// Quick saves whose thumbnails declare 250 MB, in sparse files that hold them (a few KB
// on disk): opening the quick-save folder on the load screen, building its entries and
// their previews, and loading one read none of those bytes and take none of that memory.
// The saves stay usable, without a picture, and the log notes each once.
TEST_F(SaveItems, ThumbnailsLargerThanTheGamesAreNeverRead) {
    constexpr uint32_t kDeclared = 250u << 20;
    WriteSave(Folder("QUICKSAVE") + "/qsave01.sav", "q", now, true);
    const std::string record = savetest::ReadFileBytes(Folder("QUICKSAVE") + "/qsave01.sav");
    saverecord::SaveRecordHeader header;
    std::memcpy(header.bytes, record.data(), saverecord::kHeaderSize);
    const size_t thumbnailAt = saverecord::kHeaderSize + header.InfoSize();
    ASSERT_EQ(record.substr(thumbnailAt, 9), std::string("\x05\0\0\0THUMB", 9));
    for (int slot = 0; slot < kQuickSaveSlotCount; ++slot) {
        const std::string path = QLibHostPath((Folder("QUICKSAVE") + "/" + QuickSaveFileName(slot)).c_str());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const uint8_t length[4] = {uint8_t(kDeclared), uint8_t(kDeclared >> 8), uint8_t(kDeclared >> 16),
                                   uint8_t(kDeclared >> 24)};
        out.write(record.data(), std::streamsize(thumbnailAt));
        out.write(reinterpret_cast<const char*>(length), 4);
        out.seekp(std::streamoff(thumbnailAt + 4 + kDeclared));
        out.write(record.data() + thumbnailAt + 9, std::streamsize(record.size() - thumbnailAt - 9));
        ASSERT_TRUE(out.good()) << path;
    }
    const auto bytesRead = qlibtest::BytesReadSoFar;
    const auto openAndLoad = [&] {
        ref_ptr<AvgSaveDataListMenu> list(
            new AvgSaveDataListMenu(store, SaveFolder::Quick, game::SaveLoadMode::Load, SaveSortOrder::PathUp));
        list->Setup();
        for (int32_t i = 0; i < list->GetItemCount(); ++i) {
            auto* item = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(i));
            item->RealizeNow();
            ref_ptr<QLibSprite> preview;
            item->CreatePreview(&preview);
        }
        ref_ptr<QLibFileStream> in = MakeRef<QLibFileStream>((Folder("QUICKSAVE") + "/qsave03.sav").c_str(), "rb");
        return player->LoadGame(in.Get());
    };
    const qlibtest::MemoryGrowth growth = qlibtest::MeasureMemoryGrowth([&] {
        const uint64_t before = bytesRead();
        const HRESULT loaded = openAndLoad();
        const uint64_t read = bytesRead() - before;
        std::fprintf(stderr, "read %llu bytes, load result %d\n", static_cast<unsigned long long>(read), int(loaded));
        return before > 0 && read < (uint64_t(8) << 20) && loaded == QLIB_S_OK;
    });
    ASSERT_TRUE(growth.measured) << growth.failure;
    EXPECT_TRUE(growth.result) << "the thumbnails were read (see the figures above)";
    EXPECT_LT(growth.addressKiB, 48 * 1024);

    platform::MessageBoxCapture boxes;
    gametest::SystemLogCapture log;
    ref_ptr<AvgSaveDataListMenu> list(
        new AvgSaveDataListMenu(store, SaveFolder::Quick, game::SaveLoadMode::Load, SaveSortOrder::PathUp));
    list->Setup();
    ASSERT_EQ(list->GetItemCount(), kQuickSaveSlotCount);
    for (int32_t i = 0; i < list->GetItemCount(); ++i) {
        auto* item = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(i));
        EXPECT_TRUE(item->CanOpen());
        EXPECT_EQ(item->GetTitle(), "q");
        ref_ptr<QLibSprite> preview;
        EXPECT_FALSE(item->CreatePreview(&preview));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    const std::string logged = platform::Utf8ToCp932(log.Text());
    const std::string note = "サムネイルが大きすぎます。（" + std::to_string(kDeclared) + "バイト） " +
                             game::ShownPath(Folder("QUICKSAVE") + "/qsave10.sav");
    EXPECT_NE(logged.find(note), std::string::npos) << logged;
    // The record's own readers pass over it as well, and a rename leaves the record as it is.
    ref_ptr<QLibFileStream> in = MakeRef<QLibFileStream>((Folder("QUICKSAVE") + "/qsave02.sav").c_str(), "rb");
    IQBg* thumbnail = nullptr;
    EXPECT_EQ(player->ReadSaveInfo(in.Get(), nullptr, &thumbnail, nullptr), QLIB_S_OK);
    EXPECT_EQ(thumbnail, nullptr);
    ref_ptr<IQCDBNode> info = CreateCDBNode();
    EXPECT_TRUE(QLibFailed(player->RewriteSaveInfo((Folder("QUICKSAVE") + "/qsave02.sav").c_str(), info.Get())));
}

// Saves whose information or game state is declared far larger than a save of the game
// holds (the file holding those bytes: the real ones, then a hole) are listed as
// unreadable with the section and its size, the log naming each file; neither the list
// nor a load reads the section or takes its memory.
TEST_F(SaveItems, SectionsLargerThanASaveHoldsAreListedUnreadAndNeverRead) {
    constexpr uint32_t kDeclared = 250000000;
    WriteSave(Folder("QUICKSAVE") + "/qsave01.sav", "q", now, true);
    const std::string record = savetest::ReadFileBytes(Folder("QUICKSAVE") + "/qsave01.sav");
    saverecord::SaveRecordHeader header;
    std::memcpy(header.bytes, record.data(), saverecord::kHeaderSize);
    const std::string info = "セーブ情報が大きすぎます。（250000000バイト、上限1048576バイト）";
    const std::string body = "ゲームの状態が大きすぎます。（250000000バイト、上限16777216バイト）";
    platform::MessageBoxCapture boxes;  // the list's box of unreadable saves
    for (int slot = 0; slot < kQuickSaveSlotCount; ++slot) {
        const std::string path = QLibHostPath((Folder("QUICKSAVE") + "/" + QuickSaveFileName(slot)).c_str());
        const bool ofInfo = slot % 2 == 0;
        saverecord::SaveRecordHeader h = header;
        h.SetU32(ofInfo ? saverecord::kInfoSizeOffset : saverecord::kStoredBodySizeOffset, kDeclared);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(h.bytes), saverecord::kHeaderSize);
        out.write(record.data() + saverecord::kHeaderSize, std::streamsize(record.size() - saverecord::kHeaderSize));
        out.seekp(std::streamoff(record.size() + kDeclared));
        out.put('\0');
        ASSERT_TRUE(out.good()) << path;
    }
    const auto bytesRead = qlibtest::BytesReadSoFar;
    const qlibtest::MemoryGrowth growth = qlibtest::MeasureMemoryGrowth([&] {
        const uint64_t before = bytesRead();
        ref_ptr<AvgSaveDataListMenu> list(
            new AvgSaveDataListMenu(store, SaveFolder::Quick, game::SaveLoadMode::Load, SaveSortOrder::PathUp));
        list->Setup();
        for (int32_t i = 0; i < list->GetItemCount(); ++i) {
            auto* item = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(i));
            item->RealizeNow();
            item->GetTitle();
        }
        HRESULT loaded = QLIB_S_OK;
        for (const char* name : {"/qsave01.sav", "/qsave02.sav"}) {
            ref_ptr<QLibFileStream> in = MakeRef<QLibFileStream>((Folder("QUICKSAVE") + name).c_str(), "rb");
            if (QLibSucceeded(player->LoadGame(in.Get()))) loaded = QLIB_S_OK + 1;
            IQCDBNode* tree = nullptr;
            in->Seek(0);
            player->ReadSaveInfo(in.Get(), nullptr, nullptr, &tree);
            if (tree) tree->Release();
        }
        const uint64_t read = bytesRead() - before;
        std::fprintf(stderr, "read %llu bytes, load result %d\n", static_cast<unsigned long long>(read), int(loaded));
        return before > 0 && read < (uint64_t(8) << 20) && loaded == QLIB_S_OK;
    });
    ASSERT_TRUE(growth.measured) << growth.failure;
    EXPECT_TRUE(growth.result) << "the sections were read, or a save loaded (see the figures above)";
    EXPECT_LT(growth.addressKiB, 48 * 1024);

    boxes.Clear();
    gametest::SystemLogCapture log;
    ref_ptr<AvgSaveDataListMenu> list(
        new AvgSaveDataListMenu(store, SaveFolder::Quick, game::SaveLoadMode::Load, SaveSortOrder::PathUp));
    list->Setup();
    ASSERT_EQ(list->GetItemCount(), kQuickSaveSlotCount);
    for (int32_t i = 0; i < list->GetItemCount(); ++i) {
        auto* item = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(i));
        SCOPED_TRACE(item->GetPath());
        EXPECT_FALSE(item->CanOpen());
        EXPECT_EQ(item->GetProblem(), i % 2 == 0 ? info : body);
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text.rfind("読み込めないセーブデータが10個あります。", 0), 0u) << boxes.Boxes()[0].text;
    const std::string logged = platform::Utf8ToCp932(log.Text());
    for (const char* name : {"qsave01.sav", "qsave02.sav", "qsave10.sav"}) {
        const int number = (name[5] - '0') * 10 + (name[6] - '0');
        const std::string cause = (number - 1) % 2 == 0 ? info : body;
        EXPECT_NE(logged.find(cause + " " + game::ShownPath(Folder("QUICKSAVE") + "/" + name)), std::string::npos)
            << logged;
    }
}

// A save the load screen cannot read says so after its list's box has gone: its entry
// on the list reads kUnreadableSaveTitle with the file's date, and the panel gives the
// same with why, in the words of the box and the log; nothing of it is cut or pushed out
// of its place. Among them a quick save whose backlog trailer declares 64 MiB + 1 (its
// bytes there, a hole): the list finds it unreadable as a load does, and a load through
// the screen's action is refused with the same cause. The places are the demo's.
TEST_F(SaveItems, AnUnreadableSaveSaysSoAndWhyOnItsEntryAndPanel) {
    AddPicture(savelist::kLayoutPicture, PartsPicture(800, 600)
                                             .Layer("%list", RECT{20, 100, 520, 560})
                                             .Layer("%inf_text", RECT{548, 286, 784, 312})
                                             .Layer("%inf_text", RECT{548, 316, 784, 340})
                                             .Layer("%inf_text", RECT{548, 344, 784, 440})
                                             .Build());
    const std::string quick = Folder("QUICKSAVE");
    WriteSave(quick + "/qsave01.sav", "whole", now);
    const std::string record = savetest::ReadFileBytes(quick + "/qsave01.sav");
    {
        // A whole save whose backlog trailer declares more than its limit: loadable.
        constexpr uint32_t kTrailer = inputlimit::kSaveTrailerBytes + 1;
        const char length[4] = {char(kTrailer & 0xFF), char(kTrailer >> 8 & 0xFF), char(kTrailer >> 16 & 0xFF),
                                char(kTrailer >> 24 & 0xFF)};
        std::ofstream out(QLibHostPath((quick + "/qsave05.sav").c_str()), std::ios::binary | std::ios::trunc);
        out.write(record.data(), std::streamsize(record.size()));
        out.write(length, 4);
        out.close();
        ASSERT_TRUE(out.good());
    }
    sctest::WriteFile(quick + "/qsave02.sav", "0123456789");  // a quick save replaced by 10 bytes
    WriteSave(quick + "/qsave03.sav", "cut", now);
    std::filesystem::resize_file(QLibHostPath((quick + "/qsave03.sav").c_str()), record.size() - 5);
    std::filesystem::create_symlink(QLibHostPath((quick + "/qsave01.sav").c_str()),
                                    QLibHostPath((quick + "/qsave04.sav").c_str()));
    for (const char* name : {"/qsave02.sav", "/qsave03.sav", "/qsave05.sav"}) {
        utimbuf times{now, now};
        ASSERT_EQ(::utime(QLibHostPath((quick + name).c_str()).c_str(), &times), 0);
    }
    {
        const timespec times[2] = {{now, 0}, {now, 0}};
        ASSERT_EQ(
            ::utimensat(AT_FDCWD, QLibHostPath((quick + "/qsave04.sav").c_str()).c_str(), times, AT_SYMLINK_NOFOLLOW),
            0);
    }
    const struct {
        int32_t slot;
        std::string cause;
    } cases[] = {
        {1, "ファイルが壊れています。（ヘッダーが途中で切れています）"},
        {2, "ファイルが壊れています。（ゲームの状態）"},
        {3, kNotRegularFileCause},
    };
    const auto shown = [](QLibTextSprite* text) {
        std::string out;
        for (const TextCharEntry& e : text->GetEntries())
            if (e.IsBody())
                out += e.code >= 0x100 ? std::string{char(e.code >> 8), char(e.code & 0xFF)}
                                       : std::string(1, char(e.code));
        return out;
    };
    platform::MessageBoxCapture boxes;
    gametest::SystemLogCapture log;
    ref_ptr<AvgSaveDataListMenu> list(
        new AvgSaveDataListMenu(store, SaveFolder::Quick, game::SaveLoadMode::Load, SaveSortOrder::PathUp));
    list->Setup();
    ASSERT_EQ(list->GetItemCount(), kQuickSaveSlotCount);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text.rfind("読み込めないセーブデータが3個あります。", 0), 0u) << boxes.Boxes()[0].text;
    EXPECT_TRUE(list->GetSaveItem(0)->CanOpen());
    EXPECT_TRUE(list->GetSaveItem(4)->CanOpen());  // its backlog trailer does not count
    EXPECT_EQ(list->GetSaveItem(4)->GetInfoText1(), "whole");
    const std::string date = AvgSaveDataItem2::DateText(LocalNow(store), LocalNow(store));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        auto* item = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(c.slot));
        EXPECT_FALSE(item->CanOpen());
        EXPECT_EQ(item->GetProblem(), c.cause);
        item->RealizeNow();
        list->ShowItemInfo(c.slot);
        const struct {
            const char* where;
            QLibTextSprite* text;
            std::string shown;
        } places[] = {{"entry's title", item->GetTitleSprite(), kUnreadableSaveTitle},
                      {"entry's date", item->GetDateSprite(), date},
                      {"panel's title", list->GetInfoText(0), kUnreadableSaveTitle},
                      {"panel's date", list->GetInfoText(1), date},
                      {"panel's text", list->GetInfoText(2), c.cause}};
        for (const auto& place : places) {
            SCOPED_TRACE(place.where);
            ASSERT_NE(place.text, nullptr);
            EXPECT_EQ(shown(place.text), place.shown);
            ASSERT_EQ(place.text->Layout(), QLIB_S_OK);
            EXPECT_FALSE(place.text->IsOverflow());
            EXPECT_EQ(place.text->GetFittingChars(), place.text->GetAllChars());
        }
        const std::string logged = platform::Utf8ToCp932(log.Text());
        EXPECT_NE(logged.find(c.cause + " " + game::ShownPath(item->GetPath())), std::string::npos) << logged;
    }
    // A load through the screen's action finds the trailer as the list did.
    gametest::FakeServices services;
    std::string chosen = "before";
    EXPECT_FALSE(LoadAction(services, &chosen, quick + "/qsave02.sav"));
    EXPECT_EQ(chosen, "before");
    EXPECT_TRUE(services.asked.empty());
    EXPECT_EQ(services.messages, std::vector<std::string>{"セーブデータを読み込めません。" + cases[0].cause + "\n" +
                                                          game::ShownPath(quick + "/qsave02.sav")});
    // The link is refused for what it is, never followed to the save it leads to.
    services.messages.clear();
    EXPECT_FALSE(LoadAction(services, &chosen, quick + "/qsave04.sav"));
    EXPECT_EQ(services.messages, std::vector<std::string>{"セーブデータを読み込めません。" + cases[2].cause + "\n" +
                                                          game::ShownPath(quick + "/qsave04.sav")});
}

// Files shaped like saves whose names the game cannot read (not UTF-8, or a character
// CP932 lacks) are not in the list, and are counted in the box of saves that could not
// be read, each named in the system log.
TEST_F(SaveItems, SavesWhoseNamesTheGameCannotReadAreCounted) {
    WriteSave(Save("save201101010900000.sav"), "good", now);
    const std::string folder = QLibHostPath(Folder("SAVEDATA01").c_str()) + "/";
    const std::string record = savetest::ReadFileBytes(Save("save201101010900000.sav"));
    const std::string names[] = {
        "save2011010109000\xff"
        "1.sav",  // not UTF-8
        "save2011010109000\xf0\x9f\x98\x80"
        "2.sav",          // a character CP932 lacks
        "notes\xff.txt",  // not shaped like a save
    };
    for (const std::string& name : names) std::ofstream(folder + name, std::ios::binary) << record;
    platform::MessageBoxCapture boxes;
    gametest::SystemLogCapture log;
    ref_ptr<AvgSaveDataListMenu> list(new AvgSaveDataListMenu(store, SaveFolder::First, 1, SaveSortOrder::PathUp));
    list->Setup();
    EXPECT_EQ(list->GetItemCount(), 1);
    const std::vector<platform::MessageBoxCapture::Box> shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("読み込めないセーブデータが2個あります"), std::string::npos) << shown[0].text;
    const std::string logged = platform::Utf8ToCp932(log.Text());
    size_t lines = 0;
    for (size_t at = 0; (at = logged.find("ファイル名にゲームで使えない文字があります。", at)) != std::string::npos;
         ++at)
        ++lines;
    EXPECT_EQ(lines, 2u) << logged;
    EXPECT_NE(logged.find("/SAVEDATA01/save2011010109000?1.sav"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("notes"), std::string::npos) << logged;
}

TEST_F(SaveItems, ThumbnailIsReadWhenTheEntryIsRealized) {
    WriteSave(Save("save201101010900000.sav"), "t", now, true);
    ref_ptr<IQCDBNode> extra = CreateCDBNode();
    extra->CreateLong("page/plane/cg/no")->Set(3);
    WriteSave(Save("save201101010900001.sav"), "c", now, true, extra.Get());
    player->GetTableCDB()->CreateString("cg/3/conceal")->Set("parts/save2/conceal.png");
    AddPicture("pic/parts/save2/conceal.png", PartsPicture(800, 600).Build());
    g_decodes = 0;
    ref_ptr<AvgSaveDataItem2> item =
        MakeRef<AvgSaveDataItem2>(store, 0, Save("save201101010900000.sav"), Recorder(), true);
    ref_ptr<AvgSaveDataItem2> concealed =
        MakeRef<AvgSaveDataItem2>(store, 1, Save("save201101010900001.sav"), Recorder(), true);
    EXPECT_EQ(g_decodes, 0);  // opening a list reads no pictures
    for (AvgSaveDataItem2* entry : {item.Get(), concealed.Get()}) {
        entry->RequestRealize();
        std::thread worker([entry] { entry->RealizeContent(); });
        worker.join();
        entry->OnRealized();
        ASSERT_EQ(entry->GetThumbSprite()->GetParent(), entry);
        int32_t w = 0, h = 0;
        entry->GetThumbSprite()->GetSize(&w, &h);
        EXPECT_EQ(w, 80);
        EXPECT_EQ(h, 60);
        // The entry keeps the picture it shows, not the whole thumbnail.
        EXPECT_EQ(entry->GetThumbSprite()->GetSource(), nullptr);
    }
    EXPECT_EQ(g_decodes, 2);
    EXPECT_EQ(bgMng->Count("pic/parts/save2/conceal.png"), 1);
    // A preview reads the picture for itself, before any realize as after one.
    ref_ptr<QLibSprite> preview;
    EXPECT_TRUE(item->CreatePreview(&preview));
    EXPECT_EQ(g_decodes, 3);
    ref_ptr<AvgSaveDataItem2> fresh =
        MakeRef<AvgSaveDataItem2>(store, 2, Save("save201101010900000.sav"), Recorder(), true);
    EXPECT_TRUE(fresh->CreatePreview(&preview));
    EXPECT_EQ(g_decodes, 4);
}

namespace {
// The decoded thumbnails alive (made by DecodeCountedThumb, any thread).
std::atomic<int> g_liveThumbnails{0};
class CountedThumb : public QLibBg {
public:
    CountedThumb() { ++g_liveThumbnails; }
    ~CountedThumb() override { --g_liveThumbnails; }
};
bool DecodeCountedThumb(IQStream* s, IQBg** out) {
    ++g_decodes;
    if (savetest::Bytes(s) != "THUMB") return false;
    ref_ptr<IQBg> picture = MakeRef<CountedThumb>();
    if (QLibFailed(picture->Create(80, 60, false, false))) return false;
    picture->AddRef();
    *out = picture.Get();
    return true;
}
}  // namespace

// However a folder of many saves is scrolled, only the entries near the view hold their
// texts and pictures, and a decoded thumbnail lives only until the entry has made the
// picture it shows; entries that come back into view show theirs again.
TEST_F(SaveItems, AFolderOfManySavesHoldsThePicturesOfAboutAPage) {
    constexpr int32_t kSaves = 300;
    // One column of 300 x 70 entries, rows of 80 pixels: four entries in view.
    AddPicture(savelist::kLayoutPicture, PartsPicture(kScreenW, kScreenH)
                                             .Layer("%margin", RECT{0, 0, 10, 10})
                                             .Layer("%scrollarea", RECT{10, 10, 320, 320})
                                             .Layer("%list", RECT{10, 10, 320, 320})
                                             .Build());
    for (int32_t i = 0; i < kSaves; ++i) {
        char name[40];
        std::snprintf(name, sizeof(name), "save2011010109%04d0.sav", i);
        WriteSave(Save(name), ("save " + std::to_string(i)).c_str(), now, true);
    }
    saverecord::SetThumbnailDecoder(&DecodeCountedThumb);
    g_decodes = 0;
    ref_ptr<AvgSaveDataListMenu> list(new AvgSaveDataListMenu(store, SaveFolder::First, 1, SaveSortOrder::PathUp));
    list->Setup();
    root->AddChild(list.Get(), 0);
    ASSERT_EQ(list->GetItemCount(), kSaves);
    EXPECT_EQ(g_decodes, 0);
    auto entry = [&](int32_t i) { return static_cast<AvgSaveDataItem2*>(list->GetSaveItem(i)); };
    // Entries holding texts or a picture, and entries showing their thumbnail.
    auto holding = [&] {
        int32_t n = 0;
        for (int32_t i = 0; i < kSaves; ++i) n += entry(i)->GetTitleSprite() || entry(i)->GetThumbSprite();
        return n;
    };
    auto shows = [&](int32_t i) {
        AvgSaveThumbSprite* thumb = entry(i)->GetThumbSprite();
        IQBg* picture = nullptr;
        if (!thumb || thumb->GetParent() != entry(i) || thumb->GetBg(&picture, nullptr) != QLIB_S_OK || !picture)
            return false;
        picture->Release();
        return entry(i)->GetTitleSprite() && entry(i)->GetTitleSprite()->GetParent() == entry(i);
    };
    // Up to those in view (four, or five while a row is cut at either edge), twenty on
    // either side and one realize on its way.
    int32_t mostHolding = 0, mostLive = 0, mostInView = 0;
    auto frames = [&](int32_t n) {
        for (int32_t f = 0; f < n; ++f) {
            Frame();
            platform::SleepMilliSeconds(1);
            mostHolding = std::max(mostHolding, holding());
            mostInView = std::max(mostInView, list->GetLastVisible() - list->GetFirstVisible() + 1);
            mostLive = std::max(mostLive, g_liveThumbnails.load());
        }
    };
    auto settle = [&](int32_t first) {
        for (int32_t n = 0; n < 500 && !(shows(first) && shows(first + 3)); ++n) frames(1);
        EXPECT_TRUE(shows(first) && shows(first + 3)) << "entries from " << first;
    };
    settle(0);
    // Down a page a frame to the end, and back.
    while (list->GetLastVisible() < kSaves - 1) {
        list->ScrollDown(10);
        frames(1);
    }
    settle(kSaves - 4);
    EXPECT_FALSE(shows(0));
    list->ScrollTo(0);
    frames(10);
    settle(0);
    EXPECT_LE(mostInView, 5);
    const int32_t bound = mostInView + 2 * savelist::kNearEntries + 1;
    EXPECT_LE(mostHolding, bound);
    EXPECT_LE(mostLive, 1);
    // The texts and pictures an entry dropped when it left the view are gone with it,
    // not kept by the entry as children it closed: it holds at most its look.
    for (int32_t i = bound; i < kSaves; ++i) ASSERT_LE(entry(i)->GetChildCount(), 1u) << "entry " << i;
    list->Close();
}

// A folder of many saves costs the page a small record a save (its name, time and
// judgement), not an entry's sprites: opened, sorted again and scrolled to its end and
// back, a folder of 8,000 saves takes the page's peak memory at most 1 KB a save above
// the peak of a folder of 1,000 (the page's texts and pictures, the same in both, cancel
// out). Each run is a child of its own, so that its peak is its own.
TEST_F(SaveItems, AFolderOfManySavesCostsThePageLittleMemoryASave) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory for every allocation is not the page's";
#endif
    constexpr int32_t kFew = 1000, kMany = 8000;
    // One column of 300 x 70 entries, rows of 80 pixels: four entries in view.
    AddPicture(savelist::kLayoutPicture, PartsPicture(kScreenW, kScreenH)
                                             .Layer("%margin", RECT{0, 0, 10, 10})
                                             .Layer("%scrollarea", RECT{10, 10, 320, 320})
                                             .Layer("%list", RECT{10, 10, 320, 320})
                                             .Build());
    const std::string record = Save("save201101010000000.sav");
    WriteSave(record, "many", now);
    // Links to the one record, named as saves: SAVEDATA01 holds kMany, SAVEDATA02 kFew.
    const auto fill = [&](const std::string& folder, int32_t count) {
        std::error_code ec;
        std::filesystem::create_directories(QLibHostPath(folder.c_str()), ec);
        for (int32_t i = 0; i < count && !ec; ++i) {
            char name[40];
            std::snprintf(name, sizeof(name), "save20110101%02d%02d00%d.sav", int(i / 600), int(i / 10 % 60),
                          int(i % 10));
            const std::string path = folder + "/" + name;
            if (path != record)
                std::filesystem::create_hard_link(QLibHostPath(record.c_str()), QLibHostPath(path.c_str()), ec);
        }
        return !ec;
    };
    ASSERT_TRUE(fill(Folder("SAVEDATA01"), kMany));
    ASSERT_TRUE(fill(Folder("SAVEDATA02"), kFew));
    const auto openAndScroll = [&](int32_t folder, int32_t count) {
        ref_ptr<AvgSaveDataListMenu> list(new AvgSaveDataListMenu(store, folder, 1, SaveSortOrder::PathUp));
        list->Setup();
        root->AddChild(list.Get(), 0);
        if (list->GetItemCount() != count) {
            std::fprintf(stderr, "the folder lists %d saves, not %d\n", int(list->GetItemCount()), int(count));
            return false;
        }
        list->SetSortOrder(SaveSortOrder::TimeDown);
        for (int32_t f = 0; f < 20; ++f) Frame();
        // Two pages a frame (the harness allows 2,000 frames a test).
        for (int32_t f = 0; f < count && list->GetLastVisible() < count - 1; ++f) {
            list->ScrollDown(20);
            Frame();
        }
        const bool atEnd = list->GetLastVisible() == count - 1;
        list->ScrollTo(0);
        for (int32_t f = 0; f < 20; ++f) Frame();
        const bool back = atEnd && list->GetFirstVisible() == 0;
        if (!back) std::fprintf(stderr, "the page did not scroll to its end and back\n");
        list->Close();
        Frame();
        return back;
    };
    // The child gives the memory the tests before it freed back to the system and starts
    // its peak afresh, so that what the page takes shows in its peak whatever ran before.
    const auto measure = [&](int32_t folder, int32_t count) {
        return qlibtest::MeasureMemoryGrowth([&] {
            malloc_trim(0);
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5";
            clear.flush();
            if (!clear) {
                std::fprintf(stderr, "the peak could not be reset (/proc/self/clear_refs)\n");
                return false;
            }
            return openAndScroll(folder, count);
        });
    };
    const qlibtest::MemoryGrowth few = measure(1, kFew);
    const qlibtest::MemoryGrowth many = measure(0, kMany);
    ASSERT_TRUE(few.measured && many.measured) << few.failure << many.failure;
    ASSERT_TRUE(few.result && many.result) << "the page was not listed and scrolled as asked";
    const int64_t perSave = (many.residentKiB - few.residentKiB) * 1024 / (kMany - kFew);
    std::fprintf(stderr, "peak growth %lld KiB with %d saves, %lld KiB with %d: %lld bytes a save\n",
                 static_cast<long long>(many.residentKiB), int(kMany), static_cast<long long>(few.residentKiB),
                 int(kFew), static_cast<long long>(perSave));
    EXPECT_LE(perSave, 1024);
}

// A folder of many saves is counted for its folder entry and listed for its page from the
// saves' headers: the bytes read grow by a header and a length per save, and only the
// entries the list prepares (those near its view) read their information and thumbnail.
// Each save here is about 24 KB, most of it a thumbnail.
TEST_F(SaveItems, AFolderOfManySavesIsCountedAndListedFromTheHeadersOfItsSaves) {
    constexpr int32_t kSaves = 400;
    const std::string thumbnail = "THUMB" + std::string(24 << 10, '\x5a');
    // A record of the kind given with a large thumbnail in place of none.
    const auto writeLarge = [&](const std::string& path, int32_t i, const char* kind) {
        WriteSave(path, ("save " + std::to_string(i)).c_str(), now, false, nullptr, kind);
        const std::string record = savetest::ReadFileBytes(path);
        saverecord::SaveRecordHeader header;
        std::memcpy(header.bytes, record.data(), saverecord::kHeaderSize);
        const size_t thumbnailAt = saverecord::kHeaderSize + header.InfoSize();
        ASSERT_EQ(record.substr(thumbnailAt, 4), std::string(4, '\0'));
        const uint32_t n = uint32_t(thumbnail.size());
        const char length[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        sctest::WriteFile(
            path, record.substr(0, thumbnailAt) + std::string(length, 4) + thumbnail + record.substr(thumbnailAt + 4));
    };
    std::filesystem::create_directories(QLibHostPath(Folder("AUTOSAVE").c_str()));
    for (int32_t i = 0; i < kSaves; ++i) {
        char name[40];
        std::snprintf(name, sizeof(name), "save2011010109%04d0.sav", i);
        writeLarge(Save(name), i, nullptr);
        std::snprintf(name, sizeof(name), "auto2011010109%04d0.sav", i);
        writeLarge(Folder("AUTOSAVE") + "/" + name, i, "autosave");
    }
    const uint64_t saveBytes = std::filesystem::file_size(QLibHostPath(Save("save201101010900000.sav").c_str()));
    ASSERT_GT(saveBytes, uint64_t(24 << 10));
    // A header, the lengths of the parts that follow it and a little to spare, per save.
    const uint64_t perSave = saverecord::kHeaderSize + 100;
    const auto bytesRead = qlibtest::BytesReadSoFar;

    uint64_t before = bytesRead();
    ref_ptr<AvgSaveFolderItem2> folder = MakeRef<AvgSaveFolderItem2>(store, SaveFolder::First, Recorder());
    folder->RealizeNow();
    const uint64_t counted = bytesRead() - before;
    EXPECT_EQ(folder->GetInfoText2().rfind("[400個]", 0), 0u) << folder->GetInfoText2();
    EXPECT_LE(counted, kSaves * perSave) << "the folder's count read " << counted << " bytes of " << kSaves
                                         << " saves of " << saveBytes << " bytes each";
    // The automatic saves' entry counts them from their headers too (their titles are not
    // shown there).
    before = bytesRead();
    ref_ptr<AvgSaveFolderItem2> autoFolder = MakeRef<AvgSaveFolderItem2>(store, SaveFolder::Auto, Recorder());
    autoFolder->RealizeNow();
    const uint64_t autoCounted = bytesRead() - before;
    EXPECT_EQ(autoFolder->GetInfoText2().rfind("[400個]", 0), 0u) << autoFolder->GetInfoText2();
    EXPECT_LE(autoCounted, kSaves * perSave) << "the automatic saves' count read " << autoCounted << " bytes";

    before = bytesRead();
    ref_ptr<AvgSaveDataListMenu> list(new AvgSaveDataListMenu(store, SaveFolder::First, 1, SaveSortOrder::PathUp));
    list->Setup();
    root->AddChild(list.Get(), 0);
    ASSERT_EQ(list->GetItemCount(), kSaves);
    auto prepared = [&] {
        int32_t n = 0;
        for (int32_t i = 0; i < kSaves; ++i) {
            auto* item = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(i));
            n += item->GetTitleSprite() || item->GetThumbSprite();
        }
        return n;
    };
    int32_t mostPrepared = 0;
    for (int32_t f = 0; f < 60; ++f) {
        Frame();
        mostPrepared = std::max(mostPrepared, prepared());
    }
    const uint64_t listed = bytesRead() - before;
    std::fprintf(stderr, "counted: %llu bytes, listed: %llu bytes, %d entries prepared\n",
                 static_cast<unsigned long long>(counted), static_cast<unsigned long long>(listed), mostPrepared);
    ASSERT_GT(mostPrepared, 0) << "the list prepared none of its entries";
    // Each prepared entry may read its whole save (its information for the title, its
    // thumbnail for the picture) and then once more for the panel.
    const uint64_t bound = kSaves * perSave + uint64_t(mostPrepared) * 2 * saveBytes;
    EXPECT_LE(listed, bound) << "the page read " << listed << " bytes of " << kSaves << " saves of " << saveBytes
                             << " bytes each, " << mostPrepared << " entries prepared";
    list->Close();
}

// A list reads the titles of the entries it shows, and every title at once when it is
// sorted by title, at its opening or later.
TEST_F(SaveItems, AListSortedByTitleReadsEveryTitleAndOtherwiseThoseItShows) {
    constexpr int32_t kSaves = 60;
    // Titles run against the file names: "題59" for the first file, "題00" for the last.
    for (int32_t i = 0; i < kSaves; ++i) {
        char name[40], title[16];
        std::snprintf(name, sizeof(name), "save2011010109%04d0.sav", i);
        std::snprintf(title, sizeof(title), "題%02d", kSaves - 1 - i);
        WriteSave(Save(name), title, now, true);
    }
    auto titles = [](AvgSaveDataListMenu* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->GetItemCount(); ++i)
            out.push_back(static_cast<AvgSaveDataItem2*>(list->GetSaveItem(i))->GetTitle());
        return out;
    };
    auto unread = [](AvgSaveDataListMenu* list) {
        int32_t n = 0;
        for (int32_t i = 0; i < list->GetItemCount(); ++i)
            n += static_cast<AvgSaveDataItem2*>(list->GetSaveItem(i))->NeedsInfo();
        return n;
    };
    std::vector<std::string> up;
    for (int32_t i = 0; i < kSaves; ++i) up.push_back(QLibFormatString("題%02d", i));
    const std::vector<std::string> down(up.rbegin(), up.rend());

    ref_ptr<AvgSaveDataListMenu> byPath(new AvgSaveDataListMenu(store, SaveFolder::First, 1, SaveSortOrder::PathUp));
    byPath->Setup();
    root->AddChild(byPath.Get(), 0);
    Frames(5);
    // The entries far from the view have not read theirs.
    EXPECT_GT(unread(byPath.Get()), kSaves / 2);
    EXPECT_NE(static_cast<AvgSaveDataItem2*>(byPath->GetSaveItem(0))->GetTitleSprite(), nullptr);
    byPath->SetSortOrder(SaveSortOrder::TitleUp);
    EXPECT_EQ(unread(byPath.Get()), 0);
    EXPECT_EQ(titles(byPath.Get()), up);
    byPath->Close();

    ref_ptr<AvgSaveDataListMenu> byTitle(
        new AvgSaveDataListMenu(store, SaveFolder::First, 1, SaveSortOrder::TitleDown));
    byTitle->Setup();
    EXPECT_EQ(unread(byTitle.Get()), 0);
    EXPECT_EQ(titles(byTitle.Get()), down);
}

TEST_F(SaveItems, ThumbnailFrameFollowsTheButton) {
    WriteSave(Save("save201101010900000.sav"), "t", now, true);
    ref_ptr<AvgSaveDataItem2> item =
        MakeRef<AvgSaveDataItem2>(store, 0, Save("save201101010900000.sav"), Recorder(), true);
    root->AddChild(item.Get(), 0);
    item->RealizeNow();
    auto frameLeft = [&] {
        RECT r{};
        item->GetThumbFrame()->GetSrcRect(&r);
        return r.left;
    };
    Frame();
    EXPECT_EQ(frameLeft(), 0);
    EXPECT_EQ(item->GetThumbFrame()->GetAlpha(), 255);
    MoveMouse(150, 35);  // the pointer over the entry gives it the focus
    Frames(2);
    ASSERT_TRUE(item->IsFocused());
    EXPECT_EQ(frameLeft(), 180);  // frame 2
    item->SetEnable(false);
    Frames(2);
    EXPECT_EQ(frameLeft(), 0);
    EXPECT_EQ(item->GetThumbFrame()->GetAlpha(), 127);
}

TEST_F(SaveItems, NewEntryNamesAFreeFile) {
    ref_ptr<AvgSaveDataItem2> item = MakeRef<AvgSaveDataItem2>(store, 0, 1, Recorder());
    EXPECT_EQ(item->GetState(), "new");
    EXPECT_EQ(item->GetInfoText1(), "新規ファイルへセーブ");
    EXPECT_EQ(item->GetInfoText2(), "");
    EXPECT_FALSE(item->CanRename());
    EXPECT_FALSE(item->CanDelete());
    EXPECT_TRUE(item->CanOpen());
    // 2011-02-10 09:00:00 JST.
    const std::string folder = Folder("SAVEDATA02") + "\\";
    EXPECT_EQ(item->GetTargetPath(), folder + "save201102100900000.sav");
    sctest::WriteFile(Folder("SAVEDATA02") + "/save201102100900000.sav", "x");
    EXPECT_EQ(item->GetTargetPath(), folder + "save201102100900001.sav");
    for (int d = 1; d <= 9; ++d)
        sctest::WriteFile(Folder("SAVEDATA02") + "/save20110210090000" + std::to_string(d) + ".sav", "x");
    EXPECT_EQ(item->GetTargetPath(), "");
    // Its events carry no name then: the screen tells that none is left.
    item->OnPress(true);
    item->OnPress(false);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(Event(0), "select '' 0");
    EXPECT_EQ(Event(1), "exec '' 'new'");
    events.clear();
    // A second later the names are free again.
    now += 1;
    EXPECT_EQ(item->GetTargetPath(), folder + "save201102100900010.sav");
    // A folder number outside the ten names no file.
    EXPECT_EQ(MakeRef<AvgSaveDataItem2>(store, 0, 12, Recorder())->GetTargetPath(), "");
    EXPECT_EQ(MakeRef<AvgSaveDataItem2>(store, 0, -10, Recorder())->GetTargetPath(), "");

    // Saved into, the entry becomes an ordinary one.
    const std::string target = item->GetTargetPath();
    WriteSave(Folder("SAVEDATA02") + "/save201102100900010.sav", "saved", now);
    item->RealizeNow();
    EXPECT_EQ(item->GetState(), "normal");
    EXPECT_EQ(item->GetPath(), target);
    EXPECT_EQ(item->GetInfoText1(), "saved");
}

TEST_F(SaveItems, RenamingASaveKeepsItsRecord) {
    const std::string path = Save("save201101010900000.sav");
    // A record of the player with backlog snapshots in its trailer.
    player->Snapshots().push_back(savetest::MakeSnapshot("jump point"));
    ASSERT_EQ(player->SaveGameFile(path.c_str(), nullptr), QLIB_S_OK);
    ref_ptr<AvgSaveDataItem2> item = MakeRef<AvgSaveDataItem2>(store, 0, path, Recorder(), true);
    ASSERT_TRUE(item->IsValid());
    nextName = "新しい題";
    EXPECT_TRUE(item->Rename(dialogs));
    EXPECT_EQ(item->GetTitle(), "新しい題");
    EXPECT_EQ(MakeRef<AvgSaveDataItem2>(store, 0, path, Recorder(), true)->GetTitle(), "新しい題");
    player->Snapshots().clear();
    ref_ptr<QLibFileStream> in = MakeRef<QLibFileStream>(path.c_str(), "rb");
    ASSERT_EQ(player->LoadGame(in.Get()), QLIB_S_OK);
    EXPECT_EQ(player->Snapshots().size(), 1u);
    in.Reset();

    // A record saved without information gets a tree with the new title.
    const std::string bare = Save("save201101010900001.sav");
    {
        ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
        ASSERT_EQ(saverecord::WriteSaveRecord(player.Get(), out.Get(), nullptr, savetest::MakeSnapshot("p"), nullptr),
                  QLIB_S_OK);
        sctest::WriteFile(bare, savetest::Bytes(out.Get()));
    }
    ref_ptr<AvgSaveDataItem2> plain = MakeRef<AvgSaveDataItem2>(store, 1, bare, Recorder(), true);
    ASSERT_TRUE(plain->IsValid());
    EXPECT_EQ(plain->GetInfoTree(), nullptr);
    EXPECT_EQ(plain->GetTitle(), "");
    EXPECT_EQ(plain->GetInfoText3(), "");
    plain->RealizeNow();
    nextName = "名前";
    EXPECT_TRUE(plain->Rename(dialogs));
    EXPECT_EQ(MakeRef<AvgSaveDataItem2>(store, 1, bare, Recorder(), true)->GetTitle(), "名前");

    // A record damaged since it was read: the rename is refused and reported, the file
    // stays as it is.
    sctest::WriteFile(path, "damaged");
    nextName = "三つ目";
    EXPECT_FALSE(item->Rename(dialogs));
    EXPECT_EQ(item->GetTitle(), "新しい題");
    EXPECT_EQ(savetest::ReadFileBytes(path), "damaged");
    EXPECT_EQ(errors.size(), 1u);
    // Cancelled (the same name): nothing happens.
    nextName.clear();
    EXPECT_FALSE(plain->Rename(dialogs));
}

// The question names the save as the list shows it: by its title, and an untitled save
// (which the list shows by its date alone) by its date.
TEST_F(SaveItems, DeletingAnUntitledSaveNamesItByItsDate) {
    const std::string path = Save("save201101010900000.sav");
    WriteSave(path, "", now - 3600);
    ref_ptr<AvgSaveDataItem2> item = MakeRef<AvgSaveDataItem2>(store, 0, path, Recorder(), true);
    ASSERT_TRUE(item->IsValid());
    ASSERT_EQ(item->GetInfoText1(), "");
    ASSERT_EQ(item->GetInfoText2(), "02月10日08時00分");
    answer = false;
    EXPECT_FALSE(item->Delete(dialogs));
    EXPECT_EQ(questions, std::vector<std::string>{"セーブデータ「02月10日08時00分」を\n削除してよろしいでしょうか。"});
    EXPECT_TRUE(savetest::Exists(path));
}

TEST_F(SaveItems, DeletingAsksOnceAndUsesTheTrashWhenSet) {
    qlibtest::TempFolder data;
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string keep = oldData ? oldData : "";
    setenv("XDG_DATA_HOME", data.Root().c_str(), 1);

    const std::string a = Save("save201101010900000.sav");
    const std::string b = Save("save201101010900001.sav");
    WriteSave(a, "消す題");
    WriteSave(b, "二つ目");
    ref_ptr<AvgSaveDataItem2> first = MakeRef<AvgSaveDataItem2>(store, 0, a, Recorder(), true);
    answer = false;
    EXPECT_FALSE(first->Delete(dialogs));
    EXPECT_TRUE(savetest::Exists(a));
    EXPECT_EQ(questions, std::vector<std::string>{"セーブデータ「消す題」を\n削除してよろしいでしょうか。"});
    answer = true;
    EXPECT_TRUE(first->Delete(dialogs));
    EXPECT_FALSE(savetest::Exists(a));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(savetest::Exists(data.Root() + "/Trash/files/save201101010900000.sav"));

    player->GetConfigCDB()->CreateLong("system/save_use_trashbox")->Set(1);
    ref_ptr<AvgSaveDataItem2> second = MakeRef<AvgSaveDataItem2>(store, 1, b, Recorder(), true);
    EXPECT_TRUE(second->Delete(dialogs));
    EXPECT_FALSE(savetest::Exists(b));
    EXPECT_TRUE(savetest::Exists(data.Root() + "/Trash/files/save201101010900001.sav"));
    const std::string record = savetest::ReadFileBytes(data.Root() + "/Trash/info/save201101010900001.sav.trashinfo");
    EXPECT_EQ(record.rfind("[Trash Info]\nPath=/", 0), 0u) << record;
    EXPECT_NE(record.find("/SAVEDATA01/save201101010900001.sav\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nDeletionDate=20"), std::string::npos) << record;
    // The same name again gets a numbered place in the trash.
    WriteSave(b, "二つ目");
    EXPECT_TRUE(MakeRef<AvgSaveDataItem2>(store, 1, b, Recorder(), true)->Delete(dialogs));
    EXPECT_TRUE(savetest::Exists(data.Root() + "/Trash/files/save201101010900001.sav.2"));

    // A file that went away meanwhile: reported, nothing else changes.
    WriteSave(a, "消す題");
    ref_ptr<AvgSaveDataItem2> gone = MakeRef<AvgSaveDataItem2>(store, 0, a, Recorder(), true);
    std::filesystem::remove(a);
    EXPECT_FALSE(gone->Delete(dialogs));
    EXPECT_EQ(errors.size(), 1u);

    if (oldData)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// A save the trash cannot take stays where it is (it is not deleted for good in its
// place): the box names the cause, the trash where that is the cause, and the file, and
// the system log keeps it as one line.
TEST_F(SaveItems, ADeleteThatFailsSaysWhyAndLeavesOneLogLine) {
    qlibtest::TempFolder data;
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string keep = oldData ? oldData : "";
    const std::string blocked = data.Path("blocked");
    std::ofstream(blocked) << "a file where the data folder should be";
    player->GetConfigCDB()->CreateLong("system/save_use_trashbox")->Set(1);
    const std::string path = Save("save201101010900000.sav");
    const std::string headline = "セーブデータを削除できませんでした。";
    const struct {
        const char* what;
        std::string dataHome;
        bool (*move)(const std::string&, const std::string&);
        bool gone;
        std::string cause;
    } cases[] = {
        // The move of a save on another file system than the trash (a tmpfs) fails.
        {"the trash on another file system", data.Path("share"),
         [](const std::string&, const std::string&) {
             errno = EXDEV;
             return false;
         },
         false,
         "セーブデータがごみ箱とは別のファイルシステムにあるため、ごみ箱へ移動できません。\nごみ箱: " +
             data.Path("share/Trash/")},
        {"a file where the trash's folder should be", blocked, nullptr, false,
         "ごみ箱のフォルダの場所に、フォルダではないファイルがあります。\nごみ箱: " + blocked + "/Trash/"},
        {"the save gone meanwhile", data.Path("share"), nullptr, true, "ファイルが見つかりません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qlibtest::SystemLogCapture log;
        setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
        errors.clear();
        WriteSave(path, "消す題");
        ref_ptr<AvgSaveDataItem2> item = MakeRef<AvgSaveDataItem2>(store, 0, path, Recorder(), true);
        if (c.gone) std::filesystem::remove(path);
        platform::SetTrashMoveForTests(c.move);
        EXPECT_FALSE(item->Delete(dialogs));
        platform::SetTrashMoveForTests(nullptr);
        EXPECT_EQ(errors, std::vector<std::string>{headline + "\n" + c.cause + "\n" + path});
        EXPECT_EQ(savetest::Exists(path), !c.gone);
        // Nothing of it is left in the trash.
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data.Path("share/Trash"), ec))
            EXPECT_TRUE(entry.is_directory()) << entry.path();
        std::vector<std::string> lines;
        std::istringstream logged(platform::Utf8ToCp932(log.Text()));
        for (std::string line; std::getline(logged, line);)
            if (line.find(headline) != std::string::npos) lines.push_back(line);
        std::string cause = c.cause;
        if (const size_t cut = cause.find('\n'); cut != std::string::npos) cause.replace(cut, 1, " ― ");
        EXPECT_EQ(lines, std::vector<std::string>{headline + cause + " " + path + "\r"});
    }
    if (oldData)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

}  // namespace
