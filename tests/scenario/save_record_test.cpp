// The save record format: header, checksum, sections, and damaged records.
#include <unistd.h>

#include "common/system_log_capture.h"
#include "platform/text_encoding.h"
#include "save_record_fixture.h"
#include "storage/cdb_access.h"
#include "storage/lzss.h"

namespace {
using namespace savetest;
using saverecord::SaveRecordHeader;

// Opens a player before each test and lets a test hold a finished record as a plain string, so
// that fields and sections can be checked by byte offset.
class SaveRecord : public SaveTest {
protected:
    void SetUp() override { ASSERT_EQ(OpenPlayer(false), QLIB_S_OK); }

    // A record of a snapshot with two recent pages, written section by section.
    std::string Write(const QLibScenario::SaveSnapshot& s, IQCDBNode* info, const char* kind = nullptr) {
        // A null kind leaves the choice to the writer, which then stores "SaveData". A kind that
        // is given is stored as it is, even when empty.
        ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
        // EXPECT rather than ASSERT: ASSERT returns without a value, which does not compile in a
        // function returning a string. After a failure the caller still gets whatever was written.
        EXPECT_EQ(saverecord::WriteSaveRecord(player.Get(), out.Get(), kind, s, info), QLIB_S_OK);
        return Bytes(out.Get());
    }
    static SaveRecordHeader HeaderOf(const std::string& record) {
        SaveRecordHeader h;
        // The copy has no length check, so the record must hold at least kHeaderSize bytes.
        std::memcpy(h.bytes, record.data(), saverecord::kHeaderSize);
        return h;
    }
};

TEST_F(SaveRecord, KnownChecksums) {
    // All bytes but the fields set below are zero, so the first number depends on the magic alone
    // and the second adds the kind. Fixed numbers are needed here: the other tests compare the
    // writer with HeaderChecksum itself, and would still agree if the algorithm changed and old
    // records stopped loading.
    uint8_t header[saverecord::kHeaderSize] = {};
    std::memcpy(header, saverecord::kMagic, saverecord::kMagicSize);
    EXPECT_EQ(saverecord::HeaderChecksum(header), 10688u);
    std::memcpy(header + saverecord::kKindOffset, "SaveData", 8);
    EXPECT_EQ(saverecord::HeaderChecksum(header), 227908u);
}

TEST_F(SaveRecord, HeaderFieldsAndSections) {
    QLibScenario::SaveSnapshot s = MakeSnapshot("hello");
    // recentPages runs from newest to oldest, so the order of these two pushes decides the numbers
    // checked at the end of the test.
    s.recentPages.push_back(CreateCDBNode());  // newest
    s.recentPages.back()->CreateString("text/text")->Set("newest");
    s.recentPages.push_back(CreateCDBNode());
    s.recentPages.back()->CreateString("text/text")->Set("older");
    s.thumbnail->Write("JPEGDATA", 8);
    ref_ptr<IQCDBNode> info = CreateCDBNode();
    info->CreateString("game/name")->Set("Chapter");

    const std::string record = Write(s, info.Get());
    SaveRecordHeader h = HeaderOf(record);
    // The magic is 20 bytes long: 18 characters up to and including the space, then CR and LF.
    EXPECT_EQ(record.compare(0, 20, "SAVEDATA_Ver_2.00 \r\n"), 0);
    EXPECT_EQ(h.AppName(), "TestApp");
    EXPECT_EQ(h.Kind(), "SaveData");
    // The sum is recomputed over the finished header, which already holds the checksum, so the
    // result must not depend on that field being filled in.
    EXPECT_EQ(h.U32(saverecord::kChecksumOffset), saverecord::HeaderChecksum(h.bytes));
    // The dimensions come from the configured thumbnail size and not from the stream: "JPEGDATA"
    // is no image that a size could be read from.
    EXPECT_EQ(h.ThumbnailWidth(), 800u);
    EXPECT_EQ(h.ThumbnailHeight(), 600u);
    for (uint32_t i = saverecord::kReservedOffset; i < saverecord::kInfoSizeOffset; ++i) EXPECT_EQ(h.bytes[i], 0);
    const std::string infoImage = Image(info.Get());
    ASSERT_EQ(h.InfoSize(), infoImage.size());
    EXPECT_EQ(record.substr(620, infoImage.size()), infoImage);
    // The sections follow the header without padding: information, a four-byte thumbnail length,
    // the thumbnail bytes, the stored body.
    const size_t thumbAt = 620 + infoImage.size();
    // A little-endian length of 8 and then the eight bytes. The explicit count of 12 is needed
    // because the literal contains NULs, at which a plain C string would end.
    EXPECT_EQ(record.substr(thumbAt, 12), std::string("\x08\0\0\0JPEGDATA", 12));
    // The record ends with the stored body: WriteSaveRecord adds no trailer of its own.
    EXPECT_EQ(record.size(), thumbAt + 12 + h.StoredBodySize());

    // Read back in section order.
    ref_ptr<IQStream> in = MemStream(record);
    SaveRecordHeader r;
    // Each reader starts where the one before it left the stream, so header, information,
    // thumbnail and body must be read in this order, even by a caller that wants only the body.
    ASSERT_EQ(saverecord::ReadSaveHeader(player.Get(), in.Get(), r), QLIB_S_OK);
    ref_ptr<IQCDBNode> readInfo;
    ASSERT_EQ(saverecord::ReadSaveInfoPart(in.Get(), r, false, &readInfo), QLIB_S_OK);
    EXPECT_EQ(Image(readInfo.Get()), infoImage);
    std::vector<uint8_t> jpeg;
    ASSERT_EQ(saverecord::ReadSaveThumbnail(in.Get(), &jpeg), QLIB_S_OK);
    EXPECT_EQ(std::string(jpeg.begin(), jpeg.end()), "JPEGDATA");
    // 10 is the recent page limit for snapshots read from a trailer. The null pointer asks for
    // none, so only the tree of the body comes back.
    ref_ptr<IQCDBNode> body = saverecord::ReadSaveBody(player.Get(), in.Get(), r, 10, nullptr);
    ASSERT_TRUE(body);
    EXPECT_EQ(Image(body->FindChild("page")), Image(s.page.Get()));
    EXPECT_EQ(Image(body->FindChild("sequence")), Image(s.sequence.Get()));
    // The snapshot keeps its local data as a stream that already holds a tree image, so the tree
    // read back is turned into an image and compared with the raw bytes.
    EXPECT_EQ(Image(body->FindChild("local")), Bytes(s.local.Get()));
    // The newest recent page has the highest number.
    EXPECT_STREQ(GetCDBString(body.Get(), "history/1/text/text")->Get(), "newest");
    // With two pages, recentPages[0] is stored as history/1 and recentPages[1] as history/0, so
    // the numbers rise with age reversed.
    EXPECT_STREQ(GetCDBString(body.Get(), "history/0/text/text")->Get(), "older");
}

TEST_F(SaveRecord, KindTextsAndMissingParts) {
    QLibScenario::SaveSnapshot s = MakeSnapshot("x");
    EXPECT_EQ(HeaderOf(Write(s, nullptr, "")).Kind(), "");
    EXPECT_EQ(HeaderOf(Write(s, nullptr, "autosave")).Kind(), "autosave");
    // No information: the thumbnail length follows the header; an empty thumbnail
    // stream still stores the configured size.
    const std::string record = Write(s, nullptr);
    SaveRecordHeader h = HeaderOf(record);
    EXPECT_EQ(h.InfoSize(), 0u);
    // With an information size of 0 the thumbnail length sits directly at 620, and its four zero
    // bytes stand for the empty stream.
    EXPECT_EQ(record.substr(620, 4), std::string(4, '\0'));
    EXPECT_EQ(h.ThumbnailWidth(), 800u);
    // Having no stream at all differs from having an empty one: only then is the stored width 0.
    s.thumbnail.Reset();
    EXPECT_EQ(HeaderOf(Write(s, nullptr)).ThumbnailWidth(), 0u);
}

TEST_F(SaveRecord, BodyIsEncipheredUnderTheProductKey) {
    QLibScenario::SaveSnapshot s = MakeSnapshot("a fairly recognisable page text");
    const std::string record = Write(s, nullptr);
    EXPECT_EQ(record.find("recognisable"), std::string::npos);
    // Another product key deciphers to garbage: no body.
    system->CreateString("app/productname_a")->Set("Another Product");
    // The record bytes are unchanged and only app/productname_a differs from the time of writing,
    // so the failure shows that the key is derived from that setting when loading.
    ref_ptr<IQStream> in = MemStream(record);
    EXPECT_EQ(player->LoadGame(in.Get()), QLIB_E_FAIL);
}

TEST_F(SaveRecord, TrailerSnapshotsAreReadUpToTheFirstGap) {
    QLibScenario::SaveSnapshot s = MakeSnapshot("x");
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    ASSERT_EQ(saverecord::WriteSaveRecord(player.Get(), out.Get(), nullptr, s, nullptr), QLIB_S_OK);
    // The trailer is a tree with one child per snapshot, named by its number. It is written by a
    // separate call, at the position where WriteSaveRecord left the stream.
    ref_ptr<IQCDBNode> trailer = CreateCDBNode();
    // Number 2 is left out on purpose. The reader counts up from 0 and stops at the first missing
    // number, so 0 and 1 are read and 3 is not.
    for (const char* n : {"0", "1", "3"}) {
        QLibScenario::SaveSnapshot t = MakeSnapshot(n);
        t.thumbnail->Write(n, 1);
        saverecord::SnapshotToNode(t, trailer->GetNode(n));
    }
    ASSERT_EQ(saverecord::WriteTrailer(out.Get(), trailer.Get()), QLIB_S_OK);
    // Writing left the position at the end, and the readers start from the current position.
    out->Seek(0);
    SaveRecordHeader h;
    ASSERT_EQ(saverecord::ReadSaveHeader(player.Get(), out.Get(), h), QLIB_S_OK);
    // Nothing is asked for from the information and the thumbnail, but both calls must still be
    // made to move the stream on to the body.
    ASSERT_EQ(saverecord::ReadSaveInfoPart(out.Get(), h, true, nullptr), QLIB_S_OK);
    ASSERT_EQ(saverecord::ReadSaveThumbnail(out.Get(), nullptr), QLIB_S_OK);
    std::deque<QLibScenario::SaveSnapshot> snaps;
    ASSERT_TRUE(saverecord::ReadSaveBody(player.Get(), out.Get(), h, 5, &snaps));
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_STREQ(GetCDBString(snaps[0].page.Get(), "text/text")->Get(), "0");
    EXPECT_STREQ(GetCDBString(snaps[1].page.Get(), "text/text")->Get(), "1");
    EXPECT_EQ(Bytes(snaps[1].thumbnail.Get()), "1");
    EXPECT_EQ(Bytes(snaps[1].local.Get()), Bytes(s.local.Get()));
    // The limit is not taken from the trailer: it is the 5 handed to ReadSaveBody.
    EXPECT_EQ(snaps[1].recentPageLimit, 5u);
}

TEST_F(SaveRecord, ShortBodiesStayPlainAndPackingRoundTrips) {
    for (uint32_t n : {1u, 7u, 8u, 100u, 5000u}) {
        std::vector<uint8_t> data(n);
        // The values climb by 2 or 3 and wrap at 256. The first 100 bytes reach only 99 * 7 / 3 =
        // 231, so none repeats, while the 5000 bytes repeat every 768 and give the packer matches
        // to find.
        for (uint32_t i = 0; i < n; ++i) data[i] = uint8_t(i * 7 / 3);
        ref_ptr<IQBuffer> packed = saverecord::PackSaveBody(data.data(), n);
        ASSERT_TRUE(packed);
        // The unpacker is told the original size, so the caller has to keep n next to the packed
        // bytes, as the record header does with its two body sizes.
        ref_ptr<IQBuffer> back = UnpackLZSS(packed->GetData(), packed->GetSize(), n);
        ASSERT_TRUE(back);
        EXPECT_EQ(std::memcmp(back->GetData(), data.data(), n), 0);
    }
}

// Damaged copies of one record: every header byte, every cut, every flipped byte.
class DamagedRecord : public SaveRecord {
protected:
    // The intact record, trailer included. Tests change copies of it and leave it alone.
    std::string record;
    // Offset just past the stored body, where the trailer begins. A record cut here is still a
    // complete game.
    size_t bodyEnd = 0;
    // Images of the running game that TryLoad compares with after a failed load. A test that
    // replaces the running game must take them again before its next TryLoad.
    std::string pageBefore, localBefore;

