/*
 * Checks how a CG record turns into a list of numbers and back, how picture paths are built, and
 * how gallery thumbnails choose their pictures and report clicks. The item tests add table rows,
 * build an item over a shared entry list and call RequestRealize before looking at its pictures.
 * Mouse and key input then passes through stepped frames, and whatever the item's callback
 * receives is collected in one vector in the order it arrives.
 */
#include "game/screens/gallery_thumbs.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gallery_fixture.h"
#include "tests/common/unconfined_names.h"

namespace {

using gallerytest::GalleryTest;

TEST(CgDataTest, TwentyOneValuesCarryTheNumbersAndTheSeenBits) {
    CgData d;
    d.numbers[0] = 12, d.numbers[1] = 13, d.numbers[2] = 14;
    d.SetSeen(1, true);
    // The two old values must be gone afterwards: the list is replaced, not appended to.
    std::vector<int32_t> values{99, 98};
    d.ToValues(&values);
    std::vector<int32_t> expected{12, 13, 14};
    // Indices 0 to 19 hold the numbers, with 0 for an unused place, and index 20 holds the seen
    // mask; place 1 alone gives 1 << 1 = 2.
    expected.resize(20, 0);
    expected.push_back(2);
    EXPECT_EQ(values, expected);
    EXPECT_EQ(d.Count(), 3);

    CgData back;
    values.push_back(777);               // further values are ignored
    // Sets bits 20 to 31 on top of the 2, so seen comes back as 2 only if they are masked off.
    values[20] |= int32_t(0xFFF00000u);  // bits above the 20 places are not places
    ASSERT_TRUE(back.FromValues(values));
    EXPECT_EQ(back.numbers[2], 14);
    EXPECT_EQ(back.seen, 2u);
    EXPECT_TRUE(back.IsSeen(1));
    // Places run from 0 to 19; an index on either side of that range reads as unseen.
    EXPECT_FALSE(back.IsSeen(20));
    EXPECT_FALSE(back.IsSeen(-1));

    // Too few values leave the record as it was.
    CgData kept = back;
    // Twenty values are one short of the twenty-one needed; a partial copy would show as 5 in
    // numbers[0].
    EXPECT_FALSE(kept.FromValues(std::vector<int32_t>(20, 5)));
    EXPECT_EQ(kept.numbers[0], 12);
    EXPECT_EQ(kept.seen, 2u);
}

TEST(GalleryTextTest, TextsAppendInOrderAndTablePathsStayInThePictureFolder) {
    AvgUICallbackStatus s;
    AppendStatusText(&s, "look");
    // Empty and null texts each still take an entry, so a text's position in the list does not
    // depend on the ones before it having content.
    AppendStatusText(&s, "");
    AppendStatusText(&s, nullptr);
    EXPECT_EQ(s.strings, (std::vector<std::string>{"look", "", ""}));

    EXPECT_EQ(gallery::TablePicturePath("thumb/a.png"), "pic/thumb/a.png");
    EXPECT_EQ(gallery::TablePicturePath(""), "");
    // Two dots inside a file name are not a step to a parent folder, so this name is accepted.
    EXPECT_EQ(gallery::TablePicturePath("a..b.png"), "pic/a..b.png");
    for (const std::string& bad : qlibtest::UnconfinedDataNames()) EXPECT_EQ(gallery::TablePicturePath(bad), "") << bad;
}

class ThumbItemTest : public GalleryTest {
protected:
    // A CG item for the set {12, 13, 14} with the given seen places, under the root at (100, 100).
    MemCgThumbItem* CgItem(uint32_t seen) {
        for (int32_t n : {12, 13, 14}) AddCg(n);
        auto entries = std::make_shared<CgEntries>(1);
        (*entries)[0].numbers[0] = 12, (*entries)[0].numbers[1] = 13, (*entries)[0].numbers[2] = 14;
        (*entries)[0].seen = seen;
        // The fixture and the item hold the same entries, which lets a test change the seen mask
        // after the item exists.
        cgEntries = entries;
        auto* item = new MemCgThumbItem(entries, 0, [this](const AvgUICallbackStatus& s) { reports.push_back(s); });
        item->SetPosition(100, 100, 0);
        Add(root.Get(), item);
        return item;
    }
    MemEvThumbItem* EvItem(bool seen) {
        AddCg(7);
        AddEvent(3, "K", 7);
        auto entries = std::make_shared<EvEntries>(1, EvData{3, seen});
        auto* item = new MemEvThumbItem(entries, 0, [this](const AvgUICallbackStatus& s) { reports.push_back(s); });
        // Differs from the entry index 0, so a report shows which of the two indices it carries.
        item->SetListIndex(4);
        item->SetPosition(100, 100, 0);
        Add(root.Get(), item);
        return item;
    }
    // The picture a sprite shows (null without one).
    static IQBg* PictureOf(QLibSpriteBg* sprite) {
        // GetBg hands over a counted reference. It is given back at once, so the result is good
        // only for comparing while the sprite keeps its picture.
        IQBg* raw = nullptr;
        if (!sprite || QLibFailed(sprite->GetBg(&raw, nullptr))) return nullptr;
        raw->Release();  // still held by the sprite
        return raw;
    }
    // A click: pointer over (x, y), pressed, released at (ux, uy).
    void Click(int32_t x, int32_t y, int32_t ux, int32_t uy) {
        // Hover, press and release each get their own frame so the item meets them in turn. The
        // pointer moves before MouseUp, so the release happens at (ux, uy).
        MoveMouse(x, y);
        Frame();
        MouseDown();
        Frame();
        MoveMouse(ux, uy);
        MouseUp();
        Frame();
    }

