#include "shell/menubar.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "fakes.h"
#include "frame_fakes.h"
#include "platform/clock.h"
#include "shell/display.h"
#include "shell/input.h"
#include "shell/shell_factories.h"
#include "window_stage.h"

namespace {

// Menus of fake windows: a bar takes kBar rows from the client area when the window
// is "full screen" (in a window the frame grows instead), as the real layer does.
class FakeMenus : public platform::MenuBackend {
public:
    static constexpr int32_t kBar = 20;
    FakeMenus() { previous = platform::SetMenuBackend(this); }
    ~FakeMenus() override { platform::SetMenuBackend(previous); }
    void SetMenu(platform::HWND w, platform::MenuHandle menu) override {
        const bool had = menus[w] != nullptr;
        if (auto* f = static_cast<FakeNativeWindow*>(w); f && shrinks) {
            if (menu && !had) f->ch -= kBar;
            if (!menu && had) f->ch += kBar;
        }
        menus[w] = std::move(menu);
        ++sets;
    }
    platform::MenuHandle GetMenu(platform::HWND w) override { return menus[w]; }
    void EndMenu(platform::HWND) override {
        ++ends;
        open = false;
    }
    bool IsMenuOpen(platform::HWND) override { return open; }
    void ActivateMenuBar(platform::HWND, char key) override {
        ++activations;
        mnemonic = key;
    }
    int32_t MenuBarHeight(platform::HWND w) override { return menus[w] ? kBar : 0; }
    bool FindItemRect(platform::HWND, const char*, platform::ScreenRect*) override { return false; }

    std::map<platform::HWND, platform::MenuHandle> menus;
    bool shrinks = true, open = false;
    int sets = 0, ends = 0, activations = 0;
    char mnemonic = 0;
    platform::MenuBackend* previous;
};

// Records each call of a menu callback.
struct Calls {
    std::vector<std::pair<unsigned long, IQCDBNode*>> list;
    ref_ptr<QLibMenuCallback> Make() {
        return ref_ptr<QLibMenuCallback>(
            new QLibFunctionCallBackProc<void(unsigned long, IQCDBNode*)>([this](unsigned long p, IQCDBNode* n) {
                list.push_back({p, n});
            }));
    }
};

int32_t Long(IQCDBNode* n, const char* key) {
    IQCDBDataLong* d = GetCDBLong(n, key);
    return d ? d->Get() : -1;
}
std::string Str(IQCDBNode* n, const char* key) {
    IQCDBDataString* d = GetCDBString(n, key);
    return d ? d->Get() : "<none>";
}

class MenubarTest : public ::testing::Test, protected qlibtest::WindowStage {
protected:
    static int Register() {
        QLibAddShellFactoryRows();
        return 0;
    }
    void SetUp() override {
        StartWindowStage();
        SetFull(true);
    }
    void TearDown() override { StopWindowStage(); }
    void SetFull(bool full) {
        display->SetMode(800, 600, 32, full ? 1 : 0);
        menus.shrinks = full;
    }
    // A bar owned by the window, with a hook on it.
    QLibMenubar* Install() {
        auto* bar = new QLibMenubar;
        window->SetMenubar(bar, nullptr);
        bar->AttachToWindow(window.Get());
        return bar;
    }
    void Frame(uint32_t ms, QLibMenubarMng& mng) {
        clock->Advance(ms);
        counter->Tick();
        input->Update(true);
        mng.Update();
    }

