// The save screen's list: layout, scroll controls and input, the information panel and
// its buttons, with entries of the test's own.
#include <string>
#include <vector>

#include "core/callback.h"
#include "game/screens/save_list_menu.h"
#include "game/widget_harness.h"
#include "shell/input.h"

namespace {

using gametest::PartsPicture;

// Drives AvgSaveListMenu2 through TestList, a subclass that fills its own container with FakeEntry
// objects. The fixture replaces the mouse and input with ones whose wheel and hold times a test
// can set, and registers the pictures the list is laid out from. A test calls MakeList, changes
// the wheel, a key, an entry or a button, then runs frames, because the list acts on these changes
// while a frame runs. The results are read back as scroll positions, attached entries, the panel's
// state, or events taken from the list's queue.
constexpr int32_t kEntryW = 100, kEntryH = 40;

// An entry with fixed answers; its preview is a plain sprite.
class FakeEntry : public AvgSaveMenuItem2 {
public:
    FakeEntry(int32_t number, std::string kind, AvgUICallback callback)
        : AvgSaveMenuItem2(std::move(callback)), kind(std::move(kind)) {
        m_itemNumber = number;
        path = "save" + std::to_string(number) + ".sav";
        // Two 100 x 40 cells side by side make a 200 x 40 strip. The off and on layers use cell
        // coordinates, so both start at 0, 0.
        SetParts(PartsPicture(2 * kEntryW, kEntryH)
                     .Strip(kEntryW, kEntryH, 2)
                     .Layer("off", RECT{0, 0, kEntryW, kEntryH})
                     .Layer("on", RECT{0, 0, kEntryW, kEntryH})
                     .Build()
                     .Get(),
                 "");
    }
    std::string GetKind() override { return kind; }
    std::string GetInfoText1() override { return "title " + std::to_string(m_itemNumber); }
    std::string GetInfoText2() override { return "date"; }
    std::string GetInfoText3() override { return "page"; }
    std::string GetTargetPath() override { return path; }
    // On false, out is left as it was. withPreview starts true, so a test that expects a preview
    // need not set it.
    bool CreatePreview(ref_ptr<QLibSprite>* out) override {
        if (!withPreview) return false;
        *out = MakeRef<QLibSprite>();
        return true;
    }
    // This and the next two answers read their flags at the time of the call, so a test can
    // withdraw an ability after the panel has already shown the entry.
    bool CanRename() override { return canRename; }
    bool CanDelete() override { return canDelete; }
    bool CanOpen() override { return canOpen; }
    bool Rename(const SaveItemDialogs&) override { return true; }
    bool Delete(const SaveItemDialogs&) override { return true; }
    std::string GetState() override { return "normal"; }

