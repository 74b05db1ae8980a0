// Saving and loading games: round trips at every page of a small story, file saves
// that fail without touching the old record, reading records without restoring.
#include "save_record_fixture.h"

namespace {
using namespace savetest;

const std::string A = kArrow;

// A story with a pending gosub, a macro and a menu.
const Rows kStory = {{"1", "@main", ""},
                     {"2", "", "one"},
                     {"3", "$gosub sub,back", ""},
                     {"4", "*back", ""},
                     {"5", "", "after sub"},
                     {"6", "$macro m_label,back2,hello", ""},
                     {"7", "*back2", ""},
                     {"8", "", "after macro"},
                     {"9", "$menu_begin Which?", ""},
                     {A, "$menu_item 1,Left,left", ""},
                     {A, "$menu_item 2,Right,right", ""},
                     {A, "$menu_end", ""},
                     {"10", "", "never"},
                     {"", "", ""},
                     {"20", "*left", ""},
                     {"21", "", "went left"},
                     {"", "", ""},
                     {"30", "*right", ""},
                     {"31", "", "went right"},
                     {"32", "", "the end"},
                     {"", "", ""},
                     {"40", "&sub", ""},
                     {"41", "", "in sub one"},
                     {"42", "", "in sub two"},
                     {"", "", ""},
                     {"50", "&m_label", ""},
                     {"51", "", "in macro"},
                     {"", "", ""}};

class SaveGame : public SaveTest {
protected:
    void SetUp() override {
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
        Load(kStory);
        director->choice = 2;
    }
    Texts PlayedTexts(FakeDirector& d) {
        Texts out;
        for (auto& t : d.Texts())
            if (!t.empty()) out.push_back(t);
        return out;
    }
};

TEST_F(SaveGame, RoundTripAtEveryPage) {
    // The whole story once, to know the pages.
    ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    const Texts all = PlayedTexts(*director);
    ASSERT_EQ(all, (Texts{"one", "in sub one", "in sub two", "after sub", "in macro", "after macro", "went right",
                          "the end"}));

    for (size_t k = 0; k < all.size(); ++k) {
        SCOPED_TRACE("saved at " + all[k]);
        // Play until page k, save there, and keep what the checkpoint held.
        ref_ptr<SavePlayer> first = MakeRef<SavePlayer>();
        ref_ptr<QLibMemStream> record = MakeRef<QLibMemStream>();
        std::string page, local, sequence;
        ref_ptr<FakeDirector> d = MakeRef<FakeDirector>();
        d->choice = 2;
        d->onPlay = [&](IQCDBNode* p) {
            IQCDBDataString* t = GetCDBString(p, "text/text");
            if (t && all[k] == t->Get() && record->GetSize() == 0) {
                EXPECT_EQ(first->SaveGame(record.Get(), nullptr), QLIB_S_OK);
                page = Image(first->Snapshot().page.Get());
                sequence = Image(first->Snapshot().sequence.Get());
                local = Bytes(first->Snapshot().local.Get());
                return QLIB_SC_SEQ_EXIT;
            }
            return QLIB_SC_SEQ_CONTINUE;
        };
        ref_ptr<IQCDBNode> sys = CreateCDBNode();
        sys->CopyFrom(system.Get());
        ASSERT_EQ(first->Open(sys.Get(), false), QLIB_S_OK);
        ASSERT_EQ(first->AppendFile(MemStream(StoryCsv(kStory)).Get(), "main"), QLIB_S_OK);
        ASSERT_EQ(first->NewGame("main"), QLIB_S_OK);
        first->GetLocalCDB()->CreateString("game/save/uid")->Set("0123456789ABCDEF");
        ASSERT_EQ(first->Run(d.Get()), QLIB_S_OK);
        ASSERT_GT(record->GetSize(), 0u);

        // Load into the test's player (a running game of its own) and compare.
        ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
        record->Seek(0);
        ASSERT_EQ(player->LoadGame(record.Get()), QLIB_S_OK);
        EXPECT_EQ(Image(player->GetPageCDB()), page);
        ref_ptr<IQCDBNode> expectedLocal = CreateCDBNode();
        ref_ptr<IQStream> localStream = MemStream(local);
        expectedLocal->Load(localStream.Get());
        expectedLocal->CreateString("autosave/lastload_saveuid")
            ->Set(expectedLocal->CreateString("game/save/uid")->Get());
        EXPECT_EQ(Image(player->GetLocalCDB()), Image(expectedLocal.Get()));
        // The loaded uid (the player renews it after pages with text) is the last loaded one.
        const std::string uid = GetCDBString(player->GetLocalCDB(), "game/save/uid")->Get();
        EXPECT_FALSE(uid.empty());
        EXPECT_EQ(GetCDBString(player->GetLocalCDB(), "autosave/lastload_saveuid")->Get(), uid);
        // The frames as the checkpoint wrote them, the last one current.
        ref_ptr<IQCDBNode> frames = CreateCDBNode();
        int i = 0;
        for (auto& f : player->GetFrames()) {
            frames->CreateLong((std::to_string(i) + "/lineno").c_str())->Set(f.line);
            frames->CreateString((std::to_string(i++) + "/label").c_str())->Set(f.label.fullName.c_str());
        }
        EXPECT_EQ(Image(frames.Get()), sequence);
        EXPECT_EQ(player->GetCurrentFrame(), &player->GetFrames().back());

        // The loaded game plays on from the saved page.
        ref_ptr<FakeDirector> after = MakeRef<FakeDirector>();
        after->choice = 2;
        ASSERT_EQ(player->Run(after.Get()), QLIB_S_OK);
        EXPECT_EQ(PlayedTexts(*after), Texts(all.begin() + long(k), all.end()));
    }
}

TEST_F(SaveGame, HistoryPagesPlayTimeAndThumbnail) {
    ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
    QLibScenario::SaveSnapshot& s = sp->Snapshot();
    s = MakeSnapshot("saved", "main", 5);
    for (int n = 0; n < 3; ++n) {
        s.recentPages.push_back(CreateCDBNode());
        s.recentPages.back()->CreateString("text/text")->Set(("page " + std::to_string(n)).c_str());
    }
    s.thumbnail->Write("JPEG", 4);
    {
        ref_ptr<IQCDBNode> local = CreateCDBNode();
        ref_ptr<IQStream> in = MemStream(Bytes(s.local.Get()));
        local->Load(in.Get());
        local->CreateLong("game/playtime")->Set(3600);
        s.local = MakeRef<QLibMemStream>();
        local->Save(s.local.Get());
    }
    const std::string record = Record();
    ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
    ref_ptr<IQStream> in = MemStream(record);
    ASSERT_EQ(player->LoadGame(in.Get()), QLIB_S_OK);
    EXPECT_EQ(sp->PlayTimeBase(), 3600u);
    EXPECT_EQ(Bytes(sp->Snapshot().thumbnail.Get()), "JPEG");
    ASSERT_EQ(player->GetFrames().size(), 1u);
    EXPECT_EQ(player->GetFrames().back().line, 5);
    // Read without restoring: the body's history numbering, newest highest.
    in = MemStream(record);
    IQCDBNode* body = nullptr;
    uint8_t header[620];
    ASSERT_EQ(player->ReadSave(in.Get(), header, &body), QLIB_S_OK);
    ref_ptr<IQCDBNode> held;
    held.Attach(body);
    EXPECT_STREQ(GetCDBString(body, "history/2/text/text")->Get(), "page 0");
    EXPECT_STREQ(GetCDBString(body, "history/0/text/text")->Get(), "page 2");
    EXPECT_EQ(std::memcmp(header, record.data(), 620), 0);
}

TEST_F(SaveGame, MissingLabelFailsWithTheGameUntouched) {
    ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
    sp->Snapshot() = MakeSnapshot("saved", "gone", 1);
    const std::string record = Record();
    sp->Snapshot() = MakeSnapshot("saved", "main", 99);  // a line the label does not have
    const std::string record2 = Record();
    const std::string page = Image(player->GetPageCDB()), local = Image(player->GetLocalCDB());
    for (const std::string* r : {&record, &record2}) {
        ref_ptr<IQStream> in = MemStream(*r);
        EXPECT_EQ(player->LoadGame(in.Get()), QLIB_E_FAIL);
        EXPECT_EQ(Image(player->GetPageCDB()), page);
        EXPECT_EQ(Image(player->GetLocalCDB()), local);
        ASSERT_EQ(player->GetFrames().size(), 1u);
        EXPECT_EQ(player->GetFrames().back().label.fullName, "main");
    }
}

TEST_F(SaveGame, NothingBeforeTheFirstCheckpoint) {
    ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    EXPECT_EQ(player->SaveGame(out.Get(), nullptr), QLIB_E_FAIL);
    EXPECT_EQ(out->GetSize(), 0u);
}

// A stream that takes only its first `room` bytes, as a full disk would.
class FullStream : public QLibMemStream {
public:
    explicit FullStream(uint32_t room) : m_room(room) {}
    uint32_t Write(const void* b, uint32_t n) override {
        uint32_t take = std::min(n, m_room - std::min(m_room, GetSize()));
        return take ? QLibMemStream::Write(b, take) : 0;
    }

private:
    uint32_t m_room;
};

// A player whose save runs into a full disk after some bytes.
class FullDiskPlayer : public SavePlayer {
public:
    uint32_t room = 0;
    HRESULT SaveGame(IQStream* stream, const char* kind) override {
        ref_ptr<FullStream> full = MakeRef<FullStream>(room);
        HRESULT r = SavePlayer::SaveGame(full.Get(), kind);
        const std::string bytes = Bytes(full.Get());
        stream->Write(bytes.data(), uint32_t(bytes.size()));
        return r;
    }
};

TEST_F(SaveGame, FullDiskLeavesTheOldFileIntact) {
    ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
    sp->Snapshot() = MakeSnapshot("saved", "main", 1);
    const std::string path = dir.Root() + "/slot01.sav";
    ASSERT_EQ(player->SaveGameFile(path.c_str(), nullptr), QLIB_S_OK);
    const std::string old = ReadFileBytes(path);
    ASSERT_EQ(player->CheckSaveFile(path.c_str()), QLIB_S_OK);

    const uint32_t total = uint32_t(old.size());
    for (uint32_t room : {0u, 100u, 620u, total / 2, total - 1}) {
        ref_ptr<FullStream> full = MakeRef<FullStream>(room);
        EXPECT_EQ(player->SaveGame(full.Get(), nullptr), QLIB_E_FAIL) << room;
    }
    ref_ptr<FullDiskPlayer> fp = MakeRef<FullDiskPlayer>();
    ref_ptr<IQCDBNode> sys = CreateCDBNode();
    sys->CopyFrom(system.Get());
    ASSERT_EQ(fp->Open(sys.Get(), false), QLIB_S_OK);
    fp->Snapshot() = MakeSnapshot("newer", "main", 1);
    fp->room = total / 2;
    EXPECT_EQ(fp->SaveGameFile(path.c_str(), nullptr), QLIB_E_FAIL);
    EXPECT_EQ(ReadFileBytes(path), old);
    // Nothing but the record in the folder (no temporary file left).
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Root()))
        if (e.is_regular_file()) ++files;
    EXPECT_EQ(files, 1);
    // A folder missing above the save's own: nothing is created (the save's own folder
    // alone is made, inside a folder that is there).
    EXPECT_EQ(player->SaveGameFile((dir.Root() + "/nowhere/deeper/x.sav").c_str(), nullptr), QLIB_E_FAIL);
    EXPECT_FALSE(Exists(dir.Root() + "/nowhere"));
}