    int m_registered = Register();
    QLibInterfaceMng m_mng;
    FakeCursor cursor;
    FakeMenus menus;
};

TEST_F(MenubarTest, SubmenuPathsAndItemNumbering) {
    QLibMenubar bar;
    EXPECT_FALSE(bar.IsDirty());
    EXPECT_EQ(bar.AddItemNoShortcut(nullptr, "X\\Y", QLIB_MENU_COMMAND, 0, nullptr, 0), 0);
    EXPECT_TRUE(bar.IsDirty());
    IQCDBNode* root = bar.GetRootMenu();
    IQCDBNode* x = root->FindChild("0");
    ASSERT_TRUE(x);
    EXPECT_EQ(Str(x, "string"), "X");
    EXPECT_EQ(Long(x, "type"), QLIB_MENU_SUBMENU);
    IQCDBNode* sub = x->FindChild("submenu");
    ASSERT_TRUE(sub);
    EXPECT_EQ(Str(sub->FindChild("0"), "string"), "Y");
    // The second item reuses the submenu.
    EXPECT_EQ(bar.AddItemNoShortcut(nullptr, "X\\Z", QLIB_MENU_COMMAND, 0, nullptr, 0), 1);
    EXPECT_EQ(root->FindChild("1"), nullptr);
    EXPECT_EQ(bar.FindSubmenu(nullptr, "X"), sub);
    EXPECT_EQ(bar.FindItem(nullptr, "X\\Z"), sub->FindChild("1"));
    EXPECT_EQ(bar.FindItem(nullptr, "X\\W"), nullptr);
    EXPECT_EQ(bar.FindSubmenu(nullptr, ""), nullptr);
    EXPECT_EQ(bar.AddSubmenu(sub, ""), sub);
    // Deeper levels are made one at a time.
    EXPECT_EQ(bar.AddItemNoShortcut(nullptr, "A\\B\\C", QLIB_MENU_COMMAND, 0, nullptr, 0), 0);
    EXPECT_NE(bar.FindItem(nullptr, "A\\B\\C"), nullptr);
    EXPECT_EQ(Long(bar.FindItemById(nullptr, 1), "type"), QLIB_MENU_SUBMENU);

    // New numbers: the highest plus one, or "0" while it is free.
    QLibMenubar numbers;
    IQCDBNode* menu = numbers.GetRootMenu();
    menu->CreateChild("0");
    menu->CreateChild("5");
    EXPECT_STREQ(numbers.NewItemNode(nullptr)->GetName(), "6");
    QLibMenubar gap;
    gap.GetRootMenu()->CreateChild("3");
    EXPECT_STREQ(gap.NewItemNode(nullptr)->GetName(), "0");

    // A double-byte character whose second byte is a backslash does not split the path.
    QLibMenubar sjis;
    EXPECT_EQ(sjis.AddItemNoShortcut(nullptr, "表示\\ソフト", QLIB_MENU_COMMAND, 0, nullptr, 0), 0);
    EXPECT_EQ(Str(sjis.GetRootMenu()->FindChild("0"), "string"), "表示");
    EXPECT_NE(sjis.FindItem(nullptr, "表示\\ソフト"), nullptr);

    bar.ClearItems(sub);
    EXPECT_EQ(sub->FindChild("0"), nullptr);
    EXPECT_EQ(sub->FindChild("1"), nullptr);
}

// Items added to two menus by turns, after a clear and after an item put in by hand are
// numbered after each menu's highest item.
TEST_F(MenubarTest, EachMenuNumbersItsItemsAfterItsHighest) {
    QLibMenubar bar;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(bar.AddItemNoShortcut(nullptr, "A\\a", QLIB_MENU_COMMAND, 0, nullptr, 0), i);
        ASSERT_EQ(bar.AddItemNoShortcut(nullptr, "B\\b", QLIB_MENU_COMMAND, 0, nullptr, 0), i);
    }
    IQCDBNode* a = bar.FindSubmenu(nullptr, "A");
    IQCDBNode* b = bar.FindSubmenu(nullptr, "B");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->FindChild("299"), nullptr);
    EXPECT_EQ(a->FindChild("300"), nullptr);
    // A clear removes the items a menu shows; the next one follows those left.
    bar.ClearItems(a);
    EXPECT_EQ(a->FindChild("199"), nullptr);
    EXPECT_STREQ(bar.NewItemNode(a)->GetName(), "0");
    EXPECT_STREQ(bar.NewItemNode(a)->GetName(), "300");
    // An item put in by hand into the menu an item was made in last, and into another.
    a->CreateChild("500");
    EXPECT_STREQ(bar.NewItemNode(a)->GetName(), "501");
    b->CreateChild("700");
    EXPECT_STREQ(bar.NewItemNode(b)->GetName(), "701");
    EXPECT_STREQ(bar.NewItemNode(a)->GetName(), "502");
    a->RemoveChild("502");
    a->RemoveChild("501");
    EXPECT_STREQ(bar.NewItemNode(a)->GetName(), "501");
}