    std::string kind;
    std::string path;
    bool canRename = true, canDelete = true, canOpen = true, withPreview = true;
};

class TestList : public AvgSaveListMenu2 {
public:
    TestList(int32_t mode, int32_t count, std::string kind = "data")
        : AvgSaveListMenu2(mode),
          m_count(count),
          m_kind(std::move(kind)),
          items(MakeRef<AvgSaveFolderItemContainer>()) {}
    // This and the next two overrides hand the list's questions to the container, so reordering
    // items changes what an index means to the list at once.
    int32_t GetPointedItem() override { return PointedItemIn(items.Get()); }
    void SelectItem(int32_t index) override { SelectItemIn(items.Get(), index); }
    AvgSaveMenuItem2* GetSaveItem(int32_t index) override { return items->GetTypedItem(index); }
    void Fill() override {
        // Numbers run from 0 and equal the index until a test moves the entries; entry 2 has the
        // path save2.sav wherever it stands later. ItemCallback ties the entry's events to this
        // list.
        for (int32_t i = 0; i < m_count; ++i) items->Append(new FakeEntry(i, m_kind, ItemCallback()));
        AvgListItemContainer* c = items.Get();
        // The lambda holds a bare pointer and no reference; the items member is what keeps the
        // container alive.
        SetItemSource(MakeFunctionCallback<AvgListItemContainer*()>([c] { return c; }).Get());
    }
    // The cast is unchecked, so only FakeEntry objects may be put into items, by Fill or by a
    // test.
    FakeEntry* Entry(int32_t i) { return static_cast<FakeEntry*>(items->GetTypedItem(i)); }

private:
    int32_t m_count;
    std::string m_kind;

public:
    // Public so that a test can erase and append entries without going through the list.
    ref_ptr<AvgSaveFolderItemContainer> items;
};

class WheelMouse : public FakeMouse {
public:
    // Reading does not use the value up: the same turn is reported on later frames until the test
    // sets wheel back to 0.
    int32_t GetWheel() override { return wheel; }
    int32_t wheel = 0;
};

class HoldInput : public gametest::HarnessInput {
public:
    // A key without an entry has a hold time of 0. Looking it up with count first keeps the query
    // from inserting an entry. A stored time stays after the key's release until it is
    // overwritten.
    int32_t GetHoldTime(uint32_t code) override { return holds.count(code) ? holds[code] : 0; }
    std::map<uint32_t, int32_t> holds;
};

// The layout of the tests: two columns of 100 x 40 entries, gaps 10, list and clip
// {20, 20, 230, 220} (four rows in view), scroll controls at the right, the panel below.
class SaveListTest : public gametest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        wheelMouse.Reset(new WheelMouse);
        // The base fixture's mouse and input are pointed at the same objects as the typed members,
        // so the root, the singleton and the test all work with one pair of devices.
        mouse = wheelMouse;
        holdInput.Reset(new HoldInput);
        input = holdInput;
        input->mouse = mouse.Get();
        root->SetInputDevices(mouse.Get(), input.Get());
        QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());

        // The list area is 210 wide, exactly two entries and one gap (100 + 10 + 100), and 200
        // high, four rows at a pitch of 50. The scroll tests' numbers follow from these sizes, so
        // changing a rectangle changes their expected positions.
        AddPicture(savelist::kLayoutPicture, PartsPicture(kScreenW, kScreenH)
                                                 .Layer("%margin", RECT{0, 0, 10, 10})
                                                 .Layer("%scrollarea", RECT{20, 20, 230, 220})
                                                 .Layer("%list", RECT{20, 20, 230, 220})
                                                 .Layer("%btn_up", RECT{240, 20, 260, 40})
                                                 .Layer("%btn_down", RECT{240, 200, 260, 220})
                                                 .Layer("%scr_base", RECT{240, 40, 260, 200})
                                                 .Layer("%scr_area", RECT{240, 40, 260, 200})
                                                 .Layer("%inf_thumb", RECT{300, 20, 400, 95})
                                                 .Layer("%inf_text", RECT{300, 100, 500, 120})
                                                 .Layer("%inf_text", RECT{300, 120, 500, 140})
                                                 .Layer("%inf_text", RECT{300, 140, 500, 180})
                                                 .Layer("%inf_btn_ren", RECT{300, 200, 340, 220})
                                                 .Layer("%inf_btn_del", RECT{350, 200, 390, 220})
                                                 .Layer("%inf_btn_open", RECT{400, 200, 440, 220})
                                                 .Colour([](int32_t, int32_t) { return 0u; })
                                                 .Build());
        // Builds a two-cell strip like an entry's: a 20 x 20 button comes from a 40 x 20 picture.
        const auto button = [](int32_t w, int32_t h) {
            return PartsPicture(2 * w, h)
                .Strip(w, h, 2)
                .Layer("off", RECT{0, 0, w, h})
                .Layer("on", RECT{0, 0, w, h})
                .Build();
        };
        for (const char* name : {"btn_up", "btn_down", "scr_pick", "btn_inf_ren", "btn_inf_del"})
            AddPicture(std::string("parts/save2/") + name + ".png", button(20, 20));
        AddPicture("parts/save2/scr_base.png", PartsPicture(20, 160).Build());
        // The three looks of the open button are separate files, so the name of the last picture
        // loaded tells which one the list chose.
        for (const char* name : {"btn_inf_open", "btn_inf_save", "btn_inf_load"})
            AddPicture(std::string("parts/save2/") + name + ".png", button(40, 20));
    }
    // Setup comes before the list joins the root, and one frame has run by the time the caller
    // gets it.
    ref_ptr<TestList> MakeList(int32_t count, int32_t mode = 0, const char* kind = "data") {
        ref_ptr<TestList> list(new TestList(mode, count, kind));
        list->Setup();
        Add(root.Get(), list.Get(), 100);
        Frame();
        return list;
    }
    // Events left for the screen, by name.
    std::vector<AvgUICallbackStatus> Drain(TestList* list) {
        std::vector<AvgUICallbackStatus> out;
        AvgUICallbackStatus s;
        while (list->PopEvent(&s)) out.push_back(s);
        return out;
    }
    // A control that was never created counts as hidden, the same as one that exists but is not
    // visible.
    bool Visible(QLibSprite* s) { return s && s->IsVisible(); }

    ref_ptr<WheelMouse> wheelMouse;
    ref_ptr<HoldInput> holdInput;
};