    void SetUp() override {
        SaveRecord::SetUp();
        Load({{"1", "@main", ""}, {"2", "", "one"}, {"3", "", "two"}, {"", "", ""}});
        ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
        QLibScenario::SaveSnapshot& s = sp->Snapshot();
        s = MakeSnapshot("saved", "main", 3);
        s.thumbnail->Write("THUMB", 5);
        // One backlog entry is enough to make the record carry a trailer, which the assertion on
        // bodyEnd below relies on.
        sp->Snapshots().push_back(MakeSnapshot("older", "main", 2));
        record = Record();
        SaveRecordHeader h = HeaderOf(record);
        // 4 is the thumbnail length word and 5 the size of "THUMB" written above. Changing that
        // text means changing this sum and the one in FlippedBodyBytesNeverHalfApply.
        bodyEnd = 620 + h.InfoSize() + 4 + 5 + h.StoredBodySize();
        ASSERT_LT(bodyEnd, record.size());  // a trailer follows
        // The running game is made to differ from the saved one only after the record is taken.
        // Otherwise a load that applied half of its data could leave the same images and go
        // unnoticed.
        player->GetPageCDB()->CreateString("text/text")->Set("running");
        player->GetLocalCDB()->CreateLong("flag/running")->Set(1);
        pageBefore = Image(player->GetPageCDB());
        localBefore = Image(player->GetLocalCDB());
    }
    // Loads the bytes; on failure checks that the running game is untouched.
    HRESULT TryLoad(const std::string& bytes) {
        ref_ptr<IQStream> in = MemStream(bytes);
        // Counted before the load, because the number of backlog entries depends on what the test
        // did earlier.
        const size_t snapshots = sp->Snapshots().size();
        HRESULT r = player->LoadGame(in.Get());
        // A load must be all or nothing: after a failure page, local data, frames and backlog all
        // have to be as before. After a success nothing is checked here, and the caller is left
        // with the loaded game.
        if (QLibFailed(r)) {
            EXPECT_EQ(Image(player->GetPageCDB()), pageBefore);
            EXPECT_EQ(Image(player->GetLocalCDB()), localBefore);
            EXPECT_EQ(player->GetFrames().size(), 1u);
            EXPECT_EQ(sp->Snapshots().size(), snapshots);
        }
        return r;
    }
};

TEST_F(DamagedRecord, TruncatedAtEveryByte) {
    // The cuts run from an empty file to one missing its last byte. The cut at exactly bodyEnd has
    // no trailer at all and must load like those inside it.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        HRESULT r = TryLoad(record.substr(0, cut));
        // Any cut before the end of the game state leaves a section short; a cut in the
        // optional trailer only leaves the backlog out.
        EXPECT_EQ(r, cut >= bodyEnd ? QLIB_S_OK : QLIB_E_FAIL) << "cut at " << cut;
        if (QLibSucceeded(r)) {
            EXPECT_TRUE(sp->Snapshots().empty()) << "cut at " << cut;
            // A successful load has replaced the running game, so a new one is started, marked
            // again and imaged, or the next failing cut would be compared with stale images.
            ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
            player->GetPageCDB()->CreateString("text/text")->Set("running");
            player->GetLocalCDB()->CreateLong("flag/running")->Set(1);
            pageBefore = Image(player->GetPageCDB());
            localBefore = Image(player->GetLocalCDB());
        }
    }
}

