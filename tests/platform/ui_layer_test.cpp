// The user-interface layer on SDL's dummy video driver: synthetic events go through the
// window layer's queue as the player's would; each frame builds the layer and presents
// through a software presenter.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/imgui/ui_context.h"
#include "platform/presenter.h"
#include "platform/text_encoding.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_menu.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "tools/synthetic_input.h"

namespace {

using platform::ScreenRect;

class UiLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::VideoAvailable())
            GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
        window = platform::CreateNativeWindow("ui", 0, 0, 640, 480, WS_CAPTION);
        ASSERT_NE(window, nullptr);
        window->Show(true);
        presenter = platform::CreatePresenter(window.get(), false);
        ASSERT_NE(presenter, nullptr);
        presenter->SetFrameSize(640, 480);
        id = SDL_GetWindowID(static_cast<SDL_Window*>(window->GetNativeHandle()));
        Frames(1);
        messages.clear();
    }
    void TearDown() override {
        dialog.reset();
        if (window) platform::Menus().SetMenu(window.get(), nullptr);
        presenter.reset();
        window.reset();
        platform::Message m;
        while (platform::PeekMessage(&m, true)) {}
    }
    // Pumps the queue (the events go through the layer first), builds the layer's frame
    // and presents it.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            platform::Message m;
            while (platform::PeekMessage(&m, true))
                if (m.window == window.get()) messages.push_back(m);
            platform::PrepareUiFrame(window.get());
            int32_t cw = 0, ch = 0;
            window->GetClientSize(&cw, &ch);
            presenter->Present(ScreenRect{0, 0, 640, 480}, ScreenRect{0, 0, cw, ch}, false);
            if (program) program();
        }
    }
    void Move(int x, int y) { synthetic::MouseMove(id, x, y); }
    void Click(int x, int y, int frames = 4) {
        synthetic::Click(id, x, y);
        Frames(frames);
    }
    // A click on a rectangle of the client area (the bar's strip lies above it).
    void ClickClient(const ScreenRect& r, int frames = 4) {
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2 + window->GetClientTop(), frames);
    }
    void Key(SDL_Scancode code, bool down) { synthetic::Key(id, code, down); }
    void Type(const char* utf8) { synthetic::TextInput(id, utf8); }
    size_t Count(uint32_t message) const {
        size_t n = 0;
        for (const auto& m : messages) n += m.id == message;
        return n;
    }
    std::vector<platform::DialogEvent> Events() {
        std::vector<platform::DialogEvent> out;
        platform::DialogEvent e;
        while (dialog->PollEvent(&e)) out.push_back(e);
        return out;
    }
    ScreenRect Item(const char* text) {
        ScreenRect r{};
        EXPECT_TRUE(platform::Menus().FindItemRect(window.get(), text, &r)) << text;
        return r;
    }
    void ClickItem(const char* text, int frames = 4) {
        const ScreenRect r = Item(text);
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2, frames);
    }

    std::unique_ptr<platform::NativeWindow> window;
    std::unique_ptr<platform::Presenter> presenter;
    std::unique_ptr<platform::Dialog> dialog;
    Uint32 id = 0;
    std::vector<platform::Message> messages;
    // What the program does in each frame after the layer's (polls its dialogs, as a game
    // does once per frame).
    std::function<void()> program;
};

std::shared_ptr<platform::Menu> SampleMenu() {
    auto menu = std::make_shared<platform::Menu>();
    platform::MenuItem file;
    file.kind = platform::MenuItem::Kind::Submenu;
    file.text = "ファイル(&F)";
    platform::MenuItem open;
    open.text = "開く\tCtrl+O";
    open.id = 7;
    platform::MenuItem quit;
    quit.text = "終了";
    quit.id = 9;
    quit.grayed = true;
    file.items = {open, quit};
    platform::MenuItem view;
    view.kind = platform::MenuItem::Kind::Submenu;
    view.text = "表示(&V)";
    platform::MenuItem full;
    full.text = "全画面";
    full.id = 11;
    full.checked = true;
    view.items = {full};
    menu->items = {file, view};
    return menu;
}

TEST_F(UiLayerTest, WithoutMenusOrDialogsTheLayerDoesNothing) {
    EXPECT_FALSE(platform::PrepareUiFrame(window.get()));
    EXPECT_EQ(platform::Menus().GetMenu(window.get()), nullptr);
    EXPECT_EQ(platform::GetWindowOverlay(window.get()), nullptr);
    Click(100, 100);
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(Count(WM_LBUTTONUP), 1u);
}

TEST_F(UiLayerTest, BarTakesItsStripAndClicksOnOpenMenusNeverReachTheGame) {
    int32_t cw = 0, ch = 0;
    platform::Menus().SetMenu(window.get(), SampleMenu());
    EXPECT_EQ(window->GetClientTop(), platform::Menus().MenuBarHeight(window.get()));
    EXPECT_GT(window->GetClientTop(), 0);
    window->GetClientSize(&cw, &ch);
    EXPECT_EQ(cw, 640);
    EXPECT_EQ(ch, 480);  // the frame grew by the strip
    Frames(2);
    // A click on the picture reaches the game in client coordinates.
    Click(100, 100 + window->GetClientTop());
    ASSERT_EQ(Count(WM_LBUTTONDOWN), 1u);
    for (const auto& m : messages)
        if (m.id == WM_LBUTTONDOWN) {
            EXPECT_EQ(HiWord(m.lParam), 100);
        }
    messages.clear();
    // Opening the menu and choosing an item: the game sees none of the clicks, and the
    // window hears the highlight, the end of the menus and the command, in that order.
    ClickItem("ファイル(&F)");
    EXPECT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    const ScreenRect open = Item("開く\tCtrl+O");
    Move((open.left + open.right) / 2, (open.top + open.bottom) / 2);
    Frames(2);
    EXPECT_GE(Count(WM_MENUSELECT), 1u);
    // A greyed item cannot be chosen.
    ClickItem("終了");
    EXPECT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    ClickItem("開く\tCtrl+O");
    EXPECT_FALSE(platform::Menus().IsMenuOpen(window.get()));
    EXPECT_EQ(Count(WM_LBUTTONDOWN) + Count(WM_LBUTTONUP) + Count(WM_MOUSEMOVE), 0u);
    std::vector<uint32_t> order;
    for (const auto& m : messages)
        if (m.id == WM_EXITMENULOOP || m.id == WM_COMMAND) order.push_back(m.id);
    ASSERT_EQ(order, (std::vector<uint32_t>{WM_EXITMENULOOP, WM_COMMAND}));
    for (const auto& m : messages)
        if (m.id == WM_COMMAND) {
            EXPECT_EQ(m.wParam, 7u);
        }
    // A click outside an open menu closes it and does not reach the game either.
    messages.clear();
    ClickItem("ファイル(&F)");
    ASSERT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    Click(500, 400);
    EXPECT_FALSE(platform::Menus().IsMenuOpen(window.get()));
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 0u);
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1u);
    EXPECT_EQ(Count(WM_COMMAND), 0u);
    // Taking the bar away gives the strip back.
    platform::Menus().SetMenu(window.get(), nullptr);
    EXPECT_EQ(window->GetClientTop(), 0);
    window->GetClientSize(&cw, &ch);
    EXPECT_EQ(ch, 480);
}

// The layer tells the display when its picture changed, so that a still game picture is
// presented again: when the bar comes, when it goes, and when the same bar comes back (a
// full-screen bar hidden and shown again at the top edge looks as it did before).
TEST_F(UiLayerTest, TheBarAsksForAPresentEachTimeItComesAndGoes) {
    platform::Menus().SetMenu(window.get(), SampleMenu());
    platform::WindowOverlay* overlay = platform::GetWindowOverlay(window.get());
    ASSERT_NE(overlay, nullptr);
    // Frames until the layer reports no change (the glyphs may still be arriving).
    auto settle = [&] {
        for (int frame = 0; frame < 200; ++frame)
            if (!overlay->Prepare()) return true;
        return false;
    };
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(settle()) << "the layer changes every frame, round " << round;
        platform::Menus().SetMenu(window.get(), nullptr);
        EXPECT_TRUE(overlay->Prepare()) << "the bar went, round " << round;
        ASSERT_TRUE(settle()) << "round " << round;
        platform::Menus().SetMenu(window.get(), SampleMenu());
        EXPECT_TRUE(overlay->Prepare()) << "the bar came back, round " << round;
    }
}

TEST_F(UiLayerTest, KeyboardOpensTheBarAndKeepsItsKeysFromTheGame) {
    // The window's own processing, as the engine's window runs it after its hooks.
    window->SetHandler([this](uint32_t m, platform::WPARAM w, platform::LPARAM l) {
        return platform::DefaultMenuProcessing(window.get(), m, w, l);
    });
    platform::Menus().SetMenu(window.get(), SampleMenu());
    Frames(2);
    // Alt pressed and released alone, through the window's default processing.
    platform::DefaultMenuProcessing(window.get(), WM_SYSKEYDOWN, VK_MENU, 1);
    platform::DefaultMenuProcessing(window.get(), WM_SYSKEYUP, VK_MENU, 1 | (platform::LPARAM(3) << 30));
    Frames(3);
    ASSERT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    messages.clear();
    Key(SDL_SCANCODE_DOWN, true);
    Key(SDL_SCANCODE_DOWN, false);
    Frames(2);
    EXPECT_EQ(Count(WM_KEYDOWN) + Count(WM_KEYUP), 0u);
    // The first Escape closes the menu and leaves its title lit: the bar keeps the keys.
    Key(SDL_SCANCODE_ESCAPE, true);
    Key(SDL_SCANCODE_ESCAPE, false);
    Frames(3);
    EXPECT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    EXPECT_EQ(Count(WM_EXITMENULOOP), 0u);
    // The second leaves the bar, and neither reached the game.
    Key(SDL_SCANCODE_ESCAPE, true);
    Key(SDL_SCANCODE_ESCAPE, false);
    Frames(3);
    EXPECT_FALSE(platform::Menus().IsMenuOpen(window.get()));
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1u);
    EXPECT_EQ(Count(WM_KEYDOWN), 0u);
    // The next Escape is the game's.
    Key(SDL_SCANCODE_ESCAPE, true);
    Key(SDL_SCANCODE_ESCAPE, false);
    Frames(2);
    EXPECT_EQ(Count(WM_KEYDOWN), 1u);
    // Alt with a letter opens the menu of that mnemonic; an unknown letter opens none.
    platform::DefaultMenuProcessing(window.get(), WM_SYSKEYDOWN, 'V', 1 | (platform::LPARAM(1) << 29));
    Frames(3);
    ASSERT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    ScreenRect r{};
    EXPECT_TRUE(platform::Menus().FindItemRect(window.get(), "全画面", &r));
    EXPECT_FALSE(platform::Menus().FindItemRect(window.get(), "開く\tCtrl+O", &r));
    platform::Menus().EndMenu(window.get());
    Frames(2);
    platform::Menus().ActivateMenuBar(window.get(), 'X');
    Frames(3);
    EXPECT_FALSE(platform::Menus().IsMenuOpen(window.get()));
    // EndMenu closes menus opened by the mouse as well.
    ClickItem("ファイル(&F)");
    ASSERT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    platform::Menus().EndMenu(window.get());
    Frames(2);
    EXPECT_FALSE(platform::Menus().IsMenuOpen(window.get()));
    // With the menus closed keys go to the game again; a key the game saw pressed is
    // released to the game even when the layer took the keyboard meanwhile.
    messages.clear();
    Key(SDL_SCANCODE_A, true);
    Frames(1);
    platform::Menus().ActivateMenuBar(window.get());
    Frames(3);
    Key(SDL_SCANCODE_A, false);
    Frames(1);
    EXPECT_EQ(Count(WM_KEYDOWN), 1u);
    EXPECT_EQ(Count(WM_KEYUP), 1u);
}

