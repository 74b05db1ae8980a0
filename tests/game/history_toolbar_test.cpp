// The backlog's button strip: buttons laid out from the window picture's "%btn"
// layers, hidden until shown, clicks reported by name in button order, enabling by
// exact name and locking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/history_toolbar.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;
using gametest::PartsPicture;

// Builds a small window picture and a button sheet, puts a toolbar made from them on the root and
// works it by clicks or by switching buttons on directly. Positions here are relative to the
// window, while clicks and pixel reads use screen coordinates 100 further right and down. Clicks
// pass through frames into the toolbar's queue, which the tests drain by name.
struct BtnLayer {
    const char* name;
    int32_t left, top;
};

// A 200 x 40 window with the given "%btn" layers (each 20 x 20).
ref_ptr<IQBg> WindowPicture(const std::vector<BtnLayer>& layers) {
    PartsPicture p(200, 40);
    p.Colour([](int32_t, int32_t) { return 0xFF204060u; });
    for (const BtnLayer& l : layers) p.Layer("%btn", RECT{l.left, l.top, l.left + 20, l.top + 20}, l.name);
    return p.Build();
}

// Two 80 x 20 looks (off, on) cut into the parts "prev", "next", "load" and "lo".
ref_ptr<IQBg> ButtonSheet() {
    return PartsPicture(160, 20)
        .Strip(80, 20, 2)
        .Layer("off", RECT{0, 0, 80, 20})
        .Layer("on", RECT{0, 0, 80, 20})
        .Layer("%parts", RECT{0, 0, 20, 20}, "prev")
        .Layer("%parts", RECT{20, 0, 40, 20}, "next")
        .Layer("%parts", RECT{40, 0, 60, 20}, "load")
        .Layer("%parts", RECT{60, 0, 80, 20}, "lo")
        .Build();
}

class HistoryToolbarTest : public GameWidgetTest {
protected:
    // The toolbar at (100, 100) on the root.
    void Make(const std::vector<BtnLayer>& layers) {
        window = WindowPicture(layers);
        sheet = ButtonSheet();
        ASSERT_TRUE(window && sheet);
        toolbar.Reset(new AvgHistoryToolbar(window.Get(), sheet.Get()));
        toolbar->SetPosition(100, 100, 0);
        Add(root.Get(), toolbar.Get());
        Frame();
    }
    // Indexes 0 to 3 are prev, next, load, next. The repeated name lets tests tell a first match
    // from a match on every button.
    void Make4() { Make({{"prev", 10, 10}, {"next", 40, 10}, {"load", 70, 10}, {"next", 100, 10}}); }
    // Press and release fall in separate frames so that neither is missed; the two frames at the
    // end give the toolbar time to collect the click.
    void Click(int32_t x, int32_t y) {
        MoveMouse(x, y);
        Frame();
        MouseDown();
        Frame();
        MouseUp();
        Frames(2);
    }
    // An empty string means the queue is empty, so it ends the loop and is not added.
    std::vector<std::string> PopAll() {
        std::vector<std::string> out;
        for (std::string s = toolbar->PopEvent(); !s.empty(); s = toolbar->PopEvent()) out.push_back(s);
        return out;
    }
    // True when the window and the buttons all agree with the argument. A mixed state gives false
    // for either value, so "not visible" is tested with ChildrenVisible(false), not by negating
    // the other call.
    bool ChildrenVisible(bool visible) {
        if ((toolbar->GetWindowSprite()->IsVisible() != 0) != visible) return false;
        for (size_t i = 0; i < toolbar->GetButtonCount(); ++i)
            if ((toolbar->GetButton(i)->IsVisible() != 0) != visible) return false;
        return true;
    }

    ref_ptr<IQBg> window, sheet;
    ref_ptr<AvgHistoryToolbar> toolbar;
};

TEST_F(HistoryToolbarTest, ButtonsFromTheBtnLayers) {
    Make4();
    ASSERT_EQ(toolbar->GetButtonCount(), 4u);
    const char* names[] = {"prev", "next", "load", "next"};
    // Left edges in the sheet, by button: both "next" buttons use the same part at 20, whatever
    // their place in the window.
    const int32_t partLeft[] = {0, 20, 40, 20};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(toolbar->GetButtonName(i), names[i]);
        int32_t x = -1, y = -1;
        toolbar->GetButton(i)->GetPosition(&x, &y);
        EXPECT_EQ(x, 10 + 30 * static_cast<int32_t>(i)) << i;
        EXPECT_EQ(y, 10) << i;
        EXPECT_EQ(toolbar->GetButton(i)->GetPartRect().left, partLeft[i]) << i;
    }
    EXPECT_EQ(toolbar->GetButton(4), nullptr);
}

