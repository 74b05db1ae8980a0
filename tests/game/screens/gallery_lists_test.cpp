#include "game/screens/gallery_lists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/if_singleton.h"
#include "gallery_fixture.h"
#include "tools/window_check_util.h"

namespace {

using gallerytest::GalleryTest;

// The harness mouse with a wheel, and the harness keyboard with hold times.
class WheelMouse : public FakeMouse {
public:
    int32_t GetWheel() override { return wheel; }
    int32_t wheel = 0;
};

class HoldInput : public gametest::HarnessInput {
public:
    int32_t GetHoldTime(uint32_t code) override {
        auto it = holds.find(code);
        return it == holds.end() ? 0 : it->second;
    }
    std::map<uint32_t, int32_t> holds;
};

class ListTest : public GalleryTest {
protected:
    void SetUp() override {
        GalleryTest::SetUp();
        wheelMouse = new WheelMouse;
        mouse.Reset(wheelMouse);
        holdInput = new HoldInput;
        input.Reset(holdInput);
        input->mouse = mouse.Get();
        root->SetInputDevices(mouse.Get(), input.Get());
        QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());
    }

    // The numbers of a CG list's sets.
    static std::vector<std::vector<int32_t>> Sets(const MemThumbCgListMenu& list) {
        std::vector<std::vector<int32_t>> out;
        for (const CgData& d : list.GetEntries()) out.emplace_back(d.numbers, d.numbers + d.Count());
        return out;
    }
    // The seen bits of a CG list's sets.
    static std::vector<uint32_t> SeenBits(const MemThumbCgListMenu& list) {
        std::vector<uint32_t> out;
        for (const CgData& d : list.GetEntries()) out.push_back(d.seen);
        return out;
    }
    // 40 CG sets of one CG each (numbers 1, 21, 41 ...), every fifth seen, in a laid-out
    // list under the root.
    MemThumbCgListMenu* FortySets() {
        for (int32_t i = 0; i < 40; ++i) {
            AddCg(20 * i + 1);
            if (i % 5 == 0) SeeCg(20 * i + 1);
        }
        auto* list = Add(root.Get(), new MemThumbCgListMenu('K'));
        list->SetupLayout();
        Frame();
        return list;
    }
    // One frame with the wheel turned by w (120 a notch, negative towards the user).
    void Wheel(int32_t w) {
        wheelMouse->wheel = w;
        Frame();
        wheelMouse->wheel = 0;
    }
    static AvgUICallbackStatus Named(const char* name, std::vector<int32_t> values = {}) {
        AvgUICallbackStatus s;
        s.name = name;
        s.values = std::move(values);
        return s;
    }

    WheelMouse* wheelMouse = nullptr;
    HoldInput* holdInput = nullptr;
};

TEST(GalleryCompletionTest, SeenOutOfTotalTruncatesButNeverHidesASeenOne) {
    struct Case {
        uint32_t seen, total;
        int32_t percent;
    } cases[] = {{1, 3, 33}, {1, 200, 1}, {199, 200, 99}, {3, 3, 100}, {0, 0, 0}, {0, 7, 0}, {2, 8, 25}};
    for (const Case& c : cases)
        EXPECT_EQ(gallery::CompletionPercent(c.seen, c.total), c.percent) << c.seen << "/" << c.total;
}

TEST_F(ListTest, CgsGroupIntoVariantSetsByTypeLetter) {
    for (int32_t n : {45, 1, 21, 19, 2, 20}) AddCg(n, "K");
    AddCg(85, "");    // listed everywhere
    AddCg(60, "KX");  // the first letter counts
    AddCg(70, "T");
    // Names that are no positive number are no entries.
    player->table->CreateString("cg/abc/type")->Set("K");
    player->table->CreateString("cg/-3/type")->Set("K");
    player->table->CreateString("cg/0/type")->Set("K");
    // A second name of one number lists it once (a set never holds more than 20 places).
    player->table->CreateString("cg/0002/type")->Set("K");
    SeeCg(2);
    SeeCg(45);
    SeeCg(70);

    ref_ptr<MemThumbCgListMenu> k(new MemThumbCgListMenu('K'));
    EXPECT_EQ(Sets(*k), (std::vector<std::vector<int32_t>>{{1, 2, 19}, {20, 21}, {45}, {60}, {85}}));
    EXPECT_EQ(SeenBits(*k), (std::vector<uint32_t>{0b010, 0, 1, 0, 0}));
    EXPECT_EQ(k->GetCompletion(), 25);  // 2 of 8

    ref_ptr<MemThumbCgListMenu> t(new MemThumbCgListMenu('T'));
    EXPECT_EQ(Sets(*t), (std::vector<std::vector<int32_t>>{{70}, {85}}));
    EXPECT_EQ(t->GetCompletion(), 50);

    ref_ptr<MemThumbCgListMenu> h(new MemThumbCgListMenu('H'));
    EXPECT_EQ(Sets(*h), (std::vector<std::vector<int32_t>>{{85}}));
    EXPECT_EQ(h->GetCompletion(), 0);
}