// The game reads the pointer's position itself, so it is told when the layer holds the
// pointer and the keys: while a title is lit or a menu is open, and while a modal box is
// up; not while the bar merely stands, nor once a click outside closed the menu.
TEST_F(UiLayerTest, TheLayerHoldsTheInputWhileTheBarIsActiveOrAModalBoxIsUp) {
    platform::Menus().SetMenu(window.get(), SampleMenu());
    Frames(2);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool holds;
    };
    const Step steps[] = {
        {"the bar at rest", [] {}, false},
        {"a menu opened by a click", [&] { ClickItem("ファイル(&F)"); }, true},
        {"the pointer over the picture",
         [&] {
             Move(300, 300);
             Frames(2);
         },
         true},
        {"a click outside the menu", [&] { Click(300, 300); }, false},
        {"a title lit from the keyboard",
         [&] {
             platform::Menus().ActivateMenuBar(window.get());
             Frames(3);
         },
         true},
        {"the bar left",
         [&] {
             platform::Menus().EndMenu(window.get());
             Frames(2);
         },
         false},
        {"a message box",
         [&] {
             dialog = platform::CreateMessageBox(window.get(), "確認", "よろしいですか？", {{10, "はい"}}, 10, 10);
             Frames(2);
         },
         true},
        {"the box gone",
         [&] {
             dialog.reset();
             Frames(2);
         },
         false},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(platform::UiHoldsInput(), s.holds) << s.what;
    }
}

// Alt pressed and released alone opens the menus; Alt held while another key goes down
// does not, also when the engine takes that key for itself (Alt+Enter switches the
// screen mode and never reaches the menu processing) and whether the keys arrive in one
// frame or in several.
TEST_F(UiLayerTest, AltOpensTheMenusOnlyWhenNoOtherKeyCameWhileItWasHeld) {
    window->SetHandler([this](uint32_t m, platform::WPARAM w, platform::LPARAM l) {
        return platform::DefaultMenuProcessing(window.get(), m, w, l);
    });
    platform::Menus().SetMenu(window.get(), SampleMenu());
    Frames(2);
    // The engine's window: Alt+Enter is its own, the rest goes to the default processing.
    auto dispatch = [this] {
        for (const platform::Message& m : messages) {
            if ((m.id == WM_SYSKEYDOWN || m.id == WM_KEYDOWN) && m.wParam == VK_RETURN) continue;
            platform::DefaultMenuProcessing(window.get(), m.id, m.wParam, m.lParam);
        }
        messages.clear();
    };
    struct Case {
        const char* what;
        std::vector<std::pair<SDL_Scancode, bool>> keys;
        bool framePerKey;
        bool opens;
    } cases[] = {
        {"Alt alone", {{SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_LALT, false}}, false, true},
        {"Alt alone, slowly", {{SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_LALT, false}}, true, true},
        {"Alt+Enter in one frame",
         {{SDL_SCANCODE_LALT, true},
          {SDL_SCANCODE_RETURN, true},
          {SDL_SCANCODE_RETURN, false},
          {SDL_SCANCODE_LALT, false}},
         false,
         false},
        {"Alt+Enter over frames",
         {{SDL_SCANCODE_LALT, true},
          {SDL_SCANCODE_RETURN, true},
          {SDL_SCANCODE_RETURN, false},
          {SDL_SCANCODE_LALT, false}},
         true,
         false},
        {"Alt+Enter, Enter let go after Alt",
         {{SDL_SCANCODE_LALT, true},
          {SDL_SCANCODE_RETURN, true},
          {SDL_SCANCODE_LALT, false},
          {SDL_SCANCODE_RETURN, false}},
         true,
         false},
    };
    for (const Case& c : cases) {
        messages.clear();
        for (const auto& [code, down] : c.keys) {
            Key(code, down);
            if (c.framePerKey) {
                Frames(1);
                dispatch();
            }
        }
        Frames(1);
        dispatch();
        Frames(3);
        EXPECT_EQ(platform::Menus().IsMenuOpen(window.get()), c.opens) << c.what;
        platform::Menus().EndMenu(window.get());
        Frames(3);
        ASSERT_FALSE(platform::Menus().IsMenuOpen(window.get())) << c.what;
    }
}

TEST_F(UiLayerTest, ReleasesOfWhatTheGameHeldBeforeTheMenusOpenedReachTheGame) {
    Key(SDL_SCANCODE_A, true);
    synthetic::MouseButton(id, true, 100, 100);
    Frames(1);
    platform::Menus().SetMenu(window.get(), SampleMenu());
    platform::Menus().ActivateMenuBar(window.get());
    Frames(3);
    ASSERT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    Key(SDL_SCANCODE_A, false);
    synthetic::MouseButton(id, false, 100, 100 + window->GetClientTop());
    Frames(1);
    EXPECT_EQ(Count(WM_KEYUP), 1u);
    EXPECT_EQ(Count(WM_LBUTTONUP), 1u);
}

TEST_F(UiLayerTest, MessageBoxWithCustomButtonsIsModal) {
    dialog = platform::CreateMessageBox(window.get(), "確認", "セーブしますか？",
                                        {{10, "はい"}, {11, "いいえ"}, {12, "キャンセル"}}, 10, 12);
    ASSERT_NE(dialog, nullptr);
    Frames(3);
    const ScreenRect no = dialog->GetControlRect(11);
    ASSERT_LT(no.left, no.right);
    // The game sees no click while the box is up, not even outside it.
    Click(5, 5);
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 0u);
    ClickClient(no);
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, platform::DialogEvent::Code::Clicked);
    EXPECT_EQ(events[0].id, 11);
    // Esc presses the cancel button, Enter the default one.
    Key(SDL_SCANCODE_ESCAPE, true);
    Key(SDL_SCANCODE_ESCAPE, false);
    Frames(2);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    Frames(2);
    events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, 12);
    EXPECT_EQ(events[1].id, 10);
    EXPECT_EQ(Count(WM_KEYDOWN), 0u);
    dialog.reset();
    Frames(2);
    Click(5, 5);
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 1u);
}

platform::ControlDesc Control(platform::ControlKind kind, int32_t id, const char* text, bool groupStart = false) {
    platform::ControlDesc c;
    c.kind = kind;
    c.id = id;
    c.text = text;
    c.groupStart = groupStart;
    c.width = kind == platform::ControlKind::TrackBar || kind == platform::ControlKind::ComboBox ||
                      kind == platform::ControlKind::Edit
                  ? 200
                  : 0;
    return c;
}

TEST_F(UiLayerTest, ControlsOfAPropertySheet) {
    using K = platform::ControlKind;
    platform::DialogDesc desc;
    desc.title = "環境設定";
    desc.modal = true;
    platform::DialogPage view{"表示",
                              {Control(K::CheckBox, 100, "全画面"), Control(K::RadioButton, 101, "速い", true),
                               Control(K::RadioButton, 102, "遅い"), Control(K::RadioButton, 103, "赤", true),
                               Control(K::RadioButton, 104, "青"), Control(K::ComboBox, 105, ""),
                               Control(K::TrackBar, 106, ""), Control(K::Edit, 107, "名前")}};
    platform::DialogPage sound{"サウンド", {Control(K::Label, 0, "音量"), Control(K::TrackBar, 200, "")}};
    desc.pages = {view, sound};
    platform::ControlDesc ok = Control(K::Button, platform::kDialogOk, "OK");
    platform::ControlDesc apply = Control(K::Button, 3, "適用");
    desc.buttons = {ok, apply};
    dialog = platform::CreateDialog(window.get(), desc);
    ASSERT_NE(dialog, nullptr);
    dialog->SetCheck(101, platform::kChecked);
    dialog->SetCheck(103, platform::kChecked);
    for (const char* s : {"小", "中", "大"}) dialog->AddString(105, s);
    dialog->SetCurSel(105, 0);
    dialog->SetRange(106, 0, 10);
    dialog->SetPos(106, 3);
    dialog->SetTic(106, 5);
    dialog->LimitText(107, 6);
    dialog->Enable(3, false);
    Frames(3);
    EXPECT_EQ(dialog->GetCount(105), 3);
    EXPECT_EQ(dialog->GetPos(106), 3);
    dialog->SetPos(106, 99);
    EXPECT_EQ(dialog->GetPos(106), 10);
    dialog->SetPos(106, 3);

    // Check box.
    ClickClient(dialog->GetControlRect(100));
    EXPECT_EQ(dialog->GetCheck(100), platform::kChecked);
    // Radio buttons: a click checks one and unchecks its group only.
    ClickClient(dialog->GetControlRect(102));
    EXPECT_EQ(dialog->GetCheck(101), platform::kUnchecked);
    EXPECT_EQ(dialog->GetCheck(102), platform::kChecked);
    EXPECT_EQ(dialog->GetCheck(103), platform::kChecked);
    auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, 100);
    EXPECT_EQ(events[1].id, 102);
    // Combo box: open it and pick the third item.
    const ScreenRect combo = dialog->GetControlRect(105);
    ClickClient(combo);
    ScreenRect big{};
    ASSERT_TRUE(platform::Menus().FindItemRect(window.get(), "大", &big));
    Click((big.left + big.right) / 2, (big.top + big.bottom) / 2);
    EXPECT_EQ(dialog->GetCurSel(105), 2);
    events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, platform::DialogEvent::Code::Changed);
    EXPECT_EQ(events.back().id, 105);
    // Track bar: a click at its right end moves it to the maximum and ends the track.
    const ScreenRect track = dialog->GetControlRect(106);
    Click(track.right - 2, (track.top + track.bottom) / 2 + window->GetClientTop());
    EXPECT_EQ(dialog->GetPos(106), 10);
    events = Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().code, platform::DialogEvent::Code::Changed);
    EXPECT_EQ(events.back().code, platform::DialogEvent::Code::TrackEnded);
    // Text field: typed text is cut to its limit in CP932 bytes, on a character.
    ClickClient(dialog->GetControlRect(107));
    Key(SDL_SCANCODE_END, true);
    Key(SDL_SCANCODE_END, false);
    Frames(2);
    Type(reinterpret_cast<const char*>(u8"あい"));
    Frames(3);
    EXPECT_EQ(dialog->GetText(107), "名前あ");
    dialog->SetText(107, "ABCDEFGH");
    EXPECT_EQ(dialog->GetText(107), "ABCDEF");
    dialog->SetReadOnly(107, true);
    // A disabled button gives no event.
    Events();
    ClickClient(dialog->GetControlRect(3));
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(dialog->IsEnabled(3));
    // The second page.
    dialog->SetPage(1);
    Frames(3);
    EXPECT_EQ(dialog->GetPage(), 1);
    const ScreenRect volume = dialog->GetControlRect(200);
    EXPECT_LT(volume.left, volume.right);
    EXPECT_TRUE(Events().empty());  // the caller's own change is not reported
    ClickClient(dialog->GetControlRect(platform::kDialogOk));
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, platform::kDialogOk);
    // The game saw nothing of all this.
    EXPECT_EQ(Count(WM_LBUTTONDOWN) + Count(WM_KEYDOWN), 0u);
    dialog->ResetContent(105);
    EXPECT_EQ(dialog->GetCount(105), 0);
    EXPECT_EQ(dialog->GetCurSel(105), -1);
}

