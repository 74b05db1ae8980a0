// Backlog: entries and their snapshots, merging of continued pages, limits, the uid
// test after a load, and the snapshot node form.
#include <gtest/gtest.h>

#include "checkpoint_fixture.h"
#include "scenario/save_record.h"

namespace sctest {
namespace {

using BacklogTest = StateTest;

// Entry i and snapshot i describe the same page: the snapshot holds the page node the
// checkpoint of that line saw (marked "C" + the entry's text).
void ExpectAligned(StatePlayer& p) {
    ASSERT_EQ(size_t(p.GetHistoryCount()), p.Backlog().Snapshots().size());
    for (int32_t i = 0; i < p.GetHistoryCount(); ++i) {
        std::string text = StateTest::Text(p.GetHistoryPage(i), "text/text");
        EXPECT_EQ(StateTest::Text(p.Backlog().Snapshots()[size_t(i)].page.Get(), "mark"), "C" + text) << i;
    }
}

TEST_F(BacklogTest, FivePagesWithSnapshotsNewestFirst) {
    sp->SetHistoryLimits(0, 0);
    for (const char* t : {"a", "b", "c", "d", "e"}) PlayLine(t);
    ASSERT_EQ(sp->GetHistoryCount(), 5);
    EXPECT_EQ(Text(sp->GetHistoryPage(0), "text/text"), "e");
    EXPECT_EQ(Text(sp->GetHistoryPage(4), "text/text"), "a");
    EXPECT_EQ(sp->GetHistoryPage(5), nullptr);
    EXPECT_EQ(sp->GetHistoryPage(-1), nullptr);
    ExpectAligned(*sp);
    EXPECT_TRUE(sp->IsValidSnapshotIndex(4));
    EXPECT_FALSE(sp->IsValidSnapshotIndex(5));
    EXPECT_FALSE(sp->IsValidSnapshotIndex(-1));

    // Entries are private copies: the caller's page and later checkpoints change nothing.
    ref_ptr<IQCDBNode> page = Page("f");
    sp->AddHistoryPage(page.Get(), true);
    page->CreateString("text/text")->Set("changed");
    EXPECT_EQ(Text(sp->GetHistoryPage(0), "text/text"), "f");
    // Snapshots are deep copies of the checkpoint (here still the one of "e").
    sp->Backlog().Current().page->CreateString("mark")->Set("later");
    EXPECT_EQ(Text(sp->Backlog().Snapshots()[0].page.Get(), "mark"), "Ce");
}

TEST_F(BacklogTest, LimitKeepsTheNewestOfBothLists) {
    struct Case {
        int32_t limit;
        int32_t kept;
    };
    for (Case c : {Case{3, 3}, Case{0, 5}, Case{-1, 5}, Case{1, 1}}) {
        sp->SetHistoryLimits(c.limit, c.limit);
        sp->Backlog().Snapshots().clear();
        for (const char* t : {"a", "b", "c", "d", "e"}) PlayLine(t);
        ASSERT_EQ(sp->GetHistoryCount(), c.kept) << c.limit;
        EXPECT_EQ(Text(sp->GetHistoryPage(0), "text/text"), "e");
        ExpectAligned(*sp);
    }
}

TEST_F(BacklogTest, ContinuedPagesMergeIntoOneEntry) {
    sp->SetHistoryLimits(0, 0);
    sp->Checkpoint("");
    ref_ptr<IQCDBNode> a = Page("A", "va", "ta", "nameA");
    a->CreateLong("plane/bg/no")->Set(1);
    ref_ptr<IQCDBNode> b = Page("B", "vb", "tb", "nameB");
    sp->AddHistoryPage(a.Get(), false);
    sp->AddHistoryPage(b.Get(), true);
    ASSERT_EQ(sp->GetHistoryCount(), 1);
    IQCDBNode* entry = sp->GetHistoryPage(0);
    EXPECT_EQ(Text(entry, "text/text"), "AB");
    EXPECT_EQ(Text(entry, "text/voice"), "va|vb");
    EXPECT_EQ(Text(entry, "text/true_name"), "ta|tb");
    EXPECT_EQ(Text(entry, "text/name"), "nameB");
    EXPECT_EQ(entry->FindNode("plane"), nullptr);     // every other item is the last page's
    EXPECT_EQ(sp->Backlog().Snapshots().size(), 1u);  // only the entry's first page took one

    // The next page starts a new entry; a missing voice still gets its "|".
    sp->AddHistoryPage(Page("C").Get(), false);
    sp->AddHistoryPage(Page("D", "vd").Get(), true);
    ASSERT_EQ(sp->GetHistoryCount(), 2);
    EXPECT_EQ(Text(sp->GetHistoryPage(0), "text/text"), "CD");
    EXPECT_EQ(Text(sp->GetHistoryPage(0), "text/voice"), "|vd");
    EXPECT_EQ(Text(sp->GetHistoryPage(0), "text/true_name"), "|");
}

TEST_F(BacklogTest, NoSnapshotWithoutACheckpointOrBeforeTheFirstUid) {
    sp->AddHistoryPage(Page("x").Get(), true);
    EXPECT_EQ(sp->GetHistoryCount(), 1);
    EXPECT_TRUE(sp->Backlog().Snapshots().empty());
    // The first page of a new game: no uid yet, equal to the (empty) loaded one. The
    // oldest entry then has no snapshot; the lists stay aligned from the newest.
    sp->NewGame(nullptr);
    sp->GetPageCDB()->CreateString("mark")->Set("Ca");
    sp->Checkpoint("");
    sp->AddHistoryPage(Page("a").Get(), true);
    EXPECT_TRUE(sp->Backlog().Snapshots().empty());
    sp->RenewSaveUid();
    PlayLine("b");
    ASSERT_EQ(sp->GetHistoryCount(), 2);
    ASSERT_EQ(sp->Backlog().Snapshots().size(), 1u);
    EXPECT_EQ(Text(sp->Backlog().Snapshots()[0].page.Get(), "mark"), "Cb");
    EXPECT_FALSE(sp->IsValidSnapshotIndex(1));
}

TEST_F(BacklogTest, PageRightAfterALoadTakesNoSecondSnapshot) {
    sp->SetHistoryLimits(0, 0);
    PlayLine("a");
    PlayLine("b");
    // What a load leaves: the saved snapshots, the loaded uid remembered.
    IQCDBNode* local = sp->GetLocalCDB();
    local->CreateString("autosave/lastload_saveuid")->Set(local->CreateString("game/save/uid")->Get());
    sp->GetPageCDB()->CreateString("mark")->Set("Cc");
    sp->Checkpoint("");
    sp->AddHistoryPage(Page("c").Get(), true);
    EXPECT_EQ(sp->GetHistoryCount(), 3);
    EXPECT_EQ(sp->Backlog().Snapshots().size(), 2u);
    // The uid moves on after the page: the next page records both.
    local->CreateString("game/save/uid")->Set("after");
    PlayLine("d");
    EXPECT_EQ(sp->GetHistoryCount(), 4);
    EXPECT_EQ(sp->Backlog().Snapshots().size(), 3u);
    EXPECT_EQ(Text(sp->Backlog().Snapshots()[0].page.Get(), "mark"), "Cd");
}

TEST_F(BacklogTest, ClearKeepsSnapshotsAndRealignsOnTheNextPage) {
    sp->SetHistoryLimits(0, 0);
    PlayLine("a");
    PlayLine("b", false);
    sp->Backlog().Current().recentPages.push_back(Page("r"));
    sp->ClearHistory();
    EXPECT_EQ(sp->GetHistoryCount(), 0);
    EXPECT_TRUE(sp->Backlog().Current().recentPages.empty());
    EXPECT_TRUE(sp->IsValidSnapshotIndex(0));
    PlayLine("c");  // the merge flag was cleared: a new entry with its snapshot
    EXPECT_EQ(sp->GetHistoryCount(), 1);
    EXPECT_EQ(Text(sp->GetHistoryPage(0), "text/text"), "c");
    EXPECT_EQ(Text(sp->Backlog().Snapshots()[0].page.Get(), "mark"), "Cc");
}

TEST_F(BacklogTest, SnapshotNodeRoundTrip) {
    sp->SetHistoryLimits(0, 7);
    sp->Push("@start", "", 12);
    sp->GetLocalCDB()->CreateLong("v")->Set(42);
    const std::string jpeg = "\xFF\xD8jpeg-bytes\xFF\xD9";
    sp->Backlog().Current().thumbnail->Write(jpeg.data(), uint32_t(jpeg.size()));
    PlayLine("a");
    ref_ptr<IQCDBNode> node = CreateCDBNode();
    EXPECT_FALSE(sp->GetSnapshot(1, node.Get()));
    EXPECT_FALSE(sp->GetSnapshot(-1, node.Get()));
    ASSERT_TRUE(sp->GetSnapshot(0, node.Get()));
    EXPECT_EQ(Text(node.Get(), "page/mark"), "Ca");
    EXPECT_EQ(Text(node.Get(), "sequence/0/label"), "@start");
    IQCDBDataBinary* thumb = static_cast<IQCDBDataBinary*>(node->GetData("thumbnail"));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(thumb->GetPtr()), thumb->GetSize()), jpeg);