// The backlog trailer is optional: a record whose trailer is missing, cut, empty, over
// its limit or no tree loads its game without the backlog, and the load leaves one line
// in the system log naming why and the file; a whole trailer followed by stray bytes
// keeps its snapshots. Loaded from files, as a player's saves are.
TEST_F(DamagedRecord, TheBacklogTrailerIsOptional) {
    // Builds a trailer's length word, lowest byte first: word(9) gives 09 00 00 00.
    const auto word = [](uint32_t n) {
        return std::string{char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24 & 0xFF)};
    };
    const std::string game = record.substr(0, bodyEnd);
    // The running game holds one backlog entry before the first case, so the 0 expected there also
    // shows that a load clears the old backlog.
    ASSERT_EQ(sp->Snapshots().size(), 1u);
    const struct {
        const char* what;
        std::string bytes;
        size_t snapshots;
        // Cases with stray bytes expect no line: the length word says where the trailer ends, and
        // what follows it is ignored. Zeros straight after the body are another matter, as their
        // first four bytes read as a length of 0, an empty trailer.
        const char* logged;  // the cause in the log line; null: no line
    } cases[] = {
        {"no trailer", game, 0, nullptr},
        {"a whole trailer", record, 1, nullptr},
        {"a whole trailer and stray bytes", record + "junk", 1, nullptr},
        {"a whole trailer and 1 MiB of zeros", record + std::string(1u << 20, '\0'), 1, nullptr},
        {"the length word cut", game + word(9).substr(0, 2), 0, "バックログの記録が途中で切れています。"},
        {"the trailer cut", record.substr(0, record.size() - 3), 0, "バックログの記録が途中で切れています。"},
        {"an empty trailer", game + word(0), 0, "バックログの記録が空です。"},
        {"64 MiB of zeros", game + std::string(64u << 20, '\0'), 0, "バックログの記録が空です。"},
        {"a trailer of 64 MiB + 1", game + word(inputlimit::kSaveTrailerBytes + 1), 0,
         "バックログの記録が大きすぎます。（67108865バイト、上限67108864バイト）"},
        {"no tree", game + word(4) + "junk", 0, "バックログの記録が壊れています。"},
    };
    // A real file is needed because the log line ends with its name.
    const std::string file = dir.Root() + "/trailer.sav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, c.bytes);
        // Created anew for each case and before the load, so the text holds only what this load
        // logged.
        qlibtest::SystemLogCapture log;
        ref_ptr<QLibFileStream> in = MakeRef<QLibFileStream>();
        ASSERT_TRUE(in->Open(file.c_str(), "rb"));
        ASSERT_EQ(player->LoadGame(in.Get()), QLIB_S_OK);
        // The game resumes at the saved page, with the backlog the trailer held.
        EXPECT_EQ(ReadCDBText(player->GetPageCDB(), "text/text"), "saved");
        EXPECT_EQ(sp->Snapshots().size(), c.snapshots);
        const std::string text = log.Text();
        const std::string line =
            platform::Cp932ToUtf8("バックログの記録を読み込めないため、バックログなしでロードしました。");
        if (!c.logged) {
            EXPECT_EQ(text.find(line), std::string::npos) << text;
            continue;
        }
        // Cause and file name must follow the fixed sentence directly. The literals are CP932 and
        // the captured log is UTF-8, hence the conversion before comparing.
        const size_t at = text.find(line + platform::Cp932ToUtf8(c.logged) + " " + file);
        EXPECT_NE(at, std::string::npos) << text;
        // Searching from at + 1 skips the match just found, so any hit would be a second line.
        EXPECT_EQ(text.find(line, at + 1), std::string::npos) << text;  // one line
    }
}