// Escape or Enter on an open drop-down list closes the list (Enter takes the item the keys
// lit), as on a desktop: the sheet's cancel and default buttons are not pressed, and the
// sheet stays. Once the list is closed, Escape cancels the sheet again.
TEST_F(UiLayerTest, EscapeAndEnterOnAnOpenListCloseTheListAndLeaveTheSheet) {
    using K = platform::ControlKind;
    for (const SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN}) {
        SCOPED_TRACE(key == SDL_SCANCODE_ESCAPE ? "Escape" : "Enter");
        platform::DialogDesc desc;
        desc.title = "設定";
        desc.modal = true;
        desc.pages = {platform::DialogPage{"入力", {Control(K::ComboBox, 105, "")}}};
        desc.buttons = {Control(K::Button, platform::kDialogOk, "OK"),
                        Control(K::Button, platform::kDialogCancel, "キャンセル")};
        desc.defaultButton = platform::kDialogOk;
        desc.cancelButton = platform::kDialogCancel;
        dialog = platform::CreateDialog(window.get(), desc);
        ASSERT_NE(dialog, nullptr);
        for (const char* s : {"Enter", "ESC", "スペース"}) dialog->AddString(105, s);
        dialog->SetCurSel(105, 0);
        Frames(3);
        ClickClient(dialog->GetControlRect(105));
        ScreenRect item{};
        ASSERT_TRUE(platform::Menus().FindItemRect(window.get(), "スペース", &item)) << "the list did not open";
        Events();
        Key(key, true);
        Key(key, false);
        Frames(4);
        for (const platform::DialogEvent& e : Events())
            EXPECT_FALSE(e.code == platform::DialogEvent::Code::Clicked &&
                         (e.id == platform::kDialogCancel || e.id == platform::kDialogOk))
                << "the key pressed button " << e.id;
        EXPECT_FALSE(platform::Menus().FindItemRect(window.get(), "スペース", &item)) << "the list stayed open";
        // The list closed: Escape is the sheet's again.
        Key(SDL_SCANCODE_ESCAPE, true);
        Key(SDL_SCANCODE_ESCAPE, false);
        Frames(4);
        bool cancelled = false;
        for (const platform::DialogEvent& e : Events())
            cancelled |= e.code == platform::DialogEvent::Code::Clicked && e.id == platform::kDialogCancel;
        EXPECT_TRUE(cancelled);
        dialog.reset();
        Frames(2);
    }
    EXPECT_EQ(Count(WM_KEYDOWN), 0u);
}

// A quick click on another tab, the pointer coming from a button just clicked or from a
// list just closed with Escape, opens that tab at once, as it does a button or a list's
// item: the click is not taken for the pointer's arrival.
TEST_F(UiLayerTest, AQuickClickOnATabFromElsewhereOpensIt) {
    using K = platform::ControlKind;
    const struct {
        const char* what;
        bool fromList;  // the pointer comes from a list closed with Escape, else from 適用
    } cases[] = {{"after 適用", false}, {"after a list closed with Escape", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::DialogDesc desc;
        desc.title = "設定";
        desc.modal = true;
        desc.pages = {platform::DialogPage{"表示", {Control(K::ComboBox, 105, "")}},
                      platform::DialogPage{"操作", {Control(K::CheckBox, 200, "確認")}},
                      platform::DialogPage{"サウンド", {Control(K::TrackBar, 300, "")}}};
        desc.buttons = {Control(K::Button, platform::kDialogOk, "OK"),
                        Control(K::Button, platform::kDialogCancel, "キャンセル"), Control(K::Button, 3, "適用")};
        desc.defaultButton = platform::kDialogOk;
        desc.cancelButton = platform::kDialogCancel;
        dialog = platform::CreateDialog(window.get(), desc);
        ASSERT_NE(dialog, nullptr);
        for (const char* s : {"小", "中", "大"}) dialog->AddString(105, s);
        dialog->SetCurSel(105, 0);
        Frames(3);
        if (c.fromList) {
            ClickClient(dialog->GetControlRect(105));
            ScreenRect item{};
            ASSERT_TRUE(platform::Menus().FindItemRect(window.get(), "大", &item)) << "the list did not open";
            Move((item.left + item.right) / 2, (item.top + item.bottom) / 2);
            Frames(3);
            Key(SDL_SCANCODE_ESCAPE, true);
            Key(SDL_SCANCODE_ESCAPE, false);
            Frames(4);
            ASSERT_FALSE(platform::Menus().FindItemRect(window.get(), "大", &item)) << "the list stayed open";
        } else {
            ClickClient(dialog->GetControlRect(3));
        }
        Events();
        for (const int32_t page : {2, 1}) {
            ClickItem(page == 2 ? "サウンド" : "操作");
            EXPECT_EQ(dialog->GetPage(), page);
            bool told = false;
            for (const platform::DialogEvent& e : Events())
                told |= e.code == platform::DialogEvent::Code::PageChanged && e.id == page;
            EXPECT_TRUE(told) << "page " << page;
        }
        dialog.reset();
        Frames(2);
    }
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 0u);
}

// A dialog that a message box blocks stays opaque: the game's picture under it does not
// show through, whatever it is (in the dialog's middle and along its edge beside the box).
TEST_F(UiLayerTest, ADialogUnderAMessageBoxStaysOpaque) {
    using K = platform::ControlKind;
    platform::DialogDesc desc;
    desc.title = "環境設定";
    desc.modal = true;
    desc.width = 420;
    desc.height = 300;
    desc.pages = {{"表示", {Control(K::Label, 0, "音量")}}, {"サウンド", {Control(K::Label, 0, "効果音")}}};
    desc.buttons = {Control(K::Button, platform::kDialogOk, "OK")};
    dialog = platform::CreateDialog(window.get(), desc);
    ASSERT_NE(dialog, nullptr);
    Frames(3);
    auto box = platform::CreateMessageBox(window.get(), "確認", "よろしいですか？", {{10, "はい"}}, 10, 10);
    ASSERT_NE(box, nullptr);
    Frames(3);
    const ScreenRect sheet = dialog->GetRect(), over = box->GetRect();
    ASSERT_LT(sheet.left + 40, over.left) << "the box must leave a strip of the dialog beside it";
    const int32_t spots[][2] = {{sheet.left + 12, (sheet.top + sheet.bottom) / 2},
                                {sheet.left + 30, sheet.bottom - 12},
                                {(sheet.left + over.left) / 2, sheet.top + 60}};
    auto shown = [&](uint32_t picture) {
        std::vector<uint32_t> frame(size_t(640) * 480, picture);
        EXPECT_TRUE(presenter->Upload(frame.data(), 640 * 4, ScreenRect{0, 0, 640, 480}));
        Frames(2);
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(presenter->ReadPixels(&pixels, &w, &h)) << "reading the window back";
        std::vector<uint32_t> out;
        for (const auto& at : spots) {
            const int32_t y = at[1] + window->GetClientTop();
            out.push_back(at[0] >= 0 && at[0] < w && y >= 0 && y < h ? pixels[size_t(y) * size_t(w) + size_t(at[0])]
                                                                     : 0u);
        }
        return out;
    };
    EXPECT_EQ(shown(0xFFFF0000u), shown(0xFF00FF00u));
    EXPECT_EQ(shown(0xFFFFFFFFu), shown(0xFF000000u));
}

// A box's long lines wrap inside it, and the box stays within the window: a Japanese
// sentence and a path with no spaces to break at, each as wide as the window several
// times over, come out as lines of text one under the other.
TEST_F(UiLayerTest, ABoxWrapsItsLongLinesInsideTheWindow) {
    const char* const texts[] = {
        "フォルダを開けませんでした（xdg-open が見つかりません）：/home/player/.local/share/Yarrow Soft/"
        "そよね 体験版/セーブデータ/クイックセーブ/とても長い名前のフォルダ/さらに長い名前のフォルダ",
        "/home/player/.local/share/YarrowSoft/SoyoneTrial/savedata/quicksave/0123456789/abcdefghijklmnopqrstuvwxyz/"
        "0123456789/abcdefghijklmnopqrstuvwxyz/0123456789",
    };
    for (const char* text : texts) {
        dialog = platform::CreateMessageBox(window.get(), "エラー", text, {{10, "OK"}}, 10, 10);
        ASSERT_NE(dialog, nullptr);
        Frames(4);
        const ScreenRect box = dialog->GetRect(), ok = dialog->GetControlRect(10);
        EXPECT_GE(box.left, 16) << text;
        EXPECT_LE(box.right, 640 - 16) << text;
        ASSERT_LT(box.top + 24, ok.top) << text;
        // Bands of rows with text between the caption and the button.
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(presenter->ReadPixels(&pixels, &w, &h)) << "reading the window back";
        int bands = 0;
        bool inked = false;
        for (int32_t y = box.top + 24; y < ok.top - 2; ++y) {
            bool ink = false;
            for (int32_t x = std::max(box.left + 4, 0); x < std::min(box.right - 4, w); ++x) {
                const uint32_t p = pixels[size_t(y + window->GetClientTop()) * size_t(w) + size_t(x)];
                ink |= ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
            }
            bands += ink && !inked;
            inked = ink;
        }
        EXPECT_GE(bands, 3) << text;
        dialog.reset();
        Frames(2);
    }
}

// A box of a huge text (a path of 120 KB) stays inside the window with its button, under
// a menu bar too, and its button answers it; it shows the path's start and end.
TEST_F(UiLayerTest, ABoxOfAHugeTextKeepsItsButtonInsideTheWindow) {
    std::string path = "/home/player/";
    while (path.size() < 120 * 1024) path += "folder/";
    path += "last.sav";
    const std::string text = "ロードできません。\n" + path;
    for (const bool bar : {false, true}) {
        SCOPED_TRACE(bar ? "under a menu bar" : "without a menu bar");
        if (bar) platform::Menus().SetMenu(window.get(), SampleMenu());
        dialog = platform::CreateMessageBox(window.get(), "エラー", text.c_str(), {{10, "OK"}}, 10, 10);
        ASSERT_NE(dialog, nullptr);
        Frames(4);
        int32_t cw = 0, ch = 0;
        window->GetClientSize(&cw, &ch);
        const ScreenRect box = dialog->GetRect(), ok = dialog->GetControlRect(10);
        EXPECT_GE(box.top, 0);
        EXPECT_LE(box.bottom, ch);
        EXPECT_GT(ok.top, box.top);
        EXPECT_LE(ok.bottom, box.bottom);
        EXPECT_GT(box.bottom - box.top, ch / 2) << "the box shows a screenful of the text";
        ClickClient(ok);
        bool answered = false;
        for (const auto& e : Events()) answered |= e.code == platform::DialogEvent::Code::Clicked && e.id == 10;
        EXPECT_TRUE(answered) << "the button did not answer the box";
        dialog.reset();
        Frames(2);
    }
}