TEST_F(SaveListTest, ScrollControlsShowOnlyPastTenEntries) {
    // The two counts lie on either side of the limit: 10 entries still go without scroll controls,
    // 11 bring them in.
    for (int32_t count : {10, 11}) {
        ref_ptr<TestList> list = MakeList(count);
        const bool shown = count > savelist::kPlainCount;
        EXPECT_EQ(Visible(list->GetScrollBase()), shown) << count;
        EXPECT_EQ(Visible(list->GetScrollPick()), shown) << count;
        ASSERT_EQ(list->GetScrollButtonCount(), 2u);
        EXPECT_EQ(Visible(list->GetScrollButton(0)), shown) << count;
        EXPECT_EQ(list->GetColumns(), 2);
        // The old list is closed and given a frame to go before the next count puts another one on
        // the same root.
        list->Close();
        Frame();
    }
}

TEST_F(SaveListTest, WheelAndPageKeysScrollByTenthsOfTheClip) {
    // 100 entries make 50 rows, about 2500 pixels, so the furthest case, 1000, is not cut short by
    // the end of the list.
    ref_ptr<TestList> list = MakeList(100);
    // One step is a tenth of the 200-pixel clip.
    struct Case {
        const char* name;
        int32_t wheel;
        uint32_t key;
        int32_t hold;
        int32_t expected;
    };
    // A notch is 120 wheel units and moves 200 / 10 = 20 pixels, so -240 gives 40, while -60 is
    // less than a notch and moves nothing. Page Down moves ten steps, 200 pixels; held for 1500 it
    // moves five times that, 1000.
    const Case cases[] = {
        {"half a notch", -60, 0, 0, 0},
        {"one notch toward the user", -120, 0, 0, 20},
        {"two notches", -240, 0, 0, 40},
        {"page down", 0, savelist::kPageDown, 0, 200},
        {"page down held", 0, savelist::kPageDown, 1500, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->ScrollTo(0);
        // A scroll takes time to arrive, so the list is left to settle before the start position
        // is checked; otherwise one case would run into the next.
        Run(200);
        ASSERT_EQ(list->GetScrollPosition(), 0);
        wheelMouse->wheel = c.wheel;
        if (c.key) {
            // The hold time has to be in place before the frame in which the list sees the key.
            holdInput->holds[c.key] = c.hold;
            Press(c.key);
        }
        Frame();
        // The wheel is cleared after a single frame; left set, it would scroll again during the
        // frames of Run.
        wheelMouse->wheel = 0;
        if (c.key) Release(c.key);
        Run(200);
        EXPECT_EQ(list->GetScrollPosition(), c.expected);
    }
    // Wheel away from the user and Page Up go back.
    wheelMouse->wheel = 120;
    Frame();
    wheelMouse->wheel = 0;
    Run(200);
    EXPECT_EQ(list->GetScrollPosition(), 980);
    Press(savelist::kPageUp);
    Frame();
    Release(savelist::kPageUp);
    Run(200);
    EXPECT_EQ(list->GetScrollPosition(), 780);
}

TEST_F(SaveListTest, OnlyEntriesNearTheViewStayInTheTree) {
    ref_ptr<TestList> list = MakeList(200);
    // Being attached means having the list as parent. The container still holds a detached entry,
    // so Entry stays valid for it.
    auto attached = [&](int32_t i) { return list->Entry(i)->GetParent() == list.Get(); };
    // Ten entries in view (five rows of two, the last at the clip's bottom edge), near
    // entries more on either side.
    const int32_t near = savelist::kNearEntries;
    EXPECT_TRUE(attached(0) && attached(9) && attached(9 + near));
    EXPECT_FALSE(attached(10 + near) || attached(199));
    // Row 25 starts at 25 * 50 = 1250, and with two columns its first entry is 25 * 2 = 50.
    // Entries 50 to 59 are then in view, and the checks below sit right on both edges of the near
    // range.
    list->ScrollTo(50 * 25);  // rows of 50 pixels: entry 50 at the top
    Run(300);
    EXPECT_EQ(list->GetFirstVisible(), 50);
    EXPECT_FALSE(attached(0) || attached(49 - near));
    EXPECT_TRUE(attached(50 - near) && attached(50) && attached(59 + near));
    EXPECT_FALSE(attached(60 + near));
    // Back at the top the first entries return.
    list->ScrollTo(0);
    Run(300);
    EXPECT_TRUE(attached(0) && attached(9 + near));
    EXPECT_FALSE(attached(50));
}

TEST_F(SaveListTest, PanelShowsTheChosenEntryAndItsButtonsFire) {
    ref_ptr<TestList> list = MakeList(4);
    // Switching the entry on directly stands in for a click; the list has not yet been told to
    // show it.
    list->Entry(2)->SetOn(true);
    int32_t found = -1;
    ASSERT_TRUE(list->FindNewSelection(&found));
    EXPECT_EQ(found, 2);
    list->ShowItemInfo(found);
    // Once the panel shows entry 2, its on state is no longer news. A null pointer asks only
    // whether there is a new selection.
    EXPECT_FALSE(list->FindNewSelection(nullptr));
    EXPECT_EQ(list->GetInfoItem(), 2);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(list->Entry(i)->IsOn(), i == 2);
    ASSERT_NE(list->GetPreview(), nullptr);
    int32_t px = 0, py = 0;
    list->GetPreview()->GetPosition(&px, &py);
    // The preview sits at the top left corner of the %inf_thumb layer, 300, 20.
    EXPECT_EQ(px, 300);
    EXPECT_EQ(py, 20);
    Frame();
    EXPECT_EQ(list->GetInfoText(0)->GetAllChars(), 7);  // "title 2"
    EXPECT_TRUE(Visible(list->GetRenameButton()) && Visible(list->GetDeleteButton()) && Visible(list->GetOpenButton()));
    EXPECT_EQ(bgMng->loads.back(), "parts/save2/btn_inf_save.png");

    // All three buttons go on before one frame, which also fixes the order of their events:
    // rename, delete, exec.
    list->GetRenameButton()->SetOn(true);
    list->GetDeleteButton()->SetOn(true);
    list->GetOpenButton()->SetOn(true);
    Frame();
    const std::vector<AvgUICallbackStatus> events = Drain(list.Get());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "rename");
    EXPECT_EQ(events[0].values, std::vector<int32_t>{2});
    EXPECT_EQ(events[1].name, "delete");
    EXPECT_EQ(events[1].index, 2);
    EXPECT_EQ(events[2].name, "exec");
    // For a save, exec carries the entry's path and state, so the receiver does not depend on an
    // index that may have moved.
    EXPECT_EQ(events[2].strings, (std::vector<std::string>{"save2.sav", "normal"}));
    // A button that has fired is switched off again, ready for the next click.
    EXPECT_FALSE(list->GetOpenButton()->IsOn());

    // A button the entry cannot use raises nothing and stays on.
    list->Entry(2)->canOpen = false;
    list->GetOpenButton()->SetOn(true);
    Frame();
    EXPECT_TRUE(Drain(list.Get()).empty());
    EXPECT_TRUE(list->GetOpenButton()->IsOn());
}