    std::shared_ptr<CgEntries> cgEntries;
    std::vector<AvgUICallbackStatus> reports;
};

TEST_F(ThumbItemTest, CgItemShowsTheFirstSeenVariantAndReportsItsSet) {
    // 0b010 marks place 1 only, which holds 13, so the thumbnail passes over 12 although it comes
    // first in the set.
    MemCgThumbItem* item = CgItem(0b010);  // 13 seen
    item->RequestRealize();
    EXPECT_EQ(item->GetFrameName(), "pic/parts/memory/thumb.png");
    EXPECT_EQ(item->GetThumbnailName(), "pic/thumb/cg13.png");
    EXPECT_EQ(PictureOf(item->GetThumbnail()), bgMng->pictures["pic/thumb/cg13.png"].Get());
    EXPECT_FALSE(item->IsLocked());
    // The small picture sits at the frame's "%thumb" corner; the item takes the frame's size.
    EXPECT_EQ(item->GetThumbnail()->GetPosition()[0], 10);
    EXPECT_EQ(item->GetThumbnail()->GetPosition()[1], 10);
    int32_t w = 0, h = 0;
    item->GetSize(&w, &h);
    EXPECT_EQ(w, kFrameW);
    EXPECT_EQ(h, kFrameH);

    // The item stands at (100, 100), so this click lands 50 right and 40 down inside it.
    Click(150, 140, 150, 140);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "on");
    std::vector<int32_t> expected{12, 13, 14};
    expected.resize(20, 0);
    expected.push_back(2);
    EXPECT_EQ(reports[0].values, expected);
    EXPECT_TRUE(item->IsOn());

    // The report reads the entry at the moment of the click: a refreshed set shows.
    (*cgEntries)[0].seen = 0b111;
    // The first click left the item on; switching it off gives the second click the same starting
    // state.
    item->SetOn(false);
    Click(150, 140, 150, 140);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].values[20], 7);
    // The pictures stay as prepared.
    EXPECT_EQ(item->GetFrameName(), "pic/parts/memory/thumb.png");
}

TEST_F(ThumbItemTest, CgItemFramesAFullSetAndLocksAnUnseenOne) {
    // All three numbers of the set are seen, which selects the full frame; the first seen one is
    // now 12.
    MemCgThumbItem* full = CgItem(0b111);
    full->RequestRealize();
    EXPECT_EQ(full->GetFrameName(), "pic/parts/memory/thumb_full.png");
    EXPECT_EQ(full->GetThumbnailName(), "pic/thumb/cg12.png");

    MemCgThumbItem* none = CgItem(0);
    none->RequestRealize();
    EXPECT_EQ(none->GetFrameName(), "pic/parts/memory/thumb.png");
    EXPECT_EQ(none->GetThumbnailName(), "pic/parts/memory/dmy_thumb.png");
    EXPECT_EQ(PictureOf(none->GetThumbnail()), bgMng->pictures["pic/parts/memory/dmy_thumb.png"].Get());
    EXPECT_TRUE(none->IsLocked());
}

TEST_F(ThumbItemTest, AnItemIsPreparedOnceWithOneSmallPicture) {
    MemCgThumbItem* item = CgItem(0b001);
    // Counts the item's child jobs before it is prepared, as the baseline for the count after it.
    size_t before = 0;
    {
        QLibJobEnum* e = item->BeginEnum();
        while (item->NextEnum(e)) ++before;
        item->EndEnum(e);
    }
    // Repeated requests and the frames after them must not prepare the item again, which would add
    // more children or load the picture twice.
    for (int i = 0; i < 3; ++i) item->RequestRealize();
    Frames(3);
    size_t after = 0;
    QLibJobEnum* e = item->BeginEnum();
    while (item->NextEnum(e)) ++after;
    item->EndEnum(e);
    EXPECT_EQ(after, before + 2);  // the small picture and the frame
    EXPECT_EQ(bgMng->Count("pic/thumb/cg12.png"), 1);
    EXPECT_TRUE(item->IsRealizeRequested());
}