TEST_F(UiLayerTest, ModelessDialogTakesTheKeyboardOnlyWhileFocused) {
    platform::DialogDesc desc;
    desc.title = "名前";
    desc.modal = false;
    desc.x = 20;
    desc.y = 20;
    desc.pages = {{"", {Control(platform::ControlKind::Edit, 1001, "")}}};
    dialog = platform::CreateDialog(window.get(), desc);
    Frames(3);
    const ScreenRect r = dialog->GetRect();
    EXPECT_GE(r.left, 20);
    // A new dialog is active: it takes the keys (typed text goes to its focused field
    // only once the field is clicked).
    Key(SDL_SCANCODE_B, true);
    Key(SDL_SCANCODE_B, false);
    Frames(2);
    EXPECT_EQ(Count(WM_KEYDOWN), 0u);
    // A click on the picture reaches the game and gives it the keyboard back.
    Click(600, 400);
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 1u);
    Key(SDL_SCANCODE_B, true);
    Key(SDL_SCANCODE_B, false);
    Frames(2);
    EXPECT_EQ(Count(WM_KEYDOWN), 1u);
    // Into the field: the dialog takes the clicks, the keys and typed text.
    ClickClient(dialog->GetControlRect(1001));
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 1u);
    Type("abc");
    Key(SDL_SCANCODE_C, true);
    Key(SDL_SCANCODE_C, false);
    Frames(3);
    EXPECT_EQ(dialog->GetText(1001), "abc");
    EXPECT_EQ(Count(WM_KEYDOWN), 1u);
    dialog->SetPosition(100, 50);
    Frames(2);
    EXPECT_EQ(dialog->GetRect().left, 100);
    EXPECT_EQ(dialog->GetRect().top, 50);
    dialog->Show(false);
    EXPECT_FALSE(dialog->IsVisible());
}

// Text typed right after a click into another field, or Tab, goes to that field, however
// the click or Tab and the text share the frames: with the click's press and release in
// one frame and the text in the next, all in one frame, typed while the button is still
// held, or with the text typed into the first field just before the click in that frame
// too; the text right after Tab, or in the frame after it.
TEST_F(UiLayerTest, TextTypedRightAfterAClickIntoAnotherFieldGoesToThatField) {
    platform::DialogDesc desc;
    desc.title = "名前";
    desc.x = 20;
    desc.y = 20;
    desc.pages = {
        {"", {Control(platform::ControlKind::Edit, 1001, ""), Control(platform::ControlKind::Edit, 1002, "")}}};
    struct Case {
        const char* name;
        bool byTab;            // Tab instead of the click
        bool heldWhileTyping;  // the text comes between the press and the release
        int framesBetween;     // frames between the click and the text
        bool typedJustBefore;  // the first field's text comes in the click's frame
    };
    for (const Case& c :
         {Case{"in the next frame", false, false, 1, false}, Case{"in the same frame", false, false, 0, false},
          Case{"while the button is held", false, true, 0, false},
          Case{"right after text typed into the first field", false, false, 0, true},
          Case{"Tab, in the same frame", true, false, 0, false}, Case{"Tab, in the next frame", true, false, 1, false},
          Case{"Tab, right after text typed into the first field", true, false, 0, true}}) {
        SCOPED_TRACE(c.name);
        dialog = platform::CreateDialog(window.get(), desc);
        Frames(3);
        ClickClient(dialog->GetControlRect(1001));
        if (c.typedJustBefore) Frames(2);
        // Each character with the press and release of a key, as a desktop's input sends
        // characters no key of the layout has: one spare key, mapped anew for each.
        const auto typeKeys = [&](const char* text) {
            for (const char* ch = text; *ch; ++ch) {
                Key(SDL_SCANCODE_F24, true);
                const char one[2] = {*ch, 0};
                Type(one);
                Key(SDL_SCANCODE_F24, false);
            }
        };
        typeKeys("ab");
        if (!c.typedJustBefore) Frames(2);
        const ScreenRect r = dialog->GetControlRect(1002);
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2 + window->GetClientTop();
        if (c.byTab) {
            Key(SDL_SCANCODE_TAB, true);
            Key(SDL_SCANCODE_TAB, false);
        } else {
            synthetic::MouseMove(id, x, y);
            synthetic::MouseButton(id, true, x, y);
            if (!c.heldWhileTyping) synthetic::MouseButton(id, false, x, y);
        }
        Frames(c.framesBetween);
        typeKeys("cd");
        if (c.heldWhileTyping) synthetic::MouseButton(id, false, x, y);
        Frames(12);
        EXPECT_EQ(dialog->GetText(1001), "ab");
        EXPECT_EQ(dialog->GetText(1002), "cd");
        dialog.reset();
        Frames(2);
    }
}

// A click that takes no control, beside a modal dialog or a modeless one that holds the
// window (on the window it blocks), or on the dialog's caption or background, leaves the
// field that has the keyboard with it, so what is typed next (after quick clicks on the
// story that came just as the name dialog opened) still reaches it, and Tab still goes on
// to the next field. The game behind sees none of it: no click, no key, no text, and its
// sprites are kept from the pointer meanwhile.
TEST_F(UiLayerTest, AClickOnNoControlLeavesTheDialogsFieldTheKeyboard) {
    struct Case {
        const char* what;
        bool modal, holdsWindow;
    };
    for (const Case& c : {Case{"modal", true, false}, Case{"modeless, holding the window", false, true}}) {
        platform::DialogDesc desc;
        desc.title = "名前";
        desc.modal = c.modal;
        desc.holdsWindow = c.holdsWindow;
        desc.x = 20;
        desc.y = 20;
        desc.pages = {
            {"", {Control(platform::ControlKind::Edit, 1001, ""), Control(platform::ControlKind::Edit, 1002, "")}}};
        dialog = platform::CreateDialog(window.get(), desc);
        dialog->SetFocus(1001);
        Frames(3);
        messages.clear();
        EXPECT_TRUE(platform::UiHoldsInput()) << c.what;
        Type("ab");
        Frames(2);
        const ScreenRect r = dialog->GetControlRect(1001);
        ASSERT_LT(r.bottom + 100, 480);
        for (int quick = 0; quick < 2; ++quick) {
            Click(600, 440, 1);
            synthetic::Click(id, 610, 450);  // and one more in the same frame as the text
        }
        Type("cd");
        Frames(3);
        // A click on the dialog's caption or on its background takes no control either.
        const ScreenRect d = dialog->GetRect();
        ClickClient(ScreenRect{d.left + 4, d.top + 2, d.left + 8, d.top + 6}, 1);
        Type("e");
        Frames(2);
        ClickClient(ScreenRect{r.right + 2, r.top, r.right + 4, r.bottom}, 1);
        Type("f");
        Frames(3);
        Click(600, 440, 1);
        Key(SDL_SCANCODE_TAB, true);
        Key(SDL_SCANCODE_TAB, false);
        Frames(2);
        Type("gh");
        Frames(3);
        EXPECT_EQ(dialog->GetText(1001), "abcdef") << c.what;
        EXPECT_EQ(dialog->GetText(1002), "gh") << c.what;
        for (uint32_t m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_KEYDOWN, WM_KEYUP})
            EXPECT_EQ(Count(m), 0u) << c.what << ": message " << m << " reached the game";
        dialog.reset();
        Frames(2);
        EXPECT_FALSE(platform::UiHoldsInput()) << c.what;
    }
}

// On a machine too busy to keep up (each frame 400 ms), a tap of Tab (its press and
// release together) moves the keyboard on by one field, whether the release comes in
// the press's frame or a frame later, and what is typed next reaches that field. A key
// held down repeats as the window system repeats it: Backspace held over frames, with
// two repeats, takes three characters.
TEST_F(UiLayerTest, ATappedTabMovesOnOneFieldWhenEachFrameTakesLong) {
    platform::DialogDesc desc;
    desc.title = "名前";
    desc.holdsWindow = true;
    desc.pages = {{"",
                   {Control(platform::ControlKind::Edit, 1001, ""), Control(platform::ControlKind::Edit, 1002, ""),
                    Control(platform::ControlKind::Edit, 1003, "")}}};
    for (const bool releaseLater : {false, true}) {
        SCOPED_TRACE(releaseLater ? "the release a frame later" : "the release with the press");
        platform::ManualClock clock(platform::MilliSeconds());
        program = [&clock] { clock.Advance(400); };
        dialog = platform::CreateDialog(window.get(), desc);
        dialog->SetFocus(1001);
        Frames(3);
        Type("ab");
        Frames(3);
        Key(SDL_SCANCODE_TAB, true);
        if (releaseLater) Frames(1);
        Key(SDL_SCANCODE_TAB, false);
        Frames(4);
        Type("cdefg");
        Frames(3);
        Key(SDL_SCANCODE_BACKSPACE, true);
        Frames(2);
        for (int repeat = 0; repeat < 2; ++repeat) {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.windowID = id;
            e.key.state = SDL_PRESSED;
            e.key.repeat = 1;
            e.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
            e.key.keysym.sym = SDLK_BACKSPACE;
            SDL_PushEvent(&e);
            Frames(2);
        }
        Key(SDL_SCANCODE_BACKSPACE, false);
        Frames(3);
        EXPECT_EQ(dialog->GetText(1001), "ab");
        EXPECT_EQ(dialog->GetText(1002), "cd");
        EXPECT_EQ(dialog->GetText(1003), "");
        program = nullptr;
        dialog.reset();
        Frames(2);
    }
}

// Enter in a text field presses the dialog's default button; while that button is disabled
// (the name dialog's OK before both names are in) the field keeps the keyboard, so what is
// typed next still reaches it. With the button enabled, Enter presses it.
TEST_F(UiLayerTest, EnterInAFieldWhoseDefaultButtonIsDisabledKeepsTheFieldsKeyboard) {
    platform::DialogDesc desc;
    desc.title = "名前";
    desc.pages = {{"", {Control(platform::ControlKind::Edit, 1001, "")}}};
    platform::ControlDesc ok;
    ok.id = platform::kDialogOk;
    ok.text = "OK";
    desc.buttons = {ok};
    desc.defaultButton = platform::kDialogOk;
    dialog = platform::CreateDialog(window.get(), desc);
    ASSERT_NE(dialog, nullptr);
    dialog->Enable(platform::kDialogOk, false);
    Frames(2);
    ClickClient(dialog->GetControlRect(1001));
    Type("ab");
    Frames(2);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    Frames(3);
    Type("cd");
    Frames(3);
    EXPECT_EQ(dialog->GetText(1001), "abcd");
    for (const platform::DialogEvent& e : Events())  // the edits are told; no click is
        EXPECT_NE(e.code, platform::DialogEvent::Code::Clicked);

    dialog->Enable(platform::kDialogOk, true);
    Frames(1);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    Frames(3);
    bool clicked = false;
    for (const platform::DialogEvent& e : Events())
        clicked |= e.code == platform::DialogEvent::Code::Clicked && e.id == platform::kDialogOk;
    EXPECT_TRUE(clicked);
}