TEST_F(MenubarTest, CallbacksGetIdsInOrderAndDispatchWithTheirParameter) {
    QLibMenubar bar;
    Calls calls;
    auto a = calls.Make(), b = calls.Make(), c = calls.Make();
    EXPECT_EQ(bar.RegisterCallback(nullptr), 0u);
    EXPECT_EQ(bar.RegisterCallback(a.Get()), 1u);
    EXPECT_EQ(bar.RegisterCallback(b.Get()), 2u);
    const int32_t n = bar.AddItemNoShortcut(nullptr, "File\\Open", QLIB_MENU_COMMAND, 0, c.Get(), 77);
    IQCDBNode* item = bar.FindItem(nullptr, "File\\Open");
    ASSERT_TRUE(item);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Long(item, "callback_handle"), 3);
    bar.DispatchCommand(3);
    bar.DispatchCommand(1);  // registered but on no item: parameter 0, no node
    bar.DispatchCommand(9);  // unknown: nothing
    ASSERT_EQ(calls.list.size(), 2u);
    EXPECT_EQ(calls.list[0], std::make_pair(77ul, item));
    EXPECT_EQ(calls.list[1], std::make_pair(0ul, static_cast<IQCDBNode*>(nullptr)));
}

TEST_F(MenubarTest, RadioGroupsAndStatusRequests) {
    QLibMenubar bar;
    IQCDBNode* menu = bar.AddSubmenu(nullptr, "View");
    bar.AddItemNoShortcut(menu, "a", QLIB_MENU_COMMAND, 0, nullptr, 0);                         // 0
    bar.AddItemNoShortcut(menu, "b", QLIB_MENU_RADIO_LAST, QLIB_MENU_CHECKED, nullptr, 0);      // 1: an earlier group
    bar.AddItemNoShortcut(menu, "r2", QLIB_MENU_RADIO_FIRST, QLIB_MENU_UNCHECKED, nullptr, 0);  // 2
    bar.AddItemNoShortcut(menu, "r3", QLIB_MENU_RADIO, QLIB_MENU_CHECKED, nullptr, 0);          // 3
    bar.AddItemNoShortcut(menu, "r4", QLIB_MENU_RADIO_LAST, QLIB_MENU_UNCHECKED, nullptr, 0);   // 4
    bar.AddItemNoShortcut(menu, "r5", QLIB_MENU_RADIO, QLIB_MENU_CHECKED, nullptr, 0);          // 5: after the group
    auto status = [&](int32_t i) { return bar.GetItemStatus(bar.FindItemById(menu, i)); };
    bar.SetItemStatus(bar.FindItemById(menu, 4), QLIB_MENU_CHECKED);
    EXPECT_EQ(status(2) & 3, QLIB_MENU_UNCHECKED);
    EXPECT_EQ(status(3) & 3, QLIB_MENU_UNCHECKED);
    EXPECT_EQ(status(4) & 3, QLIB_MENU_CHECKED);
    EXPECT_EQ(status(5) & 3, QLIB_MENU_CHECKED);
    EXPECT_EQ(status(1) & 3, QLIB_MENU_CHECKED);
    // Checking an already checked radio item changes nothing.
    bar.SetItemStatus(bar.FindItemById(menu, 4), QLIB_MENU_CHECKED | QLIB_MENU_ENABLED);
    EXPECT_EQ(status(4), QLIB_MENU_CHECKED | QLIB_MENU_ENABLED);
    // Greying a checked radio item also unchecks it; a plain item only greys.
    bar.SetItemStatus(bar.FindItemById(menu, 4), QLIB_MENU_GRAYED);
    EXPECT_EQ(status(4), QLIB_MENU_UNCHECKED | QLIB_MENU_GRAYED);
    bar.SetItemStatus(bar.FindItemById(menu, 0), QLIB_MENU_CHECKED);
    bar.SetItemStatus(bar.FindItemById(menu, 0), QLIB_MENU_GRAYED);
    EXPECT_EQ(status(0), QLIB_MENU_CHECKED | QLIB_MENU_GRAYED);
    bar.SetItemStatus(bar.FindItemById(menu, 0), QLIB_MENU_UNCHECKED | QLIB_MENU_ENABLED);
    EXPECT_EQ(status(0), QLIB_MENU_UNCHECKED | QLIB_MENU_ENABLED);
    // A group without a starting item begins at item 0.
    QLibMenubar open;
    IQCDBNode* m2 = open.GetRootMenu();
    open.AddItemNoShortcut(m2, "p", QLIB_MENU_RADIO, QLIB_MENU_CHECKED, nullptr, 0);
    open.AddItemNoShortcut(m2, "q", QLIB_MENU_RADIO, 0, nullptr, 0);
    open.SetItemStatus(open.FindItemById(m2, 1), QLIB_MENU_CHECKED);
    EXPECT_EQ(open.GetItemStatus(open.FindItemById(m2, 0)), QLIB_MENU_UNCHECKED);
    EXPECT_EQ(bar.GetItemStatus(nullptr), 10);
}