TEST_F(ThumbItemTest, APressReleasedOutsideOrCancelledReportsNothing) {
    MemCgThumbItem* item = CgItem(0b001);
    item->RequestRealize();
    Click(150, 140, 400, 400);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(item->IsOn());

    // The decide key pressed and the cancel key ending the press.
    MoveMouse(150, 140);
    Frame();
    // The decide key acts on the focused item, so the hover has to have given it the focus first.
    ASSERT_TRUE(item->IsFocused());
    Press(QLIB_INPUT_DECIDE);
    Frame();
    Press(QLIB_INPUT_CANCEL);
    Frame();
    EXPECT_TRUE(reports.empty());
    // Both keys go up before the next click, so that it is judged without a key still held.
    Release(QLIB_INPUT_CANCEL);
    Release(QLIB_INPUT_DECIDE);
    Frame();

    // A plain click after both still reports.
    Click(150, 140, 150, 140);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(ThumbItemTest, EventItemShowsItsCgAndReportsLookOrNo) {
    MemEvThumbItem* seen = EvItem(true);
    seen->RequestRealize();
    EXPECT_EQ(seen->GetFrameName(), "pic/parts/memory/thumb.png");
    EXPECT_EQ(seen->GetThumbnailName(), "pic/thumb/cg7.png");
    EXPECT_FALSE(seen->IsLocked());
    Click(150, 140, 150, 140);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "on");
    EXPECT_EQ(reports[0].strings, std::vector<std::string>{"look"});
    EXPECT_EQ(reports[0].values, std::vector<int32_t>{3});
    EXPECT_EQ(reports[0].index, 4);
    // The first item goes before the second is put at the same place.
    seen->Close();
    Frame();

    MemEvThumbItem* unseen = EvItem(false);
    unseen->RequestRealize();
    EXPECT_EQ(unseen->GetThumbnailName(), "pic/parts/memory/dmy_thumb.png");
    EXPECT_TRUE(unseen->IsLocked());
}

TEST_F(ThumbItemTest, MissingRowsLeaveTheSmallPictureEmptyButTheItemClickable) {
    // Event 9 has no table row; event 3's CG 8 has none either.
    AddEvent(3, "K", 8);
    auto entries = std::make_shared<EvEntries>(std::vector<EvData>{{9, true}, {3, true}});
    for (int32_t i = 0; i < 2; ++i) {
        // These items are not put under the root, so the ref_ptr alone keeps them; the null
        // callback is allowed.
        ref_ptr<MemEvThumbItem> item(new MemEvThumbItem(entries, i, nullptr));
        item->RequestRealize();
        EXPECT_EQ(PictureOf(item->GetThumbnail()), nullptr) << i;
        // The lock follows the entry's seen flag, not whether a picture was found.
        EXPECT_FALSE(item->IsLocked()) << i;
    }
    // An entry index outside the entries reads as an empty, unseen entry.
    ref_ptr<MemEvThumbItem> stray(new MemEvThumbItem(entries, 5, nullptr));
    EXPECT_EQ(stray->GetEntry().number, 0);
    // Covers the other side of the range: a negative index, and a list with no entries at all.
    ref_ptr<MemCgThumbItem> strayCg(new MemCgThumbItem(std::make_shared<CgEntries>(), -1, nullptr));
    strayCg->RequestRealize();
    EXPECT_TRUE(strayCg->IsLocked());
}

TEST_F(ThumbItemTest, TheItemBaseKeepsTheListItemsBehaviour) {
    std::vector<AvgUICallbackStatus> got;
    ref_ptr<MemThumbItem> item(new MemThumbItem([&](const AvgUICallbackStatus& s) { got.push_back(s); }));
    EXPECT_EQ(item->GetListIndex(), -1);
    AvgDefaultListItemContainer<MemThumbItem> container;
    // Takes position 0, so the item under test gets 1, which differs from both the unset -1 and a
    // default 0.
    container.Append(new MemThumbItem(nullptr));
    container.Append(item.Get());
    container.Renumber();
    EXPECT_EQ(item->GetListIndex(), 1);
    // The callback's status carries the list index given by Renumber, without the caller passing
    // it.
    item->NotifyEvent("x", 5);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].index, 1);
}

}  // namespace