// A text field with the keyboard (a name entry) waits as the other dialogs do: it is
// built again where its cursor blinks on or off, not in every frame; what is typed or
// composed meanwhile is drawn in the next frame.
TEST_F(UiLayerTest, AFieldWithTheKeyboardIsBuiltAgainOnlyWhereItsCursorBlinks) {
    platform::DialogDesc desc;
    desc.title = "名前";
    desc.pages = {{"", {Control(platform::ControlKind::Edit, 1001, "")}}};
    dialog = platform::CreateDialog(window.get(), desc);
    ASSERT_NE(dialog, nullptr);
    Frames(2);
    ClickClient(dialog->GetControlRect(1001));
    Type("ab");
    Frames(4);
    Events();  // the program takes what it is told
    const platform::UiLayer* layer = platform::LayerFor(window.get(), false);
    ASSERT_NE(layer, nullptr);
    // Frames at the display's pace for longer than the cursor stays on after a key: the
    // frames built, and those that changed the picture.
    auto rest = [&](int* shown) {
        const uint32_t built = layer->BuiltFrames(), start = platform::MilliSeconds();
        int frames = 0;
        while (platform::MilliSeconds() - start < 1500) {
            *shown += platform::PrepareUiFrame(window.get());
            ++frames;
            platform::SleepMilliSeconds(5);
        }
        const uint32_t elapsed = platform::MilliSeconds() - start, builds = layer->BuiltFrames() - built;
        // The cursor blinks at most once in 0.4 s; each blink takes the frames that settle it.
        EXPECT_LE(builds, 3 * (elapsed / 400 + 1) + 2) << frames << " frames in " << elapsed << " ms";
    };
    int shown = 0;
    rest(&shown);
    EXPECT_GE(shown, 1) << "the cursor did not blink";
    // A key and the input method's composition are drawn at once.
    platform::Message m;
    Type("c");
    while (platform::PeekMessage(&m, true)) {}
    EXPECT_TRUE(platform::PrepareUiFrame(window.get()));
    EXPECT_EQ(dialog->GetText(1001), "abc");
    Frames(4);
    Events();
    synthetic::TextEditing(id, "\xe3\x81\x8b");  // か
    while (platform::PeekMessage(&m, true)) {}
    EXPECT_TRUE(platform::PrepareUiFrame(window.get()));
    EXPECT_EQ(dialog->GetComposition(), platform::Utf8ToCp932("\xe3\x81\x8b"));
    synthetic::TextEditing(id, "");
    Type("\xe3\x81\x8b");
    Frames(4);
    EXPECT_EQ(dialog->GetText(1001), platform::Utf8ToCp932("abc\xe3\x81\x8b"));
    // A read-only field that was clicked (the text can be selected in it) rests alike.
    dialog->SetReadOnly(1001, true);
    Frames(4);
    ClickClient(dialog->GetControlRect(1001));
    Events();
    shown = 0;
    rest(&shown);
}

// A picker asked to start at a folder that does not exist (the first start's standard
// folder, not made yet) starts in the user's documents folder, else the home folder,
// never in the program's own folder; its buttons speak Japanese.
TEST_F(UiLayerTest, FolderPickerStartsInTheDocumentsFolderWhenTheGivenOneIsMissing) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("qlib_picker_home_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    // The environment as it was, back whatever happens below.
    struct Variable {
        const char* name;
        std::optional<std::string> value;
        explicit Variable(const char* n) : name(n) {
            if (const char* v = getenv(n)) value = v;
        }
        ~Variable() {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    } keptHome("HOME"), keptConfig("XDG_CONFIG_HOME");
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    struct Case {
        const char* what;
        const char* documents;  // made under home, or null
        fs::path expected;
    };
    const Case cases[] = {
        {"with documents", "Documents", home / "Documents"},
        {"without", nullptr, home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home / "Documents");
        if (c.documents) fs::create_directories(home / c.documents);
        const std::string missing = platform::Utf8ToCp932((home / "My Games" / "Maker").string());
        dialog = platform::CreateFolderPicker(window.get(), "フォルダの選択", missing.c_str());
        ASSERT_NE(dialog, nullptr);
        Frames(2);
        EXPECT_EQ(dialog->GetText(platform::kFolderPickerPath), platform::Utf8ToCp932(c.expected.string()));
        EXPECT_EQ(dialog->GetText(platform::kDialogOk), "OK");
        EXPECT_EQ(dialog->GetText(platform::kDialogCancel), "キャンセル");
        dialog.reset();
        Frames(1);
    }
    fs::remove_all(home);
}

TEST_F(UiLayerTest, FolderPickerAcceptsOnlyFoldersTheCallerAllows) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("qlib_picker_" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base / u8"セーブ");  // names on disk are UTF-8
    fs::create_directories(base / "system");
    std::ofstream(base / "file.txt") << "x";
    const std::string start = platform::Utf8ToCp932(base.string());
    dialog = platform::CreateFolderPicker(window.get(), "フォルダの選択", start.c_str(),
                                          [](const std::string& f) { return f.find("system") == std::string::npos; });
    ASSERT_NE(dialog, nullptr);
    Frames(3);
    EXPECT_EQ(dialog->GetText(platform::kFolderPickerPath), start);
    EXPECT_TRUE(dialog->IsEnabled(platform::kDialogOk));
    const std::string refused = platform::Utf8ToCp932((base / "system").string());
    dialog->SetText(platform::kFolderPickerPath, refused.c_str());
    Frames(2);
    EXPECT_FALSE(dialog->IsEnabled(platform::kDialogOk));
    dialog->SetText(platform::kFolderPickerPath, platform::Utf8ToCp932((base / "file.txt").string()).c_str());
    Frames(2);
    EXPECT_FALSE(dialog->IsEnabled(platform::kDialogOk));
    const std::string chosen = platform::Utf8ToCp932((base / u8"セーブ").string());
    dialog->SetText(platform::kFolderPickerPath, chosen.c_str());
    Frames(2);
    ASSERT_TRUE(dialog->IsEnabled(platform::kDialogOk));
    ClickClient(dialog->GetControlRect(platform::kDialogOk));
    const auto events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().id, platform::kDialogOk);
    EXPECT_EQ(dialog->GetText(platform::kFolderPickerPath), chosen);
    dialog.reset();
    fs::remove_all(base);
}

}  // namespace

namespace {

// The window manager's close box on the window.
void CloseBox(Uint32 window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}

// A modal dialog disables the window under it: its close box presses the dialog's
// cancel button and never reaches the game; without the dialog the game gets it.
TEST_F(UiLayerTest, TheCloseBoxOfTheWindowCancelsTheModalDialog) {
    platform::DialogDesc desc;
    desc.title = "設定";
    desc.pages = {platform::DialogPage{"表示", {}}, platform::DialogPage{"操作", {}}};
    platform::ControlDesc ok, cancel;
    ok.id = platform::kDialogOk;
    ok.text = "OK";
    cancel.id = platform::kDialogCancel;
    cancel.text = "キャンセル";
    desc.buttons = {ok, cancel};
    desc.defaultButton = platform::kDialogOk;
    desc.cancelButton = platform::kDialogCancel;
    dialog = platform::CreateDialog(window.get(), desc);
    ASSERT_NE(dialog, nullptr);
    Frames(2);
    CloseBox(id);
    Frames(2);
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, platform::DialogEvent::Code::Clicked);
    EXPECT_EQ(events[0].id, platform::kDialogCancel);
    EXPECT_EQ(Count(WM_CLOSE), 0u);

    // A modeless dialog leaves the window enabled.
    desc.modal = false;
    dialog = platform::CreateDialog(window.get(), desc);
    ASSERT_NE(dialog, nullptr);
    Frames(2);
    CloseBox(id);
    Frames(2);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Count(WM_CLOSE), 1u);
    dialog.reset();
    Frames(2);
    CloseBox(id);
    Frames(2);
    EXPECT_EQ(Count(WM_CLOSE), 2u);
}

}  // namespace

namespace {

platform::MenuItem Command(const char* text, uint32_t id) {
    platform::MenuItem m;
    m.text = text;
    m.id = id;
    return m;
}

platform::MenuItem Submenu(const char* text, std::vector<platform::MenuItem> items) {
    platform::MenuItem m;
    m.kind = platform::MenuItem::Kind::Submenu;
    m.text = text;
    m.items = std::move(items);
    return m;
}

// A menu opens under its title and stays there; a submenu opens beside its parent, on
// the right where it fits, else on the left (over it only when neither side has room,
// as the 640 pixels of this window leave for the automatic saves): each of the bar's menus
// with a submenu of slots of its own, as the game's save and load menus have, and one
// far enough right that its submenu fits only on the left.
TEST_F(UiLayerTest, MenusStayUnderTheirTitleAndSubmenusOpenBesideTheirParent) {
    auto slots = [](uint32_t first, const char* kind) {
        std::vector<platform::MenuItem> items;
        for (uint32_t i = 0; i < 10; ++i) {
            char text[64];
            std::snprintf(text, sizeof text, "no.%2u    [%s]", i + 1, kind);
            items.push_back(Command(text, first + i));
        }
        return items;
    };
    auto menu = std::make_shared<platform::Menu>();
    menu->items = {
        Submenu("セーブ(&S)",
                {Command("セーブ画面(&S)...", 1), Submenu("クイックセーブ(&Q)", slots(100, "2026/12/15 03:12:45")),
                 Command("セーブ設定(&C)...", 2)}),
        Submenu("ロード(&L)", {Command("ロード画面(&L)...", 3), Submenu("クイックロード(&Q)", slots(200, "データなし")),
                               Submenu("オートセーブされたデータ(&A)", slots(300, "2026/12/15 03:12:45")),
                               Command("中断したゲーム(&B)", 4), Command("最後のオートセーブ(&N)", 5)}),
        Submenu("表示(&V)", {Command("テキストウィンドウ消去(&H)", 6)}),
        Submenu("サウンド(&S)", {Command("消音(&M)", 7)}),
        Submenu("ヘルプ(&H)", {Command("バージョン情報(&A)...", 8),
                               Submenu("これまでの記録(&R)", slots(400, "2026/12/15 03:12:45"))}),
    };
    platform::Menus().SetMenu(window.get(), menu);
    Frames(2);
    const struct {
        const char* title;
        const char* parentItem;  // an item of the bar's menu
        const char* submenu;
        const char* slot;  // an item of the submenu
    } cases[] = {
        {"セーブ(&S)", "セーブ画面(&S)...", "クイックセーブ(&Q)", "no. 1    [2026/12/15 03:12:45]"},
        {"ロード(&L)", "ロード画面(&L)...", "クイックロード(&Q)", "no. 1    [データなし]"},
        {"ロード(&L)", "最後のオートセーブ(&N)", "オートセーブされたデータ(&A)", "no.10    [2026/12/15 03:12:45]"},
        {"ヘルプ(&H)", "バージョン情報(&A)...", "これまでの記録(&R)", "no. 1    [2026/12/15 03:12:45]"},
    };
    bool leftSide = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Cp932ToUtf8(c.submenu));
        ClickItem(c.title);
        ASSERT_TRUE(platform::Menus().IsMenuOpen(window.get()));
        Frames(4);
        const ScreenRect title = Item(c.title), before = Item(c.parentItem);
        EXPECT_NEAR(before.left, title.left, 8) << "the menu under its title";
        const ScreenRect entry = Item(c.submenu);
        Move((entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2);
        Frames(12);
        // The menu where it was, the submenu beside it, both whole inside the window.
        const ScreenRect parent = Item(c.parentItem), sub = Item(c.slot);
        EXPECT_EQ(parent.left, before.left) << "the menu moved when its submenu opened";
        // Beside it where one side has room; with room on neither side, at the window's
        // right edge, over the menu's right part.
        const int32_t subWidth = sub.right - sub.left;
        const bool room = parent.right + subWidth <= 640 + 8 || parent.left - subWidth >= -8;
        if (room)
            EXPECT_TRUE(sub.left >= parent.right - 8 || sub.right <= parent.left + 8)
                << parent.left << "-" << parent.right << " " << sub.left << "-" << sub.right;
        else
            EXPECT_GE(sub.right, 640 - 8) << sub.left << "-" << sub.right;
        leftSide |= sub.right <= parent.left + 8;
        EXPECT_GE(sub.left, 0);
        EXPECT_LE(sub.right, 640);
        platform::Menus().EndMenu(window.get());
        Frames(3);
    }
    EXPECT_TRUE(leftSide) << "no submenu had to open on the left";
}