    // Back into a record: same page, frames, local tree and picture.
    QLibScenario::SaveSnapshot back;
    ASSERT_TRUE(MakeSnapshot(node.Get(), back, 7));
    EXPECT_EQ(Text(back.page.Get(), "mark"), "Ca");
    EXPECT_EQ(back.sequence->CreateLong("0/lineno")->Get(), 12);
    EXPECT_EQ(back.recentPageLimit, 7u);
    EXPECT_TRUE(back.recentPages.empty());
    ref_ptr<IQCDBNode> local = CreateCDBNode();
    ASSERT_GT(local->Load(back.local.Get()), 0u);
    EXPECT_EQ(local->CreateLong("v")->Get(), 42);
    std::string bytes(back.thumbnail->GetSize(), '\0');
    back.thumbnail->Read(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(bytes, jpeg);

    // A null node leaves the record as it was.
    EXPECT_FALSE(MakeSnapshot(nullptr, back, 1));
    EXPECT_EQ(back.recentPageLimit, 7u);
    // Missing parts count as empty.
    ref_ptr<IQCDBNode> empty = CreateCDBNode();
    back.thumbnailOptions = "<jpeg quality=90>";
    ASSERT_TRUE(MakeSnapshot(empty.Get(), back, 3));
    EXPECT_EQ(back.local->GetSize(), 0u);
    EXPECT_EQ(back.thumbnail->GetSize(), 0u);
    // A reused record gets the constructed option text back, not the old one.
    EXPECT_EQ(back.thumbnailOptions, QLibScenario::SaveSnapshot().thumbnailOptions);
}

// A history screen that keeps a copy of what it was shown and answers as told.
class HistoryDirector : public FakeDirector {
public:
    ref_ptr<IQCDBNode> shown;
    std::string code;
    int32_t pageNo = 0;
    HRESULT ShowHistory(IQCDBNode* node, int32_t) override {
        shown = CreateCDBNode();
        shown->CopyFrom(node);
        node->CreateString("result/code")->Set(code.c_str());
        node->CreateLong("result/pageno")->Set(pageNo);
        return 0;
    }
};

TEST_F(BacklogTest, ShowHistoryHandsEntriesAndSnapshotsToTheScreen) {
    ref_ptr<HistoryDirector> director = MakeRef<HistoryDirector>();
    sp->SetDirector(director.Get());
    sp->SetHistoryLimits(0, 0);
    sp->ShowHistory();
    ASSERT_TRUE(director->shown);
    EXPECT_EQ(director->shown->CreateLong("info/max")->Get(), 0);
    EXPECT_EQ(director->shown->CreateLong("info/num")->Get(), 0);
    EXPECT_EQ(director->shown->FindNode("history"), nullptr);

    sp->AddHistoryPage(Page("old").Get(), true);  // before any checkpoint: no snapshot
    PlayLine("a");
    PlayLine("b");
    director->code = "load";
    director->pageNo = 0;  // the page being shown: nothing to do
    EXPECT_EQ(sp->ShowHistory(), QLIB_S_OK);
    IQCDBNode* shown = director->shown.Get();
    EXPECT_EQ(shown->CreateLong("info/max")->Get(), 3);
    EXPECT_EQ(shown->CreateLong("info/num")->Get(), 3);
    EXPECT_EQ(Text(shown, "history/0/text/text"), "b");
    EXPECT_EQ(Text(shown, "history/2/text/text"), "old");
    EXPECT_EQ(Text(shown, "save/0/page/mark"), "Cb");
    EXPECT_EQ(Text(shown, "save/1/page/mark"), "Ca");
    EXPECT_NE(shown->GetData("save/1/local"), nullptr);
    EXPECT_EQ(shown->FindNode("save/2"), nullptr);
    EXPECT_FALSE(sp->HasPendingLoad());

    // An entry without a snapshot ("old") cannot be returned to; neither can one past the end.
    for (int32_t p : {2, 3, -1}) {
        director->pageNo = p;
        sp->ShowHistory();
        EXPECT_FALSE(sp->HasPendingLoad()) << p;
    }
    // Any other answer does nothing.
    director->code = "none";
    director->pageNo = 1;
    sp->ShowHistory();
    EXPECT_FALSE(sp->HasPendingLoad());

    // Entry 1 ("a"): the pending load is the jump record of that entry, from its start.
    director->code = "load";
    EXPECT_EQ(sp->ShowHistory(), QLIB_S_OK);
    ASSERT_TRUE(sp->HasPendingLoad());
    IQStream* raw = nullptr;
    ASSERT_EQ(sp->GetPendingLoad(&raw), QLIB_S_OK);
    ref_ptr<IQStream> pending;
    pending.Attach(raw);
    EXPECT_EQ(pending->Tell(), 0u);
    ref_ptr<QLibMemStream> expected = MakeRef<QLibMemStream>();
    ASSERT_EQ(saverecord::WriteHistoryRecord(sp.Get(), expected.Get(), 0), QLIB_S_OK);
    ASSERT_EQ(pending->GetSize(), expected->GetSize());
    std::string got(pending->GetSize(), '\0'), want(expected->GetSize(), '\0');
    expected->Seek(0);
    pending->Read(got.data(), uint32_t(got.size()));
    expected->Read(want.data(), uint32_t(want.size()));
    EXPECT_EQ(got, want);
    pending->Seek(0);
    saverecord::SaveRecordHeader header;
    ASSERT_EQ(saverecord::ReadSaveHeader(sp.Get(), pending.Get(), header), QLIB_S_OK);
    sp->ClearPendingLoad();
    sp->SetDirector(nullptr);
}

}  // namespace
}  // namespace sctest