class NamedMenubar : public QLibMenubar {
public:
    void GetName(std::string& out, const std::string& shortcut) override { out = shortcut == "key_f" ? "F5" : ""; }
};

TEST_F(MenubarTest, BuiltMenuCarriesKindsMarksAndShortcutTexts) {
    NamedMenubar bar;
    QLibMenubar plain;
    for (QLibMenubar* b : {static_cast<QLibMenubar*>(&bar), &plain}) {
        b->AddItem(nullptr, "Game\\Save", "key_f", QLIB_MENU_COMMAND, QLIB_MENU_CHECKED | QLIB_MENU_GRAYED, nullptr, 0);
        b->AddItem(nullptr, "Game\\-", "", QLIB_MENU_SEPARATOR, 0, nullptr, 0);
        b->AddItem(nullptr, "Game\\Radio", "", QLIB_MENU_RADIO_FIRST | QLIB_MENU_BREAK, QLIB_MENU_CHECKED, nullptr, 0);
        b->AddItem(nullptr, "Game\\Nothing", "", 0, 0, nullptr, 0);  // no kind bits: not built
        IQCDBNode* game = b->FindSubmenu(nullptr, "Game");
        IQCDBNode* far = game->CreateChild("200");  // past the last built number
        far->CreateLong("type")->Set(QLIB_MENU_COMMAND);
    }
    platform::MenuHandle m = bar.BuildMenu();
    EXPECT_FALSE(bar.IsDirty());
    ASSERT_EQ(m->items.size(), 1u);
    const platform::MenuItem& game = m->items[0];
    EXPECT_EQ(game.kind, platform::MenuItem::Kind::Submenu);
    ASSERT_EQ(game.items.size(), 3u);
    EXPECT_EQ(game.items[0].text, "Save\tF5");
    EXPECT_TRUE(game.items[0].checked && game.items[0].grayed && !game.items[0].radio);
    EXPECT_EQ(game.items[1].kind, platform::MenuItem::Kind::Separator);
    EXPECT_TRUE(game.items[2].radio && game.items[2].checked && game.items[2].columnBreak);
    EXPECT_EQ(plain.BuildMenu()->items[0].items[0].text, "Save");  // the base names no shortcut
}

TEST_F(MenubarTest, ShowRecordsTheLostClientHeightAndHideForgetsIt) {
    QLibMenubar* bar = Install();
    bar->AddItemNoShortcut(nullptr, "File\\Quit", QLIB_MENU_COMMAND, 0, nullptr, 0);
    cursor.x = 321;
    cursor.y = 7;
    EXPECT_TRUE(bar->Show(true, nullptr));
    EXPECT_TRUE(bar->IsShown());
    EXPECT_EQ(bar->GetMenuHeight(), FakeMenus::kBar);
    QLibMenubarShowInfo info;
    bar->GetShowInfo(&info);
    EXPECT_EQ(info.showPos, (POINT{321, 7}));
    EXPECT_FALSE(info.submenuOpen);
    menus.open = true;
    bar->GetShowInfo(&info);
    EXPECT_TRUE(info.submenuOpen);
    menus.open = false;
    // Up to date and shown: nothing to do.
    EXPECT_FALSE(bar->Show(true, nullptr));
    // A change rebuilds the shown bar in place.
    const platform::MenuHandle before = bar->GetHeldMenu();
    bar->SetItemText(bar->FindItem(nullptr, "File\\Quit"), "Exit");
    EXPECT_TRUE(bar->Show(true, nullptr));
    EXPECT_NE(bar->GetHeldMenu(), before);
    EXPECT_EQ(bar->GetMenuHeight(), FakeMenus::kBar);
    EXPECT_TRUE(bar->Show(false, nullptr));
    EXPECT_FALSE(bar->IsShown());
    EXPECT_EQ(bar->GetMenuHeight(), 0);
    EXPECT_EQ(native->ch, 600);
    EXPECT_FALSE(bar->Show(false, nullptr));
    // In a window the frame grows: the client keeps its height, and the bar's height is
    // what it will cover should the window fill the screen with it.
    SetFull(false);
    EXPECT_TRUE(bar->Show(true, nullptr));
    EXPECT_EQ(native->ch, 600);
    EXPECT_EQ(bar->GetMenuHeight(), FakeMenus::kBar);
}