// The bar's keys as on a desktop, each row from the bar left: Alt alone and Alt with a
// letter go through the window's own processing, as the engine hands them on; the keys
// after them go to the bar. The commands chosen, the items shown at the end and whether
// the bar still has the keyboard; no key the bar took reaches the game.
TEST_F(UiLayerTest, TheBarsKeysWorkAsOnADesktopAndNeverReachTheGame) {
    auto menu = std::make_shared<platform::Menu>();
    menu->items = {
        Submenu("セーブ(&S)", {Command("セーブ画面(&S)...", 1),
                               Submenu("クイックセーブ(&Q)", {Command("no.1", 2), Command("no.2", 3)}),
                               Command("セーブ設定(&C)...", 4)}),
        Submenu("ロード(&L)", {Command("ロード画面(&L)...", 5)}),
        Submenu("サウンド(&S)", {Command("消音(&M)", 6)}),
    };
    platform::Menus().SetMenu(window.get(), menu);
    Frames(2);
    std::vector<platform::WPARAM> chosen;
    size_t gameKeys = 0;
    // The engine's window: key messages go on to the window's own processing; a key
    // down other than Alt counts as one the game saw (Alt with a title's letter too: the
    // letter is the bar's).
    auto dispatch = [&] {
        for (const platform::Message& m : messages) {
            if (m.id == WM_COMMAND) chosen.push_back(m.wParam);
            if ((m.id == WM_KEYDOWN || m.id == WM_SYSKEYDOWN) && m.wParam != VK_MENU) ++gameKeys;
            platform::DefaultMenuProcessing(window.get(), m.id, m.wParam, m.lParam);
        }
        messages.clear();
    };
    window->SetHandler([this](uint32_t m, platform::WPARAM w, platform::LPARAM l) {
        return platform::DefaultMenuProcessing(window.get(), m, w, l);
    });
    enum Tap { Alt, AltS, AltL, Down, Up, Left, Right, Enter, Esc, S };
    auto tap = [&](Tap t) {
        const SDL_Scancode codes[] = {SDL_SCANCODE_LALT,   SDL_SCANCODE_S,    SDL_SCANCODE_L,     SDL_SCANCODE_DOWN,
                                      SDL_SCANCODE_UP,     SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_RETURN,
                                      SDL_SCANCODE_ESCAPE, SDL_SCANCODE_S};
        const bool withAlt = t == AltS || t == AltL;
        if (withAlt || t == Alt) Key(SDL_SCANCODE_LALT, true);
        if (t != Alt) {
            synthetic::Key(id, codes[t], true, withAlt ? KMOD_LALT : KMOD_NONE);
            synthetic::Key(id, codes[t], false, withAlt ? KMOD_LALT : KMOD_NONE);
        }
        if (withAlt || t == Alt) Key(SDL_SCANCODE_LALT, false);
        for (int i = 0; i < 3; ++i) {
            Frames(1);
            dispatch();
        }
    };
    const struct Case {
        const char* what;
        std::vector<Tap> taps;
        std::vector<platform::WPARAM> chosen;
        std::vector<const char*> shown, hidden;
        bool active;
    } cases[] = {
        {"Enter chooses the highlighted item", {Alt, Down, Enter}, {1}, {}, {"セーブ画面(&S)..."}, false},
        {"Right opens the neighbour's menu",
         {Alt, Down, Right},
         {},
         {"ロード画面(&L)..."},
         {"セーブ画面(&S)..."},
         true},
        {"Left from the first menu opens the last", {Alt, Down, Left}, {}, {"消音(&M)"}, {"セーブ画面(&S)..."}, true},
        {"Right opens a submenu, Enter chooses in it", {Alt, Down, Down, Right, Down, Enter}, {3}, {}, {"no.1"}, false},
        {"Left closes the submenu alone", {Alt, Down, Down, Right, Left}, {}, {"セーブ画面(&S)..."}, {"no.1"}, true},
        {"Up opens the menu at its last item", {Alt, Up, Enter}, {4}, {}, {}, false},
        {"the first Escape leaves the title lit", {Alt, Down, Esc}, {}, {}, {"セーブ画面(&S)..."}, true},
        {"the second Escape leaves the bar", {Alt, Down, Esc, Esc}, {}, {}, {"セーブ画面(&S)..."}, false},
        {"Alt leaves the bar", {Alt, Down, Alt}, {}, {}, {"セーブ画面(&S)..."}, false},
        {"Alt+S lights セーブ, S the other title with S",
         {AltS, S, Down},
         {},
         {"消音(&M)"},
         {"セーブ画面(&S)..."},
         true},
        {"Alt+S twice", {AltS, AltS, Enter, Enter}, {6}, {}, {}, false},
        {"Alt+L opens the one title with L", {AltL, Enter}, {5}, {}, {}, false},
        {"a letter chooses in the open menu", {AltS, Enter, S}, {1}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chosen.clear();
        gameKeys = 0;
        for (Tap t : c.taps) tap(t);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(gameKeys, 0u);
        EXPECT_EQ(platform::Menus().IsMenuOpen(window.get()), c.active);
        for (const char* text : c.shown)
            EXPECT_TRUE(platform::Menus().FindItemRect(window.get(), text, nullptr)) << text;
        for (const char* text : c.hidden)
            EXPECT_FALSE(platform::Menus().FindItemRect(window.get(), text, nullptr)) << text;
        platform::Menus().EndMenu(window.get());
        Frames(3);
        dispatch();
        ASSERT_FALSE(platform::Menus().IsMenuOpen(window.get()));
    }
    // A key the game took just before the bar got the keyboard is the game's alone: S
    // typed in the game, then Alt lights the first title, which S would have left.
    gameKeys = 0;
    Key(SDL_SCANCODE_S, true);
    Key(SDL_SCANCODE_S, false);
    platform::Message m;
    while (platform::PeekMessage(&m, true))  // the game's messages pumped, the layer's frame not built yet
        if (m.window == window.get()) messages.push_back(m);
    platform::Menus().ActivateMenuBar(window.get());
    Frames(3);
    dispatch();
    EXPECT_EQ(gameKeys, 1u);
    tap(Down);
    EXPECT_TRUE(platform::Menus().FindItemRect(window.get(), "セーブ画面(&S)...", nullptr));
}

// The keyboard's highlight is drawn: on the lit title, then on the item the keys moved
// to (and on no other), also while the pointer rests over another item.
TEST_F(UiLayerTest, TheKeyboardsHighlightIsDrawnWhereTheKeysPutIt) {
    auto menu = std::make_shared<platform::Menu>();
    menu->items = {
        Submenu("ゲーム(&G)", {Command("新規ゲーム(&N)", 1), Command("設定(&C)...", 2), Command("終了(&X)", 3)})};
    platform::Menus().SetMenu(window.get(), menu);
    Frames(2);
    auto bluish = [&](const ScreenRect& r) {
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(presenter->ReadPixels(&pixels, &w, &h)) << "reading the window back";
        int n = 0;
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, h); ++y)
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, w); ++x) {
                const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
                n += (p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0xC0;
            }
        return n > (r.right - r.left) * (r.bottom - r.top) / 3;
    };
    ClickItem("ゲーム(&G)");
    ASSERT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    // The pointer rests on 終了; the keys move the highlight to 設定.
    const ScreenRect quit = Item("終了(&X)");
    Move((quit.left + quit.right) / 2, (quit.top + quit.bottom) / 2);
    Frames(3);
    EXPECT_TRUE(bluish(Item("終了(&X)")));
    Key(SDL_SCANCODE_UP, true);
    Key(SDL_SCANCODE_UP, false);
    Frames(3);
    EXPECT_TRUE(bluish(Item("設定(&C)...")));
    EXPECT_FALSE(bluish(Item("終了(&X)")));
    EXPECT_FALSE(bluish(Item("新規ゲーム(&N)")));
    // Escape closes the menu; its title stays lit.
    Key(SDL_SCANCODE_ESCAPE, true);
    Key(SDL_SCANCODE_ESCAPE, false);
    Frames(3);
    ASSERT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    EXPECT_TRUE(bluish(Item("ゲーム(&G)")));
    // Enter chooses what the keys highlight, not what lies under the pointer.
    messages.clear();
    Key(SDL_SCANCODE_DOWN, true);
    Key(SDL_SCANCODE_DOWN, false);
    Frames(3);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    Frames(3);
    std::vector<platform::WPARAM> chosen;
    for (const auto& m : messages)
        if (m.id == WM_COMMAND) chosen.push_back(m.wParam);
    EXPECT_EQ(chosen, (std::vector<platform::WPARAM>{1}));
}

}  // namespace

