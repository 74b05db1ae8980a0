// The control wrappers on a fake dialog: typed operations, their results for a control
// the dialog lacks, and the callback.
#include "game/shell/config_controls.h"
#include "game/shell/config_dialog.h"

#include <gtest/gtest.h>

#include "game/shell/config_fakes.h"

namespace {

// Builds one page with a control of each kind the tests wrap, ids 10 to 14. A wrapper reaches its
// control only through that id, so the numbers here must match those given to the wrappers below.
platform::DialogDesc Desc() {
    platform::DialogDesc desc;
    platform::DialogPage page;
    auto add = [&](platform::ControlKind kind, int32_t id) {
        platform::ControlDesc c;
        c.kind = kind;
        c.id = id;
        page.controls.push_back(c);
    };
    add(platform::ControlKind::ComboBox, 10);
    add(platform::ControlKind::TrackBar, 11);
    add(platform::ControlKind::CheckBox, 12);
    add(platform::ControlKind::Edit, 13);
    add(platform::ControlKind::Label, 14);
    // The page is copied into the description here, so a control added to it afterwards would not
    // reach the dialog.
    desc.pages.push_back(page);
    return desc;
}

// Stands in for the program's callback: it keeps the arguments of each call and returns an answer
// the test can change between calls. It is reference counted, so the test makes it with MakeRef.
class Recorder : public QLibUnknown<AVGCCCallback> {
public:
    bool Invoke(CCDialog dialog, AVGCCBase* control, uint32_t code) override {
        calls.push_back({dialog, control, code});
        return answer;
    }
    // Holds plain pointers, good for comparing only while the dialog and the wrapper still exist.
    struct Call {
        CCDialog dialog;
        AVGCCBase* control;
        uint32_t code;
    };
    std::vector<Call> calls;
    bool answer = true;
};

TEST(ConfigControlsTest, ComboBoxItemsKeepTheirValuesInOrder) {
    configtest::FakeDialog dialog(Desc());
    AVGCCComboBox combo(10, nullptr);
    // The refused item must leave nothing behind: the first item added after SetDialog gets index
    // 0.
    EXPECT_EQ(combo.AddItem("a", std::string("window"), -1), -1);  // no dialog yet
    combo.SetDialog(&dialog);
    EXPECT_EQ(combo.AddItem("ウィンドウ", std::string("window"), -1), 0);
    EXPECT_EQ(combo.AddItem("フル", std::string("full32"), -1), 1);
    EXPECT_EQ(combo.AddItem("same", 7, -1), 2);
    // Equal values may repeat. FindNumber(7) then gives the first of them, index 2, while index 3
    // still reads back 7.
    EXPECT_EQ(combo.AddItem("same again", 7, -1), 3);
    EXPECT_EQ(combo.GetCount(), 4);
    // The search goes by the stored value, not the label: "full32" finds the item shown as "フル".
    EXPECT_EQ(combo.FindString("full32"), 1);
    EXPECT_EQ(combo.FindString("full16"), -1);
    EXPECT_EQ(combo.FindNumber(7), 2);
    EXPECT_EQ(combo.FindNumber(8), -1);
    // Index 9 is past the four items and reads as an empty string.
    EXPECT_EQ(combo.GetItemString(9), "");
    EXPECT_EQ(combo.GetItemString(1), "full32");
    EXPECT_EQ(combo.GetItemNumber(3), 7);
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_EQ(combo.SetCurSel(1), 1);
    EXPECT_EQ(dialog.Shown(10), "フル");
    EXPECT_EQ(combo.SetCurSel(-1), -1);
}

TEST(ConfigControlsTest, WithoutADialogEveryOperationAnswersMissing) {
    AVGCCComboBox combo(10, nullptr);
    AVGCCTrackBar track(11, nullptr);
    AVGCCCheckBox check(12, nullptr);
    AVGCCEditBox edit(13, nullptr);
    // The answer depends on the kind of result: -1 for a selection or position, 0 for a count,
    // false or empty text otherwise. A track bar whose range includes -1 can give the same -1 as a
    // real position.
    EXPECT_EQ(combo.SetCurSel(0), -1);
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(track.SetRange(0, 10, 1), -1);
    EXPECT_EQ(track.SetPos(3), -1);
    EXPECT_EQ(track.GetPos(), -1);
    EXPECT_EQ(track.SetTic(0), -1);
    EXPECT_FALSE(check.GetCheck());
    EXPECT_EQ(edit.GetText(), "");
    // These three return nothing, so the check is only that they do no harm without a dialog.
    edit.SetText("x");
    check.SetCheck(true);
    track.Enable(false);
    // Notify without a callback refuses.
    EXPECT_FALSE(combo.Notify(nullptr, CCEvent::Apply));
}

TEST(ConfigControlsTest, TrackBarsCheckBoxesAndEditFields) {
    configtest::FakeDialog dialog(Desc());
    AVGCCTrackBar track(11, nullptr);
    track.SetDialog(&dialog);
    EXPECT_EQ(track.SetRange(-5, 5, 1), 0);
    EXPECT_EQ(dialog.controls[11].minimum, -5);
    EXPECT_EQ(dialog.controls[11].maximum, 5);
    EXPECT_EQ(dialog.controls[11].line, 1);
    EXPECT_EQ(dialog.controls[11].page, 1);
    // -7 lies below the minimum of -5 set above, so the position read back is -5.
    track.SetPos(-7);
    EXPECT_EQ(track.GetPos(), -5);

    AVGCCCheckBox check(12, nullptr);
    check.SetDialog(&dialog);
    check.SetCheck(true);
    EXPECT_TRUE(check.GetCheck());
    // Set on the dialog directly, because the wrapper's SetCheck takes only a bool. The third
    // state must not count as checked.
    dialog.SetCheck(12, platform::kIndeterminate);
    EXPECT_FALSE(check.GetCheck());

    AVGCCEditBox edit(13, nullptr);
    edit.SetDialog(&dialog);
    // Of 2000 characters 1023 come back; the test does not fix whether writing or reading cuts
    // them.
    edit.SetText(std::string(2000, 'x').c_str());
    EXPECT_EQ(edit.GetText().size(), 1023u);
    edit.SetReadOnly(true);
    edit.LimitText(260);
    EXPECT_TRUE(dialog.controls[13].readOnly);
    EXPECT_EQ(dialog.controls[13].limit, 260);
    edit.Enable(false);
    EXPECT_FALSE(dialog.IsEnabled(13));

    AVGCCStatic text(14, nullptr);
    text.SetDialog(&dialog);
    text.SetText("used");
    EXPECT_EQ(dialog.controls[14].text, "used");
}

TEST(ConfigControlsTest, NotifyPassesDialogWrapperAndCodeAndReturnsTheAnswer) {
    ref_ptr<Recorder> recorder = MakeRef<Recorder>();
    configtest::FakeDialog dialog(Desc());
    {
        // The dialog has no control 20 and SetDialog is never called: Notify needs only the
        // callback and the dialog passed to it.
        AVGCCButton button(20, recorder.Get());
        EXPECT_TRUE(button.Notify(&dialog, CCEvent::Changed));
        recorder->answer = false;
        EXPECT_FALSE(button.Notify(&dialog, CCEvent::Apply));
        // An ASSERT, since the lines below index both calls.
        ASSERT_EQ(recorder->calls.size(), 2u);
        EXPECT_EQ(recorder->calls[0].dialog, &dialog);
        EXPECT_EQ(recorder->calls[0].control, &button);
        EXPECT_EQ(recorder->calls[1].code, CCEvent::Apply);
    }
    // The wrapper gave its reference back.
    EXPECT_EQ(recorder->AddRef(), 2u);
    // Undoes the AddRef of the check above, which expects 2: the test's own reference plus that
    // one. A reference kept by the button would have made it 3.
    recorder->Release();
}

}  // namespace