// A stream over another that counts the bytes read through it.
class CountingStream : public QLibUnknown<IQStream> {
public:
    explicit CountingStream(IQStream* inner) : m_inner(inner) {}
    uint32_t Read(void* buffer, uint32_t count) override {
        const uint32_t got = m_inner->Read(buffer, count);
        // Counts the bytes delivered and not those requested, so a huge request that hits the end
        // of the file adds only what was really there.
        read += got;
        return got;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t Seek(uint32_t position) override { return m_inner->Seek(position); }
    uint32_t GetSize() override { return m_inner->GetSize(); }
    uint32_t Tell() override { return m_inner->Tell(); }
    uint64_t read = 0;

private:
    // Keeps the inner stream alive: the lambda that opens the files drops its own reference when
    // it returns.
    ref_ptr<IQStream> m_inner;
};

// A section declared far larger than a save of the game holds, in a file that does
// hold that many bytes (a hole after the real ones), is refused before any of it is
// read or allocated, by every reader, and the reason names the section and its size.
TEST_F(DamagedRecord, SectionsDeclaredPastTheirLimitsAreRefusedUnread) {
    // Above the limits of all the sections, the largest being the trailer's 67108864 bytes, yet
    // small enough for the file to be really extended by that much.
    constexpr uint32_t kDeclared = 250000000;
    constexpr uint64_t kReadAtMost = 64u << 10;  // the real bytes of the record, and then some
    struct Case {
        const char* what;
        uint32_t offset;  // 0: the trailer's length word
        const char* cause;
    } cases[] = {
        {"information", saverecord::kInfoSizeOffset,
         "セーブ情報が大きすぎます。（250000000バイト、上限1048576バイト）"},
        {"stored body", saverecord::kStoredBodySizeOffset,
         "ゲームの状態が大きすぎます。（250000000バイト、上限16777216バイト）"},
        {"unpacked body", saverecord::kBodySizeOffset,
         "ゲームの状態が大きすぎます。（250000000バイト、上限16777216バイト）"},
        // The optional trailer is left out unread: the game loads without its backlog.
        {"trailer", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The trailer case drops the real trailer and puts a length word of its own in its place.
        // The others keep the whole record and change one size in the header.
        std::string bytes = c.offset ? record : record.substr(0, bodyEnd);
        if (c.offset) {
            SaveRecordHeader h = HeaderOf(bytes);
            // The checksum needs no update, since it does not cover the sizes. The header
            // therefore still passes and the limit is what has to refuse the section.
            h.SetU32(c.offset, kDeclared);
            bytes.replace(0, 620, reinterpret_cast<const char*>(h.bytes), 620);
        } else {
            // Lowest byte first: 250000000 is 0x0EE6B280 and is appended as 80 B2 E6 0E.
            for (int i = 0; i < 4; ++i) bytes.push_back(char(kDeclared >> (8 * i)));
        }
        const std::string file = dir.Root() + "/sparse.sav";
        WriteFile(file, bytes);
        // Extends the file by the declared size, so a check against the file's length alone would
        // accept the section. The added part reads as zeros and need not take up disk space.
        ASSERT_EQ(::truncate(file.c_str(), off_t(bytes.size()) + kDeclared), 0) << file;  // a hole
        auto open = [&] {
            ref_ptr<QLibFileStream> f = MakeRef<QLibFileStream>();
            EXPECT_TRUE(f->Open(file.c_str(), "rb")) << file;
            return MakeRef<CountingStream>(f.Get());
        };

        // Only the trailer case loads, and it has to stay last: its load replaces the running
        // game, while the failing cases compare the page with the image taken in SetUp.
        const bool loads = *c.cause == '\0';
        ref_ptr<CountingStream> in = open();
        EXPECT_EQ(player->LoadGame(in.Get()), loads ? QLIB_S_OK : QLIB_E_FAIL);
        EXPECT_LE(in->read, kReadAtMost);
        if (loads) {
            EXPECT_TRUE(sp->Snapshots().empty());
        } else {
            EXPECT_EQ(Image(player->GetPageCDB()), pageBefore);
        }
        in = open();
        SaveRecordHeader header;
        IQCDBNode* tree = nullptr;
        EXPECT_EQ(player->ReadSave(in.Get(), &header, &tree), loads ? QLIB_S_OK : QLIB_E_FAIL);
        // A tree is handed out only on success, and the caller then owns a reference to it that it
        // must release.
        EXPECT_EQ(tree != nullptr, loads);
        if (tree) tree->Release();
        tree = nullptr;
        EXPECT_LE(in->read, kReadAtMost);
        in = open();
        // The result is left unchecked because it differs between the cases; here only the number
        // of bytes read matters.
        player->ReadSaveInfo(in.Get(), &header, nullptr, &tree);
        if (tree) tree->Release();
        EXPECT_LE(in->read, kReadAtMost);

        // The reason, as the load paths tell it.
        in = open();
        ASSERT_EQ(saverecord::ReadSaveHeader(player.Get(), in.Get(), header), QLIB_S_OK);
        // Works from the header alone, so an oversized information or body is named before any
        // section is read. The trailer's size is not in the header, so that case gives an empty
        // text and goes on to read the sections.
        std::string why = saverecord::OversizedSection(header);
        if (why.empty()) {
            EXPECT_EQ(saverecord::ReadSaveInfoPart(in.Get(), header, true, nullptr), QLIB_S_OK);
            EXPECT_EQ(saverecord::ReadSaveThumbnail(in.Get(), nullptr), QLIB_S_OK);
            std::deque<QLibScenario::SaveSnapshot> snapshots;
            // Separate from why: a trailer that is left out does not fail the load, so its reason
            // arrives here and why stays empty.
            std::string leftOut;
            EXPECT_EQ(bool(saverecord::ReadSaveBody(player.Get(), in.Get(), header, 0, &snapshots, &why, &leftOut)),
                      loads);
            if (loads) {
                EXPECT_EQ(leftOut, "バックログの記録が大きすぎます。（250000000バイト、上限67108864バイト）");
            }
        }
        EXPECT_EQ(why, c.cause);
        EXPECT_LE(in->read, kReadAtMost);
    }
    // The record as written still loads.
    EXPECT_EQ(TryLoad(record), QLIB_S_OK);
}

TEST_F(DamagedRecord, HeaderBytesAndForeignApplication) {
    // Goes up to and including the four checksum bytes. The fields behind them are not covered by
    // the sum, and damage there is tested separately.
    for (size_t i = 0; i < saverecord::kChecksumOffset + 4; ++i) {
        std::string bad = record;
        bad[i] = char(bad[i] ^ 0x20);
        EXPECT_EQ(TryLoad(bad), QLIB_E_FAIL) << "byte " << i;
        ref_ptr<IQStream> in = MemStream(bad);
        EXPECT_EQ(player->CheckSave(in.Get()), QLIB_E_FAIL);
    }
    // Another application's record with a correct checksum.
    std::string foreign = record;
    SaveRecordHeader h = HeaderOf(foreign);
    std::memcpy(h.bytes + saverecord::kAppNameOffset, "OtherApp", 8);
    // With the checksum made right again, the application name is the only thing left that can
    // refuse the record.
    h.SetU32(saverecord::kChecksumOffset, saverecord::HeaderChecksum(h.bytes));
    foreign.replace(0, 620, reinterpret_cast<const char*>(h.bytes), 620);
    EXPECT_EQ(TryLoad(foreign), QLIB_E_FAIL);
    ref_ptr<IQStream> in = MemStream(foreign);
    EXPECT_EQ(player->CheckSave(in.Get()), QLIB_E_FAIL);
}

TEST_F(DamagedRecord, HostileSizesFailBeforeAllocating) {
    for (uint32_t offset :
         {saverecord::kInfoSizeOffset, saverecord::kStoredBodySizeOffset, saverecord::kBodySizeOffset}) {
        // The two large values would overflow signed or added sizes. The record's own size is the
        // modest case: plausible at first sight, but more than can follow a header of 620 bytes.
        for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, uint32_t(record.size())}) {
            std::string bad = record;
            SaveRecordHeader h = HeaderOf(bad);
            h.SetU32(offset, value);
            bad.replace(0, 620, reinterpret_cast<const char*>(h.bytes), 620);
            ref_ptr<IQStream> in = MemStream(bad);
            EXPECT_EQ(player->CheckSave(in.Get()), QLIB_S_OK);  // sizes are not in the checksum
            EXPECT_EQ(TryLoad(bad), QLIB_E_FAIL) << offset << " " << value;
        }
    }
    // A thumbnail length past the end.
    std::string bad = record;
    const size_t at = 620 + HeaderOf(record).InfoSize();
    // Sets the highest byte of the little-endian length, turning 5 into 0x7F000005, about two
    // thousand million bytes.
    bad[at + 3] = '\x7F';
    EXPECT_EQ(TryLoad(bad), QLIB_E_FAIL);
}