namespace {

// The longest run of dark pixels on a row of the window between x0 and x1.
int DarkRun(const std::vector<uint32_t>& pixels, int32_t w, int32_t y, int32_t x0, int32_t x1) {
    int best = 0, run = 0;
    for (int32_t x = x0; x < x1; ++x) {
        const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
        const bool dark = ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
        run = dark ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// A column break starts a new column beside the first; the marked character of each
// item is underlined, and typing it (with Alt or without) while the menu is open
// chooses the item or opens its submenu.
TEST_F(UiLayerTest, ColumnBreaksAndMnemonicsOfAnOpenMenu) {
    platform::MenuItem large = Command("大きい(&L)", 23);
    large.columnBreak = true;
    auto menu = std::make_shared<platform::Menu>();
    menu->items = {Submenu("表示(&V)", {Command("速い(&F)", 21), Command("遅い(&S)", 22), large, Command("小さい", 24),
                                        Submenu("詳細(&D)", {Command("色(&C)", 25)})})};
    platform::Menus().SetMenu(window.get(), menu);
    Frames(2);
    ClickItem("表示(&V)");
    ASSERT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    Frames(4);
    const ScreenRect fast = Item("速い(&F)"), slow = Item("遅い(&S)"), big = Item("大きい(&L)"), small = Item("小さい");
    EXPECT_GE(big.left, fast.right - 2);
    EXPECT_EQ(big.top, fast.top);
    EXPECT_EQ(small.left, big.left);
    EXPECT_GT(small.top, big.top);
    EXPECT_EQ(slow.left, fast.left);

    // The underline: a dark run as wide as the marked letter below the text, none under a
    // label without one (the strokes of the characters are shorter).
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(presenter->ReadPixels(&pixels, &w, &h)) << "reading the window back";
    auto underlined = [&](const ScreenRect& r) {
        int best = 0;
        for (int32_t y = r.top + (r.bottom - r.top) / 2 + 4; y < r.bottom; ++y) {
            best = std::max(best, DarkRun(pixels, w, y, r.left, std::min(r.right, w)));
        }
        return best;
    };
    EXPECT_GE(underlined(fast), 7);
    EXPECT_GE(underlined(big), 7);
    EXPECT_LT(underlined(small), 7);

    // "S" chooses 遅い; Alt+L (the menu open again) 大きい; "D" opens 詳細, "C" chooses 色.
    messages.clear();
    Key(SDL_SCANCODE_S, true);
    Key(SDL_SCANCODE_S, false);
    Frames(3);
    EXPECT_FALSE(platform::Menus().IsMenuOpen(window.get()));
    ClickItem("表示(&V)");
    Frames(2);
    Key(SDL_SCANCODE_LALT, true);
    Key(SDL_SCANCODE_L, true);
    Key(SDL_SCANCODE_L, false);
    Key(SDL_SCANCODE_LALT, false);
    Frames(3);
    ClickItem("表示(&V)");
    Frames(2);
    Key(SDL_SCANCODE_D, true);
    Key(SDL_SCANCODE_D, false);
    Frames(4);
    EXPECT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    ScreenRect colour{};
    EXPECT_TRUE(platform::Menus().FindItemRect(window.get(), "色(&C)", &colour));
    Key(SDL_SCANCODE_C, true);
    Key(SDL_SCANCODE_C, false);
    Frames(3);
    EXPECT_FALSE(platform::Menus().IsMenuOpen(window.get()));
    std::vector<platform::WPARAM> chosen;
    for (const auto& m : messages)
        if (m.id == WM_COMMAND) chosen.push_back(m.wParam);
    EXPECT_EQ(chosen, (std::vector<platform::WPARAM>{22, 23, 25}));
    EXPECT_EQ(Count(WM_KEYDOWN) + Count(WM_SYSKEYDOWN), 0u);
}

// A separator is one straight row across the menu: no part of it a row lower than the
// rest, and nothing of it on the rows around it.
TEST_F(UiLayerTest, ASeparatorIsOneStraightRow) {
    platform::MenuItem line;
    line.kind = platform::MenuItem::Kind::Separator;
    auto menu = std::make_shared<platform::Menu>();
    menu->items = {Submenu("ゲーム(&G)", {Command("新規ゲーム(&N)", 1), line, Command("設定(&C)...", 2)})};
    platform::Menus().SetMenu(window.get(), menu);
    Frames(2);
    ClickItem("ゲーム(&G)");
    ASSERT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    Frames(4);
    const ScreenRect above = Item("新規ゲーム(&N)"), below = Item("設定(&C)...");
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(presenter->ReadPixels(&pixels, &w, &h)) << "reading the window back";
    // Rows between the two items that hold anything darker than the menu's background,
    // each with how many of the item's columns it covers.
    const int32_t x0 = above.left + 2, x1 = std::min(above.right, w) - 2;
    ASSERT_GT(x1 - x0, 40);
    std::vector<std::pair<int32_t, int32_t>> marked;
    for (int32_t y = above.bottom; y < below.top; ++y) {
        int32_t n = 0;
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            n += ((p >> 8) & 0xFF) < 0xD0;
        }
        if (n > 0) marked.emplace_back(y, n);
    }
    ASSERT_EQ(marked.size(), 1u) << "rows " << (marked.empty() ? -1 : marked.front().first) << " to "
                                 << (marked.empty() ? -1 : marked.back().first);
    EXPECT_EQ(marked.front().second, x1 - x0);
}

// A bar that nothing touches is not built again (its frame reports no change), yet it
// answers as before; a new bar, the pointer over a title or a click change it at once.
TEST_F(UiLayerTest, ADialogAtRestIsNotBuiltAgainUntilTheProgramOrTheUserChangesIt) {
    dialog =
        platform::CreateMessageBox(window.get(), "確認", "セーブしますか？", {{10, "はい"}, {11, "いいえ"}}, 10, 11);
    ASSERT_NE(dialog, nullptr);
    Frames(4);
    const platform::UiLayer* layer = platform::LayerFor(window.get(), false);
    ASSERT_NE(layer, nullptr);
    const uint32_t built = layer->BuiltFrames();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(platform::PrepareUiFrame(window.get())) << i;
    EXPECT_EQ(layer->BuiltFrames(), built);
    // The program renames a button: the next frame is built and shows it.
    dialog->SetText(11, "やめる");
    EXPECT_TRUE(platform::PrepareUiFrame(window.get()));
    EXPECT_GT(layer->BuiltFrames(), built);
    Frames(4);
    // At rest again, a click still presses the button.
    ClickClient(dialog->GetControlRect(11));
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 11);
}

// The font's build on the worker counts its allocations in the library's current context:
// a window that goes while a build runs leaves its context to be freed after the build,
// never under it. The build here is one started for a character the first one lacks.
TEST_F(UiLayerTest, AWindowThatGoesWhileTheFontIsBuiltLeavesItsContextUntilTheBuildIsTaken) {
    // Frames until the running build is taken; bounded in frames, each of which sleeps a
    // millisecond while the worker builds.
    auto untilBuilt = [this] {
        for (int i = 0; i < 60000 && platform::UiFontBuilding(); ++i) {
            Frames(1);
            SDL_Delay(1);
        }
        return !platform::UiFontBuilding();
    };
    dialog = platform::CreateMessageBox(window.get(), "確認", "セーブしますか？", {{10, "はい"}}, 10, 10);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(untilBuilt()) << "the first build never ended";
    Type("\xc4\x80");  // U+0100, outside the engine's character set: the next frame builds again
    Frames(2);
    ASSERT_TRUE(platform::UiFontBuilding());
    dialog.reset();
    presenter.reset();
    window.reset();
    EXPECT_EQ(platform::RetiredUiContexts(), 1u);

    window = platform::CreateNativeWindow("ui", 0, 0, 640, 480, WS_CAPTION);
    ASSERT_NE(window, nullptr);
    presenter = platform::CreatePresenter(window.get(), false);
    ASSERT_NE(presenter, nullptr);
    presenter->SetFrameSize(640, 480);
    dialog = platform::CreateMessageBox(window.get(), "確認", "セーブしますか？", {{10, "はい"}}, 10, 10);
    ASSERT_TRUE(untilBuilt()) << "the second build never ended";
    EXPECT_EQ(platform::RetiredUiContexts(), 0u);
}

// A folder picker waits as any dialog does: at rest it is not built again (nor does it
// ask the file system again); a change by the program or a click is drawn at once.
TEST_F(UiLayerTest, AFolderPickerAtRestIsNotBuiltAgainUntilSomethingChanges) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("qlib_picker_rest_" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "a");
    std::ofstream(base / "file.txt") << "x";
    int asked = 0;
    dialog = platform::CreateFolderPicker(window.get(), "フォルダの選択", platform::Utf8ToCp932(base.string()).c_str(),
                                          [&](const std::string&) { return ++asked, true; });
    ASSERT_NE(dialog, nullptr);
    Frames(4);
    const platform::UiLayer* layer = platform::LayerFor(window.get(), false);
    ASSERT_NE(layer, nullptr);
    // The path field has the keyboard, and its cursor's blinks are drawn: on a slow
    // machine any few frames may meet one, but a few tries find three frames between two
    // blinks that build nothing. The folder is never listed again meanwhile.
    auto comesToRest = [&] {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const uint32_t built = layer->BuiltFrames();
            bool changed = false;
            for (int i = 0; i < 3; ++i) changed |= platform::PrepareUiFrame(window.get());
            if (!changed && layer->BuiltFrames() == built) return true;
        }
        return false;
    };
    const int askedBefore = asked;
    EXPECT_TRUE(comesToRest());
    EXPECT_EQ(asked, askedBefore);
    EXPECT_TRUE(dialog->IsEnabled(platform::kDialogOk));
    // The program names a file: OK goes grey in the next frame.
    dialog->SetText(platform::kFolderPickerPath, platform::Utf8ToCp932((base / "file.txt").string()).c_str());
    EXPECT_TRUE(platform::PrepareUiFrame(window.get()));
    EXPECT_FALSE(dialog->IsEnabled(platform::kDialogOk));
    Frames(4);
    EXPECT_TRUE(comesToRest());
    // A click on the folder's entry (the second row of the list, under "..") takes it; the
    // clicks that look for it are farther apart than a double click may be.
    const ScreenRect r = dialog->GetRect();
    const std::string a = platform::Utf8ToCp932((base / "a").string());
    for (int y = r.top + 30; y < r.top + 120 && dialog->GetText(platform::kFolderPickerPath) != a; y += 8)
        ClickClient(ScreenRect{r.left + 40, y, r.left + 40, y});
    EXPECT_EQ(dialog->GetText(platform::kFolderPickerPath), a);
    EXPECT_TRUE(dialog->IsEnabled(platform::kDialogOk));
    dialog.reset();
    fs::remove_all(base);
}

TEST_F(UiLayerTest, ABarAtRestStaysAsDrawnUntilSomethingChanges) {
    platform::Menus().SetMenu(window.get(), SampleMenu());
    Frames(4);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(platform::PrepareUiFrame(window.get())) << i;
    const ScreenRect file = Item("ファイル(F)");

    auto renamed = SampleMenu();
    renamed->items[0].text = "ゲーム(&G)";
    platform::Menus().SetMenu(window.get(), renamed);
    EXPECT_TRUE(platform::PrepareUiFrame(window.get()));
    EXPECT_TRUE(platform::Menus().FindItemRect(window.get(), "ゲーム(G)", nullptr));
    Frames(4);
    EXPECT_FALSE(platform::PrepareUiFrame(window.get()));

    // The pointer comes to rest over a title: highlighted, then at rest again.
    Move((file.left + file.right) / 2, (file.top + file.bottom) / 2);
    platform::Message m;
    while (platform::PeekMessage(&m, true)) {}
    EXPECT_TRUE(platform::PrepareUiFrame(window.get()));
    Frames(4);
    EXPECT_FALSE(platform::PrepareUiFrame(window.get()));
    // A click opens the menu, which is built frame after frame while it is open.
    ClickItem("ゲーム(G)");
    EXPECT_TRUE(platform::Menus().IsMenuOpen(window.get()));
    EXPECT_TRUE(platform::Menus().FindItemRect(window.get(), "開く", nullptr));
}

}  // namespace