TEST_F(SaveGame, ReadSaveInfoHandsOutWhatTheRecordHas) {
    ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
    sp->Snapshot() = MakeSnapshot("saved", "main", 1);
    sp->Snapshot().thumbnail->Write("JP", 2);
    const std::string record = Record();
    // Information: the director's tree (none without a run: an empty tree).
    ref_ptr<IQStream> in = MemStream(record);
    IQCDBNode* info = nullptr;
    IQBg* thumb = nullptr;
    ASSERT_EQ(player->ReadSaveInfo(in.Get(), nullptr, nullptr, &info), QLIB_S_OK);
    ASSERT_NE(info, nullptr);
    info->Release();
    const uint32_t afterInfo = in->Tell();
    EXPECT_EQ(afterInfo, 620 + saverecord::SaveRecordHeader{}.InfoSize() + (afterInfo - 620));
    // With a thumbnail place the stream moves past the thumbnail; no decoder, no picture.
    in = MemStream(record);
    ASSERT_EQ(player->ReadSaveInfo(in.Get(), nullptr, &thumb, nullptr), QLIB_S_OK);
    EXPECT_EQ(in->Tell(), afterInfo + 6);
    EXPECT_EQ(thumb, nullptr);
    // A decoder gets exactly the stored bytes.
    static std::string seen;
    saverecord::SetThumbnailDecoder([](IQStream* s, IQBg**) {
        seen = Bytes(s);
        return false;
    });
    in = MemStream(record);
    ASSERT_EQ(player->ReadSaveInfo(in.Get(), nullptr, &thumb, nullptr), QLIB_S_OK);
    saverecord::SetThumbnailDecoder(nullptr);
    EXPECT_EQ(seen, "JP");
    EXPECT_EQ(thumb, nullptr);
    EXPECT_EQ(player->ReadSaveInfoFile((dir.Root() + "/none.sav").c_str(), nullptr, nullptr, nullptr), QLIB_E_FAIL);
}

}  // namespace