TEST_F(ListTest, ReadingTheListsLeavesTheSaveDataAndTablesAsTheyWere) {
    AddCg(5);
    AddCg(6);
    SeeCg(6);
    AddEvent(1, "K", 5);
    AddEvent(2, "K", 6);
    player->table->CreateString("event/3/type")->Set("K");  // no label
    ReadScene(2);
    const int32_t global = TreeSize(player->global.Get());
    const int32_t table = TreeSize(player->table.Get());
    ref_ptr<MemThumbCgListMenu> cg(new MemThumbCgListMenu('K'));
    ref_ptr<MemThumbEvListMenu> ev(new MemThumbEvListMenu('K'));
    cg->LoadEntries();
    EXPECT_EQ(TreeSize(player->global.Get()), global);
    EXPECT_EQ(TreeSize(player->table.Get()), table);
    EXPECT_EQ(cg->GetCompletion(), 50);
    EXPECT_EQ(ev->GetCompletion(), 33);
}

TEST_F(ListTest, EventsAreSeenByTheReadMarkOfTheirLabel) {
    AddEvent(4, "", 0);
    AddEvent(1, "K", 0);
    AddEvent(2, "K", 0);
    AddEvent(3, "T", 0);
    AddEvent(5, "K", 0);
    player->table->CreateString("event/5/label")->Set("a/b");  // no single key: never marked
    player->global->CreateLong("labels/a/b")->Set(1);
    ReadScene(1);
    ReadScene(3);
    player->global->CreateLong("labels/scene4")->Set(0);  // a zero mark is no mark

    ref_ptr<MemThumbEvListMenu> k(new MemThumbEvListMenu('K'));
    std::vector<std::pair<int32_t, bool>> got;
    for (const EvData& e : k->GetEntries()) got.emplace_back(e.number, e.seen);
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, bool>>{{1, true}, {2, false}, {4, false}, {5, false}}));
    EXPECT_EQ(k->GetCompletion(), 25);

    // Without a player (or its trees) the lists are empty.
    SetScenarioPlayer(nullptr);
    ref_ptr<MemThumbEvListMenu> none(new MemThumbEvListMenu('K'));
    EXPECT_TRUE(none->GetEntries().empty());
    EXPECT_EQ(none->GetCompletion(), 0);
}

TEST_F(ListTest, LayoutComesFromTheLayoutPictureAndHoldsOneItemPerSet) {
    MemThumbCgListMenu* list = FortySets();
    ASSERT_EQ(list->GetItemCount(), 40);
    EXPECT_EQ(list->GetColumns(), 5);
    auto at = [&](int32_t i) {
        const float* p = list->GetItem(i)->GetPosition();
        return std::pair<int32_t, int32_t>(int32_t(p[0]), int32_t(p[1]));
    };
    EXPECT_EQ(at(0), (std::pair<int32_t, int32_t>{20, 40}));
    EXPECT_EQ(at(6), (std::pair<int32_t, int32_t>{130, 128}));  // a column of 100 + 10, a row of 80 + 8
    EXPECT_EQ(list->GetContentHeight(), 8 * 80 + 7 * 8);
    ASSERT_EQ(list->GetScrollButtonCount(), 2u);
    EXPECT_EQ(list->GetScrollButton(0)->GetPosition()[0], 580);
    EXPECT_EQ(list->GetScrollButton(1)->GetPosition()[1], 420);
    ASSERT_NE(list->GetScrollBase(), nullptr);
    EXPECT_EQ(list->GetScrollBase()->GetPosition()[0], 585);
    ASSERT_NE(list->GetScrollPick(), nullptr);
    // Seen sets are unlocked, the others locked, once prepared.
    for (int i = 0; i < 60 && !list->IsAllRealized(); ++i) Frame();
    for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(list->GetItem(i)->IsLocked(), i % 5 != 0) << i;
}

