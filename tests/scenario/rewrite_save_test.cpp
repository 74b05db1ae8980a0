// Renaming a save (rewriting its information) and records of backlog positions.
#include <fcntl.h>

#include "platform/file_replace.h"
#include "save_record_fixture.h"

namespace {
using namespace savetest;
using saverecord::SaveRecordHeader;

// Works on one real save file. SetUp fills the current checkpoint and one backlog snapshot by hand
// instead of running the story, then saves, so a record with information, thumbnail, body and
// trailer lies at `path` before each test.
class RewriteSave : public SaveTest {
protected:
    std::string path;
    void SetUp() override {
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
        Load({{"1", "@main", ""}, {"2", "", "one"}, {"", "", ""}});
        ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
        // Label and line must exist in the story loaded above, because the tests load this record
        // again and LoadGame fails on a position it cannot find.
        sp->Snapshot() = MakeSnapshot("saved", "main", 2);
        sp->Snapshot().thumbnail->Write("THUMBNAIL", 9);
        // This snapshot gives the record its trailer; the tests need one to compare or damage.
        sp->Snapshots().push_back(MakeSnapshot("snap", "main", 2));
        path = dir.Root() + "/slot.sav";
        ASSERT_EQ(player->SaveGameFile(path.c_str(), nullptr), QLIB_S_OK);
    }
    // Copies the fixed-size header without a length check, so the record must hold at least
    // kHeaderSize bytes.
    static SaveRecordHeader HeaderOf(const std::string& record) {
        SaveRecordHeader h;
        std::memcpy(h.bytes, record.data(), saverecord::kHeaderSize);
        return h;
    }
    // utimensat takes the access time first, then the modification time. A failed ASSERT leaves
    // only this helper, not the calling test.
    static void SetTimes(const std::string& p, time_t atime, time_t mtime) {
        const struct timespec t[2] = {{atime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
    }
};

TEST_F(RewriteSave, NewInformationKeepsThumbnailBodyAndTimes) {
    const std::string old = ReadFileBytes(path);
    const SaveRecordHeader oh = HeaderOf(old);
    // The two times differ, so a swap would show. They are set after the file was read, since
    // reading can move the access time; for the same reason stat comes before the next read below.
    SetTimes(path, 1300000000, 1200000000);
    ref_ptr<IQCDBNode> info = CreateCDBNode();
    // The longer text makes the information grow, so everything behind it has to move.
    info->CreateString("save/comment")->Set("a much longer comment than the record had before");
    ASSERT_EQ(player->RewriteSaveInfo(path.c_str(), info.Get()), QLIB_S_OK);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_atim.tv_sec, 1300000000);

    const std::string now = ReadFileBytes(path);
    const SaveRecordHeader nh = HeaderOf(now);
    const std::string infoImage = Image(info.Get());
    EXPECT_EQ(nh.InfoSize(), infoImage.size());
    // Header unchanged except the information size; the checksum still holds.
    EXPECT_EQ(std::memcmp(nh.bytes, oh.bytes, saverecord::kInfoSizeOffset), 0);
    // Bytes 612 to 619 are the end of the 620-byte header, behind the information size; the
    // information itself starts at 620.
    EXPECT_EQ(std::memcmp(nh.bytes + 612, oh.bytes + 612, 8), 0);
    EXPECT_EQ(now.substr(620, infoImage.size()), infoImage);
    // Thumbnail, body and the trailer of backlog snapshots byte for byte.
    const std::string oldRest = old.substr(620 + oh.InfoSize());
    // 4 is the thumbnail's length word and 9 the bytes of "THUMBNAIL". Being strictly larger shows
    // that a trailer follows the body, so the next comparison covers it too.
    EXPECT_GT(oldRest.size(), size_t(4 + 9 + oh.StoredBodySize()));
    EXPECT_EQ(now.substr(620 + nh.InfoSize()), oldRest);
    EXPECT_EQ(player->CheckSaveFile(path.c_str()), QLIB_S_OK);
    IQCDBNode* readInfo = nullptr;
    ASSERT_EQ(player->ReadSaveInfoFile(path.c_str(), nullptr, nullptr, &readInfo), QLIB_S_OK);
    EXPECT_STREQ(GetCDBString(readInfo, "save/comment")->Get(), "a much longer comment than the record had before");
    readInfo->Release();
    // A game loaded from it gets its backlog snapshots back (the jump points).
    sp->Snapshots().clear();
    ref_ptr<QLibFileStream> in = MakeRef<QLibFileStream>(path.c_str(), "rb");
    ASSERT_EQ(player->LoadGame(in.Get()), QLIB_S_OK);
    EXPECT_FALSE(sp->Snapshots().empty());
}

// A save whose trailer of backlog jump points is damaged loads without it; renaming
// it works too and drops the trailer the same way.
TEST_F(RewriteSave, ADamagedTrailerIsDroppedByTheRename) {
    const std::string good = ReadFileBytes(path);
    const SaveRecordHeader h = HeaderOf(good);
    const size_t thumbAt = 620 + h.InfoSize();
    // Low two bytes of the little-endian length word, enough for this thumbnail: 9 and 0 give 9.
    // The casts keep a signed char from extending its sign into the result.
    const size_t thumbSize = uint8_t(good[thumbAt]) | uint8_t(good[thumbAt + 1]) << 8;
    const size_t trailerAt = thumbAt + 4 + thumbSize + h.StoredBodySize();
    // Leaves more than four bytes behind the trailer's length word, so garbling from +4 and
    // cutting three bytes both damage the trailer and nothing before it.
    ASSERT_GT(good.size(), trailerAt + 8);
    const std::string withoutTrailer = good.substr(0, trailerAt);
    // Little-endian length word: 1000 (0x3E8) becomes E8 03 00 00. The brace list builds the
    // string from four chars, so word(0) is four zero bytes and not an empty string.
    auto word = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string garbled = good;
    // The length word stays intact; only the tree image it announces is overwritten.
    for (size_t i = trailerAt + 4; i < garbled.size(); ++i) garbled[i] = char(0xA5);
    const struct {
        const char* what;
        std::string record;
        bool keepsTrailer;
    } cases[] = {
        {"two bytes of a length word", withoutTrailer + "\x10\x00", false},
        {"length past the end", withoutTrailer + word(1000) + "abc", false},
        {"length 0", withoutTrailer + word(0), false},
        {"no tree image", garbled, false},
        {"cut short", good.substr(0, good.size() - 3), false},
        {"bytes after a whole trailer", good + "tail", true},
    };
    for (const auto& c : cases) {
        WriteFile(path, c.record);
        ref_ptr<IQCDBNode> info = CreateCDBNode();
        info->CreateString("game/name")->Set("renamed");
        ASSERT_EQ(player->RewriteSaveInfo(path.c_str(), info.Get()), QLIB_S_OK) << c.what;
        const std::string now = ReadFileBytes(path);
        // Thumbnail and body keep their sizes, so the trailer moves by exactly the change in
        // information size: 10 bytes more information puts it 10 bytes later. With the trailer
        // dropped, this offset is the end of the file and substr gives an empty string.
        const size_t nowTrailerAt = trailerAt - h.InfoSize() + HeaderOf(now).InfoSize();
        EXPECT_EQ(now.substr(nowTrailerAt), c.keepsTrailer ? good.substr(trailerAt) : std::string()) << c.what;
        IQCDBNode* readInfo = nullptr;
        ASSERT_EQ(player->ReadSaveInfoFile(path.c_str(), nullptr, nullptr, &readInfo), QLIB_S_OK) << c.what;
        EXPECT_STREQ(GetCDBString(readInfo, "game/name")->Get(), "renamed") << c.what;
        readInfo->Release();
        // Emptied first, so snapshots found after loading can only come from the record.
        sp->Snapshots().clear();
        ref_ptr<QLibFileStream> in = MakeRef<QLibFileStream>(path.c_str(), "rb");
        ASSERT_EQ(player->LoadGame(in.Get()), QLIB_S_OK) << c.what;
        EXPECT_EQ(sp->Snapshots().empty(), !c.keepsTrailer) << c.what;
    }
}

// Global because the observer is a free function with no access to the fixture; the test clears it
// before use.
std::vector<std::string> g_syncedFolders;
void RecordFolderSync(const std::string& folder) { g_syncedFolders.push_back(folder); }

// Saving and renaming a save both sync the folder after the rename, so that a crash
// right after cannot bring the old record back.
TEST_F(RewriteSave, SavesSyncTheFolder) {
    g_syncedFolders.clear();
    platform::SetFolderSyncObserver(RecordFolderSync);
    ref_ptr<IQCDBNode> info = CreateCDBNode();
    info->CreateLong("n")->Set(1);
    // EXPECT instead of ASSERT, so that a failure still reaches the line that removes the
    // observer.
    EXPECT_EQ(player->SaveGameFile(path.c_str(), nullptr), QLIB_S_OK);
    EXPECT_EQ(player->RewriteSaveInfo(path.c_str(), info.Get()), QLIB_S_OK);
    platform::SetFolderSyncObserver(nullptr);
    EXPECT_EQ(g_syncedFolders, (std::vector<std::string>{dir.Root(), dir.Root()}));
}

TEST_F(RewriteSave, LeftoversAndFailures) {
    ref_ptr<IQCDBNode> info = CreateCDBNode();
    info->CreateLong("n")->Set(1);
    // Files left by an interrupted rewrite do not block the next one.
    WriteFile(path + "_temporary", "stale");
    WriteFile(path + "_temporary2", "older copy");
    ASSERT_EQ(player->RewriteSaveInfo(path.c_str(), info.Get()), QLIB_S_OK);
    EXPECT_FALSE(Exists(path + "_temporary"));
    EXPECT_EQ(ReadFileBytes(path + "_temporary2"), "older copy");  // not ours to delete
    // Failures leave the record as it is.
    const std::string before = ReadFileBytes(path);
    EXPECT_EQ(player->RewriteSaveInfo(path.c_str(), nullptr), QLIB_E_FAIL);
    EXPECT_EQ(player->RewriteSaveInfo((dir.Root() + "/none.sav").c_str(), info.Get()), QLIB_E_FAIL);
    std::string damaged = before;
    // One flipped bit inside the header is enough for the rewrite to refuse the record, and the
    // damaged bytes stay as they are.
    damaged[25] ^= 1;
    WriteFile(path, damaged);
    EXPECT_EQ(player->RewriteSaveInfo(path.c_str(), info.Get()), QLIB_E_FAIL);
    EXPECT_EQ(ReadFileBytes(path), damaged);
    // Cut inside the body (past the 9-byte thumbnail and its length word).
    const size_t cut = 620 + HeaderOf(before).InfoSize() + 4 + 9 + 5;
    ASSERT_LT(cut + 4, before.size());
    WriteFile(path, before.substr(0, cut));
    EXPECT_EQ(player->RewriteSaveInfo(path.c_str(), info.Get()), QLIB_E_FAIL);
    EXPECT_EQ(ReadFileBytes(path).size(), cut);
    EXPECT_FALSE(Exists(path + "_temporary"));
}

class HistoryRecord : public RewriteSave {
protected:
    // Five backlog pages and five snapshots, index 0 the newest.
    void SetUp() override {
        RewriteSave::SetUp();
        // Removes the base fixture's snapshot, so that snapshot n and page n share index n.
        sp->Snapshots().clear();
        for (int n = 0; n < 5; ++n) {
            ref_ptr<IQCDBNode> page = CreateCDBNode();
            page->CreateString("text/text")->Set(("page " + std::to_string(n)).c_str());
            sp->History().push_back(page);
            sp->Snapshots().push_back(MakeSnapshot(("snapshot " + std::to_string(n)).c_str(), "main", 2));
        }
    }
    std::string Text(IQCDBNode* node, const char* p) {
        IQCDBDataString* s = GetCDBString(node, p);
        return s ? s->Get() : "<none>";
    }
};

TEST_F(HistoryRecord, ReturnToAnEarlierPage) {
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    // Position i is served by snapshot i + 1, so 1 gives snapshot 2. History counts from the
    // oldest page: page 4 is history/0 and page 3 is history/1. The trailer holds snapshots 2, 3
    // and 4.
    ASSERT_EQ(saverecord::WriteHistoryRecord(player.Get(), out.Get(), 1), QLIB_S_OK);
    // Read without restoring: the body is snapshot 2 with pages 3 and 4 as its history.
    out->Seek(0);
    // ReadSave puts the trailer's snapshots into the player even without restoring the game, so
    // the old five must go before counting.
    sp->Snapshots().clear();
    IQCDBNode* body = nullptr;
    ASSERT_EQ(player->ReadSave(out.Get(), nullptr, &body), QLIB_S_OK);
    EXPECT_EQ(Text(body, "page/text/text"), "snapshot 2");
    EXPECT_EQ(Text(body, "history/1/text/text"), "page 3");
    EXPECT_EQ(Text(body, "history/0/text/text"), "page 4");
    EXPECT_EQ(body->FindNode("history/2"), nullptr);
    body->Release();
    ASSERT_EQ(sp->Snapshots().size(), 3u);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(Text(sp->Snapshots()[size_t(n)].page.Get(), "text/text"), "snapshot " + std::to_string(n + 2));
    SaveRecordHeader h = HeaderOf(Bytes(out.Get()));
    EXPECT_EQ(h.Kind(), "SaveData");
    EXPECT_EQ(h.InfoSize(), 0u);
}

TEST_F(HistoryRecord, LastSnapshotAndPositionsPastTheEnd) {
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    // With five snapshots, 3 is the last usable position: it gives snapshot 4, which has no older
    // page, hence no history/0.
    ASSERT_EQ(saverecord::WriteHistoryRecord(player.Get(), out.Get(), 3), QLIB_S_OK);
    out->Seek(0);
    sp->Snapshots().clear();
    IQCDBNode* body = nullptr;
    ASSERT_EQ(player->ReadSave(out.Get(), nullptr, &body), QLIB_S_OK);
    EXPECT_EQ(Text(body, "page/text/text"), "snapshot 4");
    EXPECT_EQ(body->FindNode("history/0"), nullptr);
    body->Release();
    EXPECT_EQ(sp->Snapshots().size(), 1u);
    // 4 would need snapshot 5, one past the end. Adding 1 to 0xFFFFFFFF wraps to 0 in 32 bits, and
    // 0x7FFFFFFF + 1 no longer fits a signed 32-bit index; both must fail as well, with nothing
    // written.
    for (uint32_t i : {4u, 100u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        ref_ptr<QLibMemStream> none = MakeRef<QLibMemStream>();
        EXPECT_EQ(saverecord::WriteHistoryRecord(player.Get(), none.Get(), i), QLIB_E_FAIL) << i;
        EXPECT_EQ(none->GetSize(), 0u);
    }
}

}  // namespace