TEST_F(SaveListTest, OpenButtonPictureByKindAndMode) {
    struct Case {
        int32_t mode;
        const char* kind;
        const char* picture;
    };
    // The kind comes before the mode: a folder gets the open picture even in mode 1, where a save
    // gets the load picture.
    for (const Case& c :
         {Case{1, "data", "parts/save2/btn_inf_load.png"}, Case{0, "data", "parts/save2/btn_inf_save.png"},
          Case{1, "folder", "parts/save2/btn_inf_open.png"}}) {
        ref_ptr<TestList> list = MakeList(2, c.mode, c.kind);
        list->ShowItemInfo(1);
        EXPECT_EQ(bgMng->loads.back(), c.picture);
        if (std::string(c.kind) == "folder") {
            list->GetOpenButton()->SetOn(true);
            Frame();
            const auto events = Drain(list.Get());
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].values, std::vector<int32_t>{1});  // the folder number
        }
        list->Close();
        Frame();
    }
}

TEST_F(SaveListTest, SelectEventTurnsTheOthersOff) {
    ref_ptr<TestList> list = MakeList(3);
    // Switching entries on directly does not exclude the others, so all three are on until the
    // select event is handled.
    for (int32_t i = 0; i < 3; ++i) list->Entry(i)->SetOn(true);
    list->PushEvent(AvgUICallbackStatus{"select", {}, {}, 1});
    Frame();
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list->Entry(i)->IsOn(), i == 1);
    // An outside index turns every entry off; the screen's events wait for the screen.
    list->PushEvent(AvgUICallbackStatus{"exec", {}, {}, 0});
    list->PushEvent(AvgUICallbackStatus{"select", {}, {}, 7});
    Frame();
    // The exec event at the head of the queue holds back the select behind it, so entry 1 is still
    // on after the frame.
    EXPECT_TRUE(list->Entry(1)->IsOn());
    ASSERT_EQ(list->PeekEventName(), "exec");
    // Dropping exec brings the select to the head, and the next frame handles it. Index 7 matches
    // none of the entries 0 to 2, so all of them go off.
    list->PopEvent(nullptr);
    Frame();
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(list->Entry(i)->IsOn());
}