TEST_F(MenubarTest, CommandsRunTheirCallbackAndHideTheBarInFullScreen) {
    QLibMenubar* bar = Install();
    Calls calls;
    auto cb = calls.Make();
    bar->AddItemNoShortcut(nullptr, "Game\\Auto", QLIB_MENU_COMMAND, 0, cb.Get(), 5);
    bar->ShowMenu(true);
    ASSERT_TRUE(bar->IsShown());
    window->Dispatch(WM_COMMAND, 1, 0);
    ASSERT_EQ(calls.list.size(), 1u);
    EXPECT_EQ(calls.list[0].first, 5ul);
    EXPECT_FALSE(bar->IsShown());
    // A command with a control handle is no menu command.
    window->Dispatch(WM_COMMAND, 1, 1234);
    EXPECT_EQ(calls.list.size(), 1u);
    // In a window the bar stays.
    SetFull(false);
    bar->ShowMenu(true);
    window->Dispatch(WM_COMMAND, 1, 0);
    EXPECT_EQ(calls.list.size(), 2u);
    EXPECT_TRUE(bar->IsShown());
    window->Dispatch(WM_EXITMENULOOP, 0, 0);
    EXPECT_TRUE(bar->IsShown());
    // Leaving the menus in full screen hides it.
    SetFull(true);
    window->Dispatch(WM_EXITMENULOOP, 0, 0);
    EXPECT_FALSE(bar->IsShown());
}

TEST_F(MenubarTest, AltAloneOrTheSystemKeyOpensTheBar) {
    Install()->ShowMenu(true);
    // Alt pressed and released alone activates the bar through SC_KEYMENU.
    window->Dispatch(WM_SYSKEYDOWN, VK_MENU, 1 | (LPARAM(1) << 29));
    window->Dispatch(WM_SYSKEYUP, VK_MENU, 1 | (LPARAM(3) << 30));
    EXPECT_EQ(menus.activations, 1);
    // Alt with another key in between does not.
    window->Dispatch(WM_SYSKEYDOWN, VK_MENU, 1 | (LPARAM(1) << 29));
    window->Dispatch(WM_SYSKEYDOWN, 0x70, 1 | (LPARAM(1) << 29));  // F1
    window->Dispatch(WM_SYSKEYUP, VK_MENU, 1 | (LPARAM(3) << 30));
    EXPECT_EQ(menus.activations, 1);
    // A hook that handles the system command keeps the bar closed.
    auto hook = MakeCallback(+[](HWND, uint32_t m, WPARAM w, LPARAM, QLibWindowCallbackInfo& info) -> LRESULT {
        if (m == WM_SYSCOMMAND && w == SC_KEYMENU) info.handled = 1;
        return 0;
    });
    window->AddHook(hook.Get());
    window->Dispatch(WM_SYSKEYDOWN, VK_F10, 1);
    EXPECT_EQ(menus.activations, 1);
    window->RemoveHook(hook.Get());
    window->Dispatch(WM_SYSKEYDOWN, VK_F10, 1);
    EXPECT_EQ(menus.activations, 2);
    EXPECT_EQ(menus.mnemonic, 0);
    // Alt with a letter opens the menu of that mnemonic; the letter alone does nothing.
    window->Dispatch(WM_SYSKEYDOWN, 'F', 1 | (LPARAM(1) << 29));
    EXPECT_EQ(menus.activations, 3);
    EXPECT_EQ(menus.mnemonic, 'F');
    window->Dispatch(WM_KEYDOWN, 'F', 1);
    EXPECT_EQ(menus.activations, 3);
}