namespace {

// The pixels a draw list covers on the software renderer, its positions as the layer
// hands them over; `noise` scales each coordinate's distance from the nearest half pixel
// where that distance is a processor's rounding (below a thousandth of a pixel).
std::vector<bool> Covered(const ImDrawList& list, float noise, int32_t w, int32_t h) {
    std::vector<ImDrawVert> vertices(list.VtxBuffer.begin(), list.VtxBuffer.end());
    for (ImDrawVert& v : vertices)
        for (float* c : {&v.pos.x, &v.pos.y}) {
            const float half = std::round(*c * 2.0f) * 0.5f;
            if (std::fabs(*c - half) < 1e-3f) *c = half + (*c - half) * noise;
        }
    std::vector<float> xy;
    platform::UiVertexPositions(vertices.data(), int(vertices.size()), &xy);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    EXPECT_NE(surface, nullptr) << SDL_GetError();
    if (!surface) return {};
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    EXPECT_NE(renderer, nullptr) << SDL_GetError();
    std::vector<bool> covered;
    if (renderer) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
        SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 4, 4);
        EXPECT_NE(texture, nullptr) << SDL_GetError();
        SDL_UpdateTexture(texture, nullptr, white.data(), 16);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        EXPECT_EQ(SDL_RenderGeometryRaw(renderer, texture, xy.data(), int(2 * sizeof(float)),
                                        reinterpret_cast<const SDL_Color*>(&vertices[0].col), int(sizeof(ImDrawVert)),
                                        &vertices[0].uv.x, int(sizeof(ImDrawVert)), int(vertices.size()),
                                        list.IdxBuffer.Data, list.IdxBuffer.Size, int(sizeof(ImDrawIdx))),
                  0)
            << SDL_GetError();
        SDL_RenderPresent(renderer);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                covered.push_back(
                    (static_cast<const uint32_t*>(surface->pixels)[size_t(y) * size_t(surface->pitch / 4) + size_t(x)] &
                     0xFF) != 0);
        SDL_DestroyRenderer(renderer);
    }
    SDL_FreeSurface(surface);
    return covered;
}

}  // namespace

// A frame's one-pixel border is its outermost ring of pixels whichever way the processor
// rounded the line's width: this one's rounding, none, and the other way.
TEST(UiVertexPositions, OnePixelBordersDrawTheSameRingOnEveryProcessor) {
    constexpr int32_t w = 720, h = 600;
    const struct {
        ImVec2 min, max;
    } frames[] = {
        {{92, 68}, {708, 576}},  // the settings dialog
        {{10, 10}, {50, 40}},
        {{3, 7}, {400, 13}},
        {{100, 20}, {103, 590}},
    };
    ImDrawListSharedData shared;
    shared.ClipRectFullscreen = ImVec4(0, 0, float(w), float(h));
    for (const auto& f : frames) {
        SCOPED_TRACE(testing::Message() << f.min.x << "," << f.min.y << " to " << f.max.x << "," << f.max.y);
        ImDrawList list(&shared);
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.AddRect(f.min, f.max, IM_COL32_WHITE);
        for (float noise : {1.0f, 0.0f, -1.0f, 3.0f}) {
            SCOPED_TRACE(testing::Message() << "noise " << noise);
            const std::vector<bool> covered = Covered(list, noise, w, h);
            ASSERT_EQ(covered.size(), size_t(w) * size_t(h));
            int32_t wrong = 0, firstX = -1, firstY = -1;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const bool inside = x >= f.min.x && x < f.max.x && y >= f.min.y && y < f.max.y;
                    // The library's lines leave the lower right corner open.
                    const bool corner = x == f.max.x - 1 && y == f.max.y - 1;
                    const bool ring =
                        inside && !corner && (x == f.min.x || x == f.max.x - 1 || y == f.min.y || y == f.max.y - 1);
                    if (covered[size_t(y) * size_t(w) + size_t(x)] != ring && wrong++ == 0) firstX = x, firstY = y;
                }
            EXPECT_EQ(wrong, 0) << "first at " << firstX << "," << firstY;
        }
    }
}

// The game's load menu with a quick load that cannot be read for the longest reason a
// save gives: every menu and submenu stays inside the window. An entry too wide for the
// room there is shortened (its end becomes "…"); the submenu covers at most the right
// part of the menu it came from, where its shortcuts and arrows are, and leaves that
// menu's labels in view. The shortened entry is still found by its whole text, and the
// submenu's entries still choose.
TEST_F(UiLayerTest, ASubmenuOfLongEntriesStaysInsideTheWindowAndLeavesItsMenuInView) {
    auto submenu = [](const char* text, std::vector<platform::MenuItem> items) {
        platform::MenuItem m;
        m.kind = platform::MenuItem::Kind::Submenu;
        m.text = text;
        m.items = std::move(items);
        return m;
    };
    auto command = [](const std::string& text, uint32_t id, bool grayed = false) {
        platform::MenuItem m;
        m.text = text;
        m.id = id;
        m.grayed = grayed;
        return m;
    };
    const std::string longest =
        "no.10    [2026/12/31 23:59:59] 読み込めません "
        "ゲームの状態が大きすぎます。（4294967295バイト、上限16777216バイト）";
    std::vector<platform::MenuItem> quick;
    quick.push_back(command("no. 1    [2026/12/31 23:59:59]", 21));
    for (int slot = 2; slot <= 9; ++slot)
        quick.push_back(command("no. " + std::to_string(slot) + "    [データなし]", 0, true));
    quick.push_back(command(longest, 0, true));
    auto menu = std::make_shared<platform::Menu>();
    menu->items = {
        submenu("ゲーム(&G)", {command("新規ゲーム(&N)", 1)}), submenu("セーブ(&S)", {command("セーブ画面(&S)...", 2)}),
        submenu("ロード(&L)", {command("ロード画面(&L)...", 3), submenu("クイックロード(&Q)", quick),
                               command("中断したゲーム(&B)", 4), command("最後のオートセーブ(&N)\tBackSpace", 5)})};
    platform::Menus().SetMenu(window.get(), menu);
    Frames(2);
    ClickItem("ロード(&L)");
    const ScreenRect opener = Item("クイックロード(&Q)");
    Move((opener.left + opener.right) / 2, (opener.top + opener.bottom) / 2);
    Frames(8);
    ASSERT_TRUE(platform::Menus().FindItemRect(window.get(), quick[0].text.c_str(), nullptr))
        << "the submenu did not open";
    // The labels take the left part of the load menu, its shortcut and arrows the right.
    const int32_t labelsAtMost = (opener.left + opener.right) / 2;
    int32_t cw = 0, ch = 0;
    window->GetClientSize(&cw, &ch);
    for (const platform::MenuItem& entry : quick) {
        const ScreenRect r = Item(entry.text.c_str());
        EXPECT_GE(r.left, 0) << entry.text;
        EXPECT_LE(r.right, cw) << entry.text << " runs past the window's edge";
        EXPECT_LE(r.bottom, ch + window->GetClientTop()) << entry.text;
        EXPECT_GE(r.left, labelsAtMost) << entry.text << " covers the labels of its menu";
    }
    // The shortened entry still chooses nothing (it is greyed); the whole one chooses.
    ClickItem(quick[0].text.c_str());
    EXPECT_FALSE(platform::Menus().IsMenuOpen(window.get()));
    bool chosen = false;
    for (const auto& m : messages) chosen |= m.id == WM_COMMAND && m.wParam == 21u;
    EXPECT_TRUE(chosen);
}

// A click that comes in the same frame as the keys or text before it (a quick user, a
// machine late with its frame) finds what they changed: the OK that the program enables
// once both names are typed (it hears of the change when it polls, after the layer's
// frame), and the game under a bar that the second Escape left, which the click reaches.
TEST_F(UiLayerTest, AClickRightAfterKeysOrTextFindsWhatTheyChanged) {
    struct Case {
        const char* what;
        bool byKey;  // the text comes with the key that gave it, as a keyboard types it
    };
    for (const Case& c : {Case{"text alone", false}, Case{"text with its key", true}}) {
        SCOPED_TRACE(c.what);
        platform::DialogDesc desc;
        desc.title = "名前";
        desc.holdsWindow = true;
        desc.modal = false;
        desc.pages = {
            {"", {Control(platform::ControlKind::Edit, 1001, ""), Control(platform::ControlKind::Edit, 1002, "")}}};
        desc.buttons = {Control(platform::ControlKind::Button, platform::kDialogOk, "OK"),
                        Control(platform::ControlKind::Button, platform::kDialogCancel, "キャンセル")};
        desc.defaultButton = platform::kDialogOk;
        desc.cancelButton = platform::kDialogCancel;
        dialog = platform::CreateDialog(window.get(), desc);
        ASSERT_NE(dialog, nullptr);
        dialog->Enable(platform::kDialogOk, false);
        bool ok = false;
        program = [&] {
            platform::DialogEvent e;
            while (dialog->PollEvent(&e))
                ok |= e.code == platform::DialogEvent::Code::Clicked && e.id == platform::kDialogOk;
            const bool both = !dialog->GetText(1001).empty() && !dialog->GetText(1002).empty();
            if (dialog->IsEnabled(platform::kDialogOk) != both) dialog->Enable(platform::kDialogOk, both);
        };
        Frames(3);
        ClickClient(dialog->GetControlRect(1001));
        Type("ab");
        Frames(3);
        ClickClient(dialog->GetControlRect(1002));
        if (c.byKey) Key(SDL_SCANCODE_F20, true);
        Type("cd");
        if (c.byKey) Key(SDL_SCANCODE_F20, false);
        ClickClient(dialog->GetControlRect(platform::kDialogOk), 6);
        EXPECT_EQ(dialog->GetText(1002), "cd");
        EXPECT_TRUE(ok) << "the click on OK was lost";
        program = nullptr;
        dialog.reset();
        Frames(2);
    }

    platform::Menus().SetMenu(window.get(), SampleMenu());
    Frames(2);
    ClickItem("ファイル(&F)");
    ASSERT_TRUE(platform::Menus().FindItemRect(window.get(), "開く\tCtrl+O", nullptr));
    Key(SDL_SCANCODE_ESCAPE, true);
    Key(SDL_SCANCODE_ESCAPE, false);
    Frames(3);
    ASSERT_TRUE(platform::Menus().IsMenuOpen(window.get())) << "the title is not lit";
    messages.clear();
    Key(SDL_SCANCODE_ESCAPE, true);
    Key(SDL_SCANCODE_ESCAPE, false);
    Click(200, 200 + window->GetClientTop(), 6);
    EXPECT_FALSE(platform::Menus().IsMenuOpen(window.get()));
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1u);
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 1u) << "the click after the bar was left did not reach the game";
    EXPECT_EQ(Count(WM_LBUTTONUP), 1u);
    EXPECT_EQ(Count(WM_KEYDOWN), 0u);
}