TEST_F(ListTest, WithoutTheLayoutPictureOrItsLayersTheListStillBuilds) {
    for (int32_t i = 0; i < 3; ++i) {
        AddCg(20 * i + 1);
        SeeCg(20 * i + 1);
    }
    for (bool layers : {false, true}) {
        if (layers)
            AddPicture("pic/parts/memory/memory.png", gametest::PartsPicture(64, 48).Build());
        else
            bgMng->pictures.erase("pic/parts/memory/memory.png");
        auto* list = Add(root.Get(), new MemThumbCgListMenu('K'));
        list->SetupLayout();
        Frames(3);
        EXPECT_EQ(list->GetItemCount(), 3) << layers;
        EXPECT_EQ(list->GetColumns(), 1) << layers;
        EXPECT_EQ(list->GetScrollBase()->GetPosition()[0], 0) << layers;
        list->Close();
    }
}

TEST_F(ListTest, SmallPicturesShowThroughTheirFrames) {
    MemThumbCgListMenu* list = FortySets();
    for (int i = 0; i < 60 && !list->IsAllRealized(); ++i) Frame();
    Frames(2);
    if (const char* look = std::getenv("QLIB_LOOK_DIR"))
        windowcheck::SavePng(root->GetDrawTarget()->GetBg(), std::string(look) + "/gallery_list.png");
    // Item 5 (CG 101, a set of one, seen): full-set frame around the CG's thumbnail.
    EXPECT_EQ(At(20 + 3, 128 + 3), 0xC0A020u);
    EXPECT_EQ(At(20 + 50, 128 + 40), 0xFFFFFFu & uint32_t(101 * 2654435761u));
    // Item 1 (unseen): plain frame around the dummy.
    EXPECT_EQ(At(130 + 3, 40 + 3), 0x204060u);
    EXPECT_EQ(At(130 + 50, 40 + 40), 0x505050u);
    // Rows below the clip rectangle are not drawn.
    EXPECT_EQ(At(20 + 50, 470), 0u);
}

TEST_F(ListTest, WheelPageKeysButtonsAndThumbScroll) {
    MemThumbCgListMenu* list = FortySets();
    const int32_t max = 40 + 696 - 440;  // content below the list rectangle
    const int32_t step = 400 / 10;       // a tenth of the clip height

    Wheel(-240);  // two notches towards the user
    EXPECT_EQ(list->GetScrollTarget(), 2 * step);
    Wheel(120);
    EXPECT_EQ(list->GetScrollTarget(), step);

    list->PushEvent(Named("btn_down"));
    Frame();
    EXPECT_EQ(list->GetScrollTarget(), 2 * step);
    list->PushEvent(Named("btn_up"));
    Frame();
    EXPECT_EQ(list->GetScrollTarget(), step);

    Press(MemThumbListMenu::kPageDown);
    Frame();
    EXPECT_EQ(list->GetScrollTarget(), std::min(step + 400, max));
    Release(MemThumbListMenu::kPageDown);
    Press(MemThumbListMenu::kPageUp);
    Frame();
    EXPECT_EQ(list->GetScrollTarget(), 0);
    Release(MemThumbListMenu::kPageUp);
    Frame();

    // A thumb event without a value is dropped; with one it jumps there.
    list->PushEvent(Named("scr_pick"));
    Frame();
    EXPECT_EQ(list->GetScrollTarget(), 0);
    EXPECT_EQ(list->PeekEventName(), "");
    list->PushEvent(Named("scr_pick", {100}));
    Frame();
    EXPECT_EQ(list->GetScrollTarget(), 100);
    list->PushEvent(Named("select"));
    list->PushEvent(Named("other"));
    Frame();
    EXPECT_EQ(list->PeekEventName(), "other");  // left for the screen
}