TEST_F(MenubarTest, SetMenubarMakesTheManagerTheSingletonInTheJobTree) {
    ref_ptr<QLibJob> root(new QLibJob);
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, root.Get());
    ref_ptr<QLibMenubarMng> mng(new QLibMenubarMng);
    auto* bar = new QLibMenubar;
    window->SetMenubar(bar, mng.Get());
    EXPECT_EQ(window->GetMenubar(), bar);
    EXPECT_EQ(QLibIfSingleton<QLibMenubarMng>::Get(IID_QLibMenubarMng), mng.Get());
    root->Process();
    EXPECT_EQ(mng->GetParent(), root.Get());
    // A second bar replaces (and deletes) the first.
    auto* second = new QLibMenubar;
    window->SetMenubar(second, mng.Get());
    EXPECT_EQ(window->GetMenubar(), second);
    window->SetMenubar(nullptr, nullptr);
    EXPECT_EQ(window->GetMenubar(), nullptr);
    EXPECT_EQ(QLibIfSingleton<QLibMenubarMng>::Get(IID_QLibMenubarMng), nullptr);
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
    mng->Close();
    root->Process();
}

TEST_F(MenubarTest, ManagerShowsNearTheTopEdgeAndHidesAfterLeaving) {
    QLibMenubar* bar = Install();
    bar->AddItemNoShortcut(nullptr, "File\\Quit", QLIB_MENU_COMMAND, 0, nullptr, 0);
    QLibMenubarMng mng;
    cursor.x = native->x + 400;
    cursor.y = native->y + 300;  // far from the top
    Frame(16, mng);
    EXPECT_FALSE(input->IsBlocked());
    EXPECT_FALSE(bar->IsShown());
    // Into the top 20 rows: input is blocked at once, the bar shows after 150 ms.
    cursor.y = native->y + 10;
    Frame(16, mng);
    EXPECT_TRUE(input->IsBlocked());
    EXPECT_EQ(mng.GetPhase(), 1);
    Frame(100, mng);
    EXPECT_FALSE(bar->IsShown());
    Frame(60, mng);
    ASSERT_TRUE(bar->IsShown());
    EXPECT_EQ(bar->GetMenuHeight(), FakeMenus::kBar);
    // The cursor has not moved since the bar appeared: it stays, even though the client
    // area moved down under the bar.
    Frame(500, mng);
    EXPECT_TRUE(bar->IsShown());
    // Sideways and down out of the zone: hidden 200 ms later.
    cursor.x += 5;
    cursor.y = native->y + 200;
    Frame(16, mng);
    EXPECT_FALSE(input->IsBlocked());
    Frame(150, mng);
    EXPECT_TRUE(bar->IsShown());
    Frame(60, mng);
    EXPECT_FALSE(bar->IsShown());
    // An open menu keeps the bar wherever the cursor is.
    cursor.y = native->y + 5;
    Frame(16, mng);
    Frame(200, mng);
    ASSERT_TRUE(bar->IsShown());
    menus.open = true;
    cursor.y = native->y + 400;
    Frame(16, mng);
    Frame(500, mng);
    EXPECT_TRUE(bar->IsShown());
    EXPECT_TRUE(input->IsBlocked());
    menus.open = false;
    // A change of direction restarts the count.
    Frame(16, mng);
    Frame(150, mng);
    cursor.y = native->y + 5;
    Frame(16, mng);
    cursor.y = native->y + 400;
    Frame(16, mng);
    Frame(150, mng);
    EXPECT_TRUE(bar->IsShown());
    Frame(60, mng);
    EXPECT_FALSE(bar->IsShown());
}

TEST_F(MenubarTest, ManagerKeepsTheBarInAWindow) {
    SetFull(false);
    QLibMenubar* bar = Install();
    bar->AddItemNoShortcut(nullptr, "File\\Quit", QLIB_MENU_COMMAND, 0, nullptr, 0);
    QLibMenubarMng mng;
    mng.SetDelays(200, 400);
    cursor.y = native->y + 400;
    Frame(16, mng);
    Frame(150, mng);
    EXPECT_FALSE(bar->IsShown());
    Frame(60, mng);
    EXPECT_TRUE(bar->IsShown());
    EXPECT_FALSE(input->IsBlocked());  // in a window the game keeps its input
    const int sets = menus.sets;
    Frame(16, mng);
    EXPECT_EQ(menus.sets, sets);  // an up-to-date bar is not set again
}