TEST_F(SaveListTest, PanelNeverActsOnAnEntryItDoesNotShow) {
    ref_ptr<TestList> list = MakeList(12);
    list->ShowItemInfo(3);
    // The entries move (a sort): the panel follows its entry.
    list->items->Erase(0);
    list->items->Append(new FakeEntry(99, "data", {}));
    list->FollowInfoItem();
    EXPECT_EQ(list->GetInfoItem(), 2);
    list->GetOpenButton()->SetOn(true);
    Frame();
    auto events = Drain(list.Get());
    ASSERT_EQ(events.size(), 1u);
    // The path proves that the event came from the entry shown, not from the one now at index 3.
    EXPECT_EQ(events[0].strings[0], "save3.sav");

    // Its entry is deleted: the panel empties and a stale click does nothing.
    list->GetOpenButton()->SetOn(true);
    ASSERT_TRUE(list->RemoveItem(2));
    Frame();
    EXPECT_EQ(list->GetInfoItem(), -1);
    EXPECT_TRUE(Drain(list.Get()).empty());
    EXPECT_FALSE(Visible(list->GetOpenButton()));
    EXPECT_FALSE(Visible(list->GetInfoText(0)));
    EXPECT_EQ(list->GetPreview(), nullptr);
}

}  // namespace