TEST_F(ListTest, APageKeyHeldOverASecondScrollsFivePagesPerRepeat) {
    // A list tall enough for the five pages: 200 sets, 40 rows.
    for (int32_t i = 0; i < 200; ++i) AddCg(20 * i + 1);
    auto* list = Add(root.Get(), new MemThumbCgListMenu('K'));
    list->SetupLayout();
    Frame();
    holdInput->holds[MemThumbListMenu::kPageDown] = 1200;
    Hold(MemThumbListMenu::kPageDown);
    input->states[MemThumbListMenu::kPageDown] = QLIB_INPUT_REPEAT;
    Frame();
    EXPECT_EQ(list->GetScrollTarget(), 5 * 400);
    // Held without a repeat in this frame: no scroll.
    input->states[MemThumbListMenu::kPageDown] = QLIB_INPUT_HELD;
    Frame();
    EXPECT_EQ(list->GetScrollTarget(), 5 * 400);
}

TEST_F(ListTest, AChosenThumbnailBecomesAPushAtTheBackOfTheQueue) {
    MemThumbCgListMenu* list = FortySets();
    for (int i = 0; i < 60 && !list->IsAllRealized(); ++i) Frame();

    list->PushEvent(Named("on", {1}));
    list->PushEvent(Named("other"));
    list->GetThumbContainer()->GetTypedItem(3)->SetOn(true);
    Frame();
    AvgUICallbackStatus s;
    ASSERT_TRUE(list->PopEvent(&s));
    EXPECT_EQ(s.name, "other");
    ASSERT_TRUE(list->PopEvent(&s));
    EXPECT_EQ(s.name, "push");
    EXPECT_EQ(s.values, std::vector<int32_t>{1});
    EXPECT_FALSE(list->GetThumbContainer()->GetTypedItem(3)->IsOn());

    // A click on the sixth thumbnail (CG 101, seen) reports its set with its index.
    MoveMouse(80, 170);
    Frame();
    MouseDown();
    Frame();
    MouseUp();
    Frame();
    Frame();
    ASSERT_EQ(list->PeekEventName(), "push");
    ASSERT_TRUE(list->PopEvent(&s));
    EXPECT_EQ(s.index, 5);
    CgData chosen;
    ASSERT_TRUE(chosen.FromValues(s.values));
    EXPECT_EQ(chosen.numbers[0], 101);
    EXPECT_TRUE(chosen.IsSeen(0));
    EXPECT_FALSE(list->GetItem(5)->IsLocked());

    // A press released outside the thumbnail chooses nothing.
    MoveMouse(80, 170);
    Frame();
    MouseDown();
    Frame();
    MoveMouse(600, 470);
    MouseUp();
    Frames(2);
    EXPECT_EQ(list->PeekEventName(), "");
}

TEST_F(ListTest, AReloadAfterAReplayCountsNewlySeenCgsInTheSameItems) {
    MemThumbCgListMenu* list = FortySets();
    EXPECT_EQ(list->GetCompletion(), 20);  // 8 of 40
    AvgListParts* item = list->GetItem(1);
    SeeCg(21);
    list->LoadEntries();
    EXPECT_EQ(list->GetCompletion(), 22);  // 9 of 40
    EXPECT_EQ(list->GetItemCount(), 40);
    EXPECT_EQ(list->GetItem(1), item);
    EXPECT_EQ(static_cast<MemCgThumbItem*>(item)->GetEntry().seen, 1u);
}

TEST_F(ListTest, ArrowKeysMoveBetweenThumbnailsAndScrollTheListAlong) {
    MemThumbCgListMenu* list = FortySets();
    for (int i = 0; i < 60 && !list->IsAllRealized(); ++i) Frame();
    MoveMouse(639, 479);
    Frame();
    list->GetItem(0)->SetFocus();
    Frame();
    // Seen sets are the first column only; the rows below the clip rectangle are hidden
    // until the list scrolls.
    const auto walk = [&](uint32_t key) {
        std::string trace;
        for (int step = 0; step < 7; ++step) {
            Press(key);
            Frame();
            Release(key);
            Frames(10);
            for (int32_t i = 0; i < 40; ++i)
                if (list->GetItem(i)->IsFocused()) trace += std::to_string(i) + " ";
        }
        return trace;
    };
    EXPECT_EQ(walk(QLIB_INPUT_DOWN), "5 10 15 20 25 30 35 ");
    EXPECT_EQ(list->GetScrollTarget(), 40 + 696 - 440);
    EXPECT_EQ(walk(QLIB_INPUT_UP), "30 25 20 15 10 5 0 ");
    EXPECT_EQ(list->GetScrollTarget(), 0);
}

}  // namespace