TEST_F(DamagedRecord, FlippedBodyBytesNeverHalfApply) {
    SaveRecordHeader h = HeaderOf(record);
    const size_t bodyAt = 620 + h.InfoSize() + 4 + 5;
    int failed = 0;
    // Covers the stored body only, since bodyEnd leaves out the trailer. XOR with a value other
    // than zero changes every byte, so no round tests an intact record by accident.
    for (size_t i = bodyAt; i < bodyEnd; ++i) {
        std::string bad = record;
        bad[i] = char(bad[i] ^ 0x5A);
        HRESULT r = TryLoad(bad);  // checks the state on failure
        if (QLibFailed(r))
            ++failed;
        else
            ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
        // After a load that succeeded, the marks and images are renewed so that the next failure
        // is compared with the game now running.
        if (QLibSucceeded(r)) {
            player->GetPageCDB()->CreateString("text/text")->Set("running");
            player->GetLocalCDB()->CreateLong("flag/running")->Set(1);
            pageBefore = Image(player->GetPageCDB());
            localBefore = Image(player->GetLocalCDB());
        }
    }
    // The format has no checksum over the body; most damage still fails to unpack.
    EXPECT_GT(failed, int(bodyEnd - bodyAt) / 2);
}

TEST_F(DamagedRecord, ChangedInfoSizePassesTheHeaderCheckOnly) {
    std::string bad = record;
    SaveRecordHeader h = HeaderOf(bad);
    // Three bytes too many make the information swallow part of the thumbnail length word, so its
    // image no longer parses although the file holds enough bytes.
    h.SetU32(saverecord::kInfoSizeOffset, h.InfoSize() + 3);
    bad.replace(0, 620, reinterpret_cast<const char*>(h.bytes), 620);
    ref_ptr<IQStream> in = MemStream(bad);
    // CheckSave looks at the header only and does not notice the wrong size. The stream is then
    // made anew, because reading has moved its position.
    EXPECT_EQ(player->CheckSave(in.Get()), QLIB_S_OK);
    in = MemStream(bad);
    IQCDBNode* info = nullptr;
    EXPECT_EQ(player->ReadSaveInfo(in.Get(), nullptr, nullptr, &info), QLIB_E_FAIL);
    // On failure the out pointer stays null, so there is nothing for the caller to release.
    EXPECT_EQ(info, nullptr);
}

}  // namespace