// Under a full-screen menu bar the picture keeps its place on the screen: the whole
// picture is drawn where it stands without the bar, its top rows under the bar (the
// client area starts below it). At one to one, and on a screen that scales the picture,
// where leaving a whole number of rows out of it would move the rest by a fraction of a row.
class MenubarPictureTest : public MenubarTest {
protected:
    using Rect = std::array<int32_t, 4>;
    void Check(int32_t screenW, int32_t screenH, const Rect& dest, const Rect& placed) {
        ref_ptr<FakeRoot> root(new FakeRoot);
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
        auto p = std::make_unique<FakePresenter>();
        FakePresenter* presenter = p.get();
        display->SetPresenters(nullptr, std::move(p));
        ASSERT_EQ(display->Init(window.Get(), 800, 600, 32, 1, 800, 600, 32, 4), QLIB_S_OK);
        native->cw = screenW;
        native->ch = screenH;
        QLibMenubar* bar = Install();
        bar->AddItemNoShortcut(nullptr, "File\\Quit", QLIB_MENU_COMMAND, 0, nullptr, 0);
        bar->ShowMenu(true);
        ASSERT_EQ(native->ch, screenH - 20);
        display->Update(1);
        const RECT d = display->GetLastDestination();
        EXPECT_EQ((Rect{d.left, d.top, d.right, d.bottom}), dest);
        ASSERT_FALSE(presenter->presents.empty());
        const auto& [src, dst] = presenter->presents.back();
        EXPECT_EQ((Rect{src.left, src.top, src.right, src.bottom}), (Rect{0, 0, 800, 600}));
        EXPECT_EQ((Rect{dst.left, dst.top, dst.right, dst.bottom}), placed);
        window->SetMenubar(nullptr, nullptr);
        display->Shutdown();
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
    }
};

TEST_F(MenubarPictureTest, DisplayKeepsThePictureInPlaceUnderTheBar) {
    Check(800, 600, {0, 0, 800, 580}, {0, -20, 800, 580});
}

TEST_F(MenubarPictureTest, DisplayKeepsAScaledPictureInPlaceUnderTheBar) {
    Check(1024, 768, {0, 0, 1024, 748}, {0, -20, 1024, 748});
}

// A bar shown while the game ran in a window (the frame grew by it) and still shown when
// the window fills the screen covers the picture's top rows as a bar shown in full screen
// does: the picture keeps its place and size instead of being fitted below the bar.
TEST_F(MenubarPictureTest, ABarShownInAWindowCoversThePictureOnceTheWindowFillsTheScreen) {
    ref_ptr<FakeRoot> root(new FakeRoot);
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
    display->SetPresenters(nullptr, std::make_unique<FakePresenter>());
    ASSERT_EQ(display->Init(window.Get(), 800, 600, 32, 1, 800, 600, 32, 4), QLIB_S_OK);
    QLibMenubar* bar = Install();
    bar->AddItemNoShortcut(nullptr, "File\\Quit", QLIB_MENU_COMMAND, 0, nullptr, 0);
    menus.shrinks = false;  // in a window the frame grows by the bar
    bar->ShowMenu(true);
    menus.shrinks = true;
    native->ch -= FakeMenus::kBar;  // the window fills the screen with the bar on it
    display->Update(1);
    const RECT d = display->GetLastDestination();
    EXPECT_EQ((Rect{d.left, d.top, d.right, d.bottom}), (Rect{0, 0, 800, 580}));
    window->SetMenubar(nullptr, nullptr);
    display->Shutdown();
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
}

TEST_F(MenubarTest, ReturningToAWindowShowsTheBar) {
    ref_ptr<FakeRoot> root(new FakeRoot);
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
    auto p = std::make_unique<FakePresenter>();
    display->SetPresenters(nullptr, std::move(p));
    ASSERT_EQ(display->Init(window.Get(), 800, 600, 32, 1, 800, 600, 32, 4), QLIB_S_OK);
    QLibMenubar* bar = Install();
    bar->AddItemNoShortcut(nullptr, "File\\Quit", QLIB_MENU_COMMAND, 0, nullptr, 0);
    EXPECT_FALSE(bar->IsShown());
    SetFull(false);
    display->Update(1);
    EXPECT_TRUE(bar->IsShown());
    // A double click on the border brings it back as well.
    bar->ShowMenu(false);
    window->Dispatch(WM_NCLBUTTONDBLCLK, HTLEFT, 0);
    EXPECT_TRUE(bar->IsShown());
    window->SetMenubar(nullptr, nullptr);
    display->Shutdown();
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
}

}  // namespace