TEST_F(HistoryToolbarTest, HiddenUntilShownThenFollowsTheShownFlag) {
    Make4();
    Frames(2);
    EXPECT_TRUE(toolbar->IsHiddenPhase());
    EXPECT_TRUE(ChildrenVisible(false));
    // Nothing is polled before Show.
    toolbar->GetButton(0)->SetOn(true);
    Frame();
    EXPECT_EQ(toolbar->PopEvent(), "");

    toolbar->Show();
    Frame();
    EXPECT_TRUE(ChildrenVisible(true));
    // The button switched on before Show was not lost: it stayed on and is reported by the first
    // frame that polls.
    EXPECT_EQ(PopAll(), std::vector<std::string>{"prev"});
    EXPECT_EQ(At(115, 115), 0x808080u) << "a button drawn over the window";
    EXPECT_EQ(At(105, 105), 0x204060u);

    // SetVisible hides the children through a flag of its own, which is neither the toolbar's own
    // visibility nor the hidden phase before Show.
    toolbar->SetVisible(false);
    Frame();
    EXPECT_TRUE(ChildrenVisible(false));
    EXPECT_TRUE(toolbar->IsVisible()) << "the toolbar's own visibility stays";
    EXPECT_FALSE(toolbar->IsHiddenPhase());
    toolbar->SetVisible(true);
    Frame();
    EXPECT_TRUE(ChildrenVisible(true));
}

TEST_F(HistoryToolbarTest, ClicksReportedByNameInButtonOrder) {
    Make4();
    toolbar->Show();
    Frame();
    Click(175, 115);
    EXPECT_EQ(PopAll(), std::vector<std::string>{"load"});
    EXPECT_FALSE(toolbar->GetButton(2)->IsOn()) << "switched off once taken";
    // Either of two buttons of one name reports that name.
    Click(205, 115);
    Click(145, 115);
    EXPECT_EQ(PopAll(), (std::vector<std::string>{"next", "next"}));

    // Several on in one frame: reported in button order, one per pop.
    toolbar->GetButton(3)->SetOn(true);
    toolbar->GetButton(0)->SetOn(true);
    toolbar->GetButton(2)->SetOn(true);
    Frame();
    EXPECT_EQ(toolbar->PopEvent(), "prev");
    EXPECT_EQ(toolbar->PopEvent(), "load");
    EXPECT_EQ(toolbar->PopEvent(), "next");
    EXPECT_EQ(toolbar->PopEvent(), "");
}

TEST_F(HistoryToolbarTest, EnableByExactNameFirstMatchAndLockAll) {
    Make4();
    toolbar->Show();
    Frame();
    toolbar->SetButtonEnable("next", false);
    EXPECT_TRUE(toolbar->GetButton(0)->IsEnabled());
    EXPECT_FALSE(toolbar->GetButton(1)->IsEnabled());
    EXPECT_TRUE(toolbar->GetButton(3)->IsEnabled()) << "only the first of a name";
    // A prefix, a longer name, an empty one and another case: none may match "load" or any other
    // button closely enough to disable it.
    for (const char* other : {"lo", "loads", "", "NEXT"}) {
        toolbar->SetButtonEnable(other, false);
        EXPECT_TRUE(toolbar->GetButton(2)->IsEnabled()) << other;
    }
    toolbar->SetButtonEnable(nullptr, false);
    toolbar->SetButtonEnable("next", true);
    EXPECT_TRUE(toolbar->GetButton(1)->IsEnabled());

    toolbar->SetButtonLock(true);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(toolbar->GetButton(i)->IsLocked()) << i;
    Click(175, 115);
    EXPECT_EQ(toolbar->PopEvent(), "") << "a locked button takes no click";
    toolbar->SetButtonLock(false);
    for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(toolbar->GetButton(i)->IsLocked()) << i;
    Click(175, 115);
    EXPECT_EQ(toolbar->PopEvent(), "load");
}

TEST_F(HistoryToolbarTest, TwoOrNoButtonLayers) {
    // "play" has no part in the sheet and still becomes a button. "load" reaches the window's
    // bottom edge, 20 + 20 = 40.
    Make({{"play", 0, 0}, {"load", 150, 20}});
    ASSERT_EQ(toolbar->GetButtonCount(), 2u);
    int32_t x = 0, y = 0;
    toolbar->GetButton(1)->GetPosition(&x, &y);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 20);
    // The first toolbar leaves the root before Make replaces the references to it and its
    // pictures.
    root->CloseAll();
    Frame();

    Make({});
    EXPECT_EQ(toolbar->GetButtonCount(), 0u);
    toolbar->Show();
    toolbar->SetButtonEnable("next", false);
    toolbar->SetButtonLock(true);
    Click(150, 110);
    EXPECT_EQ(toolbar->PopEvent(), "");
    EXPECT_TRUE(toolbar->GetWindowSprite()->IsVisible());
}

}  // namespace
