// Checkpoints: play time, the autosave uid, the frames, the history part, the local
// tree, the save uid form and thumbnails through a registered maker.
#include <gtest/gtest.h>

#include "checkpoint_fixture.h"
#include "core/if_singleton.h"
#include "platform/clock.h"
#include "scenario/thumbnail.h"

namespace sctest {
namespace {

// Checks what a checkpoint stores and what it leaves alone. The fixture sets a manual clock to
// 5000 ms and starts a game on it, so play time depends only on how far a test moves the clock.
// Tests change the live trees, frames or history, call Checkpoint and read the copy back from
// Backlog().Current(). ThumbnailTest adds a fake picture maker registered as a singleton; pictures
// are made by their own calls, and a checkpoint leaves them in place.
class CheckpointTest : public StateTest {
protected:
    platform::ManualClock clock{5000};
    void SetUp() override {
        StateTest::SetUp();
        sp->NewGame(nullptr);  // play start on the manual clock
    }
    int32_t PlayTime() { return sp->GetLocalCDB()->CreateLong("game/playtime")->Get(); }
};

TEST_F(CheckpointTest, PlayTimeRoundsHalfUp) {
    struct Case {
        uint32_t elapsed;
        uint32_t base;
        int32_t seconds;
    };
    // Elapsed milliseconds round half up to seconds and the base is added in seconds: 1499 gives
    // 1, 1500 gives 2, and 61500 with base 100 gives 62 + 100 = 162.
    for (Case c : {Case{0, 0, 0}, Case{499, 0, 0}, Case{1499, 0, 1}, Case{1500, 0, 2}, Case{61500, 100, 162}}) {
        clock.Set(5000 + c.elapsed);
        sp->Backlog().SetPlayTimeBase(c.base);
        sp->Checkpoint("");
        EXPECT_EQ(PlayTime(), c.seconds) << c.elapsed;
    }
    // The clock wraps: elapsed time is taken modulo 2^32.
    sp->NewGame(nullptr);
    clock.Set(0xFFFFFFFFu);
    // Restarting here puts the play start on the last tick before the wrap, and 2999 - 0xFFFFFFFF
    // is 3000 modulo 2^32. A new game also has to drop the base of 100 left by the last case, or
    // the result would be 103.
    sp->NewGame(nullptr);
    clock.Set(2999);  // 3000 ms after the start
    sp->Checkpoint("");
    EXPECT_EQ(PlayTime(), 3);
}

TEST_F(CheckpointTest, DisabledCheckpointChangesNothing) {
    clock.Advance(2000);
    sp->Checkpoint("");
    // Holding a reference keeps the old page alive, so the pointer comparison below cannot match a
    // new page that reuses its address.
    ref_ptr<IQCDBNode> page = sp->Backlog().Current().page;
    sp->SetCheckpointsEnabled(false);
    clock.Advance(5000);
    sp->GetPageCDB()->CreateString("mark")->Set("new");
    sp->Checkpoint("autosave");
    EXPECT_EQ(PlayTime(), 2);
    EXPECT_EQ(sp->Backlog().Current().page.Get(), page.Get());
    EXPECT_EQ(sp->GetLocalCDB()->GetData("game/lastautosave/save_uid"), nullptr);
}

TEST_F(CheckpointTest, AutosaveKindRemembersTheUid) {
    IQCDBNode* local = sp->GetLocalCDB();
    local->CreateString("game/save/uid")->Set("U1");
    sp->Checkpoint("");
    EXPECT_EQ(local->GetData("game/lastautosave/save_uid"), nullptr);
    sp->Checkpoint("autosave");
    EXPECT_EQ(Text(local, "game/lastautosave/save_uid"), "U1");
    local->CreateString("game/save/uid")->Set("U2");
    sp->Checkpoint("Autosave");  // exact text only
    EXPECT_EQ(Text(local, "game/lastautosave/save_uid"), "U1");
}

TEST_F(CheckpointTest, CopiesPageFramesAndLocalTree) {
    sp->GetPageCDB()->CreateString("mark")->Set("before");
    sp->Push("@a", "", 3);
    sp->Push("&s", "", 7);
    sp->Push("&s", "x", 9);
    sp->GetLocalCDB()->CreateLong("v")->Set(5);
    clock.Advance(4000);
    sp->Checkpoint("");
    // Later changes of the live state do not reach the checkpoint.
    sp->GetPageCDB()->CreateString("mark")->Set("after");
    sp->GetLocalCDB()->CreateLong("v")->Set(6);

    EXPECT_EQ(Text(sp->Backlog().Current().page.Get(), "mark"), "before");
    IQCDBNode* seq = sp->Backlog().Current().sequence.Get();
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(Text(seq, "0/label"), "@a");
    EXPECT_EQ(Text(seq, "2/label"), "&s.x");
    EXPECT_EQ(seq->CreateLong("1/lineno")->Get(), 7);
    EXPECT_EQ(seq->CreateLong("2/lineno")->Get(), 9);
    EXPECT_EQ(seq->FindNode("3"), nullptr);

    ref_ptr<IQCDBNode> local = CreateCDBNode();
    // The local tree is kept as a saved stream, so it is rewound and loaded into a fresh tree
    // before its values can be read.
    sp->Backlog().Current().local->Seek(0);
    ASSERT_GT(local->Load(sp->Backlog().Current().local.Get()), 0u);
    EXPECT_EQ(local->CreateLong("v")->Get(), 5);
    // The play time is inside the saved copy, so Checkpoint has to write it to the local tree
    // before saving that tree.
    EXPECT_EQ(local->CreateLong("game/playtime")->Get(), 4);
}

TEST_F(CheckpointTest, HistoryPartFollowsItsLimit) {
    struct Case {
        int32_t limit;
        size_t pages;
    };
    // A limit of 2 keeps two pages, -1 keeps none, 0 keeps all and 9 is capped by the five that
    // exist. Each round expects no more than its own five pages, so those of earlier rounds must
    // not carry over.
    for (Case c : {Case{2, 2}, Case{-1, 0}, Case{0, 5}, Case{9, 5}}) {
        sp->SetHistoryLimits(0, c.limit);
        for (const char* t : {"a", "b", "c", "d", "e"}) sp->AddHistoryPage(Page(t).Get(), true);
        sp->Checkpoint("");
        ASSERT_EQ(sp->Backlog().Current().recentPages.size(), c.pages) << c.limit;
        if (c.pages) {
            // Shared with the backlog, newest first.
            EXPECT_EQ(sp->Backlog().Current().recentPages[0].Get(), sp->GetHistoryPage(0));
            EXPECT_EQ(Text(sp->Backlog().Current().recentPages[0].Get(), "text/text"), "e");
        }
    }
}

TEST(SaveUid, FileTimeText) {
    // 2011-01-01 00:00:00.000 UTC.
    EXPECT_EQ(FormatSaveUid(129383136000000000ull), "D534C00001CBA946");
    EXPECT_EQ(FormatSaveUid(0), "0000000000000000");
    EXPECT_EQ(FormatSaveUid(0xFFFFFFFF00000001ull), "00000001FFFFFFFF");
}

TEST_F(CheckpointTest, RenewedUidIsSixteenUpperHexDigits) {
    sp->RenewSaveUid();
    std::string uid = Text(sp->GetLocalCDB(), "game/save/uid");
    ASSERT_EQ(uid.size(), 16u);
    EXPECT_EQ(uid.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Millisecond resolution: the low four decimal digits of the file time are 0.
    uint64_t low = std::stoull(uid.substr(0, 8), nullptr, 16);
    uint64_t high = std::stoull(uid.substr(8, 8), nullptr, 16);
    EXPECT_EQ(((high << 32) | low) % 10000u, 0u);
}

// A maker standing in for the display: writes its "picture" or fails as told.
class FakeMaker : public QLibUnknown<IQScThumbnailMaker> {
public:
    HRESULT result = QLIB_S_OK;
    std::string picture = "JPEG";
    std::string options;
    int calls = 0;
    HRESULT WriteThumbnail(IQStream* out, const char* opts) override {
        ++calls;
        options = opts ? opts : "";
        // Success writes the whole picture, QLIB_E_NO_OBJECT writes nothing, and another failure
        // leaves 7 bytes behind, so a caller that ignored the result would keep a broken picture.
        if (result == QLIB_S_OK)
            out->Write(picture.data(), uint32_t(picture.size()));
        else if (result != QLIB_E_NO_OBJECT)
            out->Write("partial", 7);
        return result;
    }
};

class ThumbnailTest : public CheckpointTest {
protected:
    ref_ptr<FakeMaker> maker = MakeRef<FakeMaker>();
    void SetUp() override {
        CheckpointTest::SetUp();
        QLibIfSingleton<IQScThumbnailMaker>::Set(IQScThumbnailMaker::IID, maker.Get());
        system->CreateLong("savedata/thumbnail")->Set(1);
    }
    void TearDown() override {
        QLibIfSingleton<IQScThumbnailMaker>::Set(IQScThumbnailMaker::IID, nullptr);
        CheckpointTest::TearDown();
    }
    // Rewinds before reading and leaves the position at the end, so the next picture has to
    // replace the old content, not be appended to it.
    std::string Thumbnail() {
        QLibMemStream* s = sp->Backlog().Current().thumbnail.Get();
        std::string bytes(s->GetSize(), '\0');
        s->Seek(0);
        s->Read(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }
};

TEST_F(ThumbnailTest, WrittenWithTheCheckpointsOptions) {
    EXPECT_EQ(sp->MakeThumbnailQuiet(), QLIB_S_OK);
    EXPECT_EQ(Thumbnail(), "JPEG");
    EXPECT_EQ(maker->options, "<jpeg quality=50 baseline=enable method=fast>");
    maker->picture = "NEXT";
    EXPECT_EQ(sp->MakeThumbnail(nullptr), QLIB_S_OK);
    EXPECT_EQ(Thumbnail(), "NEXT");
    // A checkpoint keeps the picture.
    sp->Checkpoint("");
    EXPECT_EQ(Thumbnail(), "NEXT");
}

TEST_F(ThumbnailTest, OffOrWithoutBackBufferKeepsThePrevious) {
    sp->MakeThumbnailQuiet();
    system->CreateLong("savedata/thumbnail")->Set(0);
    maker->picture = "NEW";
    sp->MakeThumbnailQuiet();
    EXPECT_EQ(maker->calls, 1);
    EXPECT_EQ(Thumbnail(), "JPEG");
    system->CreateLong("savedata/thumbnail")->Set(1);
    // Here the maker is asked but has no picture to give. That is not treated as a failed write,
    // so the stored picture stays.
    maker->result = QLIB_E_NO_OBJECT;
    sp->MakeThumbnailQuiet();
    EXPECT_EQ(Thumbnail(), "JPEG");
}

TEST_F(ThumbnailTest, FailedWriteLeavesTheStreamEmpty) {
    sp->MakeThumbnailQuiet();
    maker->result = QLIB_E_FAIL;
    sp->MakeThumbnailQuiet();
    // Both the 7 partial bytes and the earlier JPEG are gone; a failed write does not bring back
    // the previous picture.
    EXPECT_EQ(Thumbnail(), "");
}

TEST_F(CheckpointTest, NoMakerRegisteredMakesNothing) {
    system->CreateLong("savedata/thumbnail")->Set(1);
    EXPECT_EQ(sp->MakeThumbnailQuiet(), QLIB_S_OK);
    EXPECT_EQ(sp->Backlog().Current().thumbnail->GetSize(), 0u);
}

}  // namespace
}  // namespace sctest