namespace {

TEST(ConfigPropPageTest, PagesRegisterByKeyAndOwnTheirWrappers) {
    {
        AVGConfigPropPage first(7);
        {
            // The inner scope destroys the later page while the earlier one still lives.
            AVGConfigPropPage second(7);
            EXPECT_EQ(AVGConfigPropPage::GetPage(7), &second);  // the later page replaces the earlier
            second.AddControl(nullptr);
            // The page takes over the wrappers made with new; nothing here deletes them.
            second.AddControl(new AVGCCEditBox(1407, nullptr));
            second.AddControl(new AVGCCButton(1407, nullptr));  // an id already taken
            second.AddControl(new AVGCCButton(1406, nullptr));
            // Four calls leave two controls: the null and the second 1407 are not added, and the
            // edit box that came first keeps the id.
            EXPECT_EQ(second.Controls().size(), 2u);
            AVGCCEditBox* edit = nullptr;
            EXPECT_TRUE(second.GetEditBox(1407, &edit));
            EXPECT_EQ(edit, second.GetControl(1407));
            // 1406 exists but is a button, so the typed lookup fails and clears the pointer left
            // from the lookup before.
            EXPECT_FALSE(second.GetEditBox(1406, &edit));
            EXPECT_EQ(edit, nullptr);
            // Without a pointer to fill, the same button id answers true.
            EXPECT_TRUE(second.GetEditBox(1406, nullptr));
            EXPECT_FALSE(second.GetEditBox(1405, &edit));
        }
        // The page that held the key took it along; the earlier one stays unregistered.
        EXPECT_EQ(AVGConfigPropPage::GetPage(7), nullptr);
    }
    // The earlier page, no longer registered, has now been destroyed too, and the key stays empty.
    EXPECT_EQ(AVGConfigPropPage::GetPage(7), nullptr);
}

}  // namespace
