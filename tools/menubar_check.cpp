// menubar_check <outdir>: opens the player's real window with the engine menu bar and
// drives it with synthetic input events, the way a user would:
//   1. clicks the first menu title and moves onto an item with a shortcut, which the
//      pointer highlights (menu_hover.png), then Down and Up light the same item from the
//      keyboard (menu_keys.png); moves onto a submenu, which opens, and onto its item, and
//      writes the window as menu.png (Japanese item names, check and radio marks, the
//      open title and the open submenu's item highlighted);
//   2. clicks an item of the submenu and checks that its callback ran and that none of
//      the clicks reached the game;
//   3. opens a dialog with a text field, clicks into it, sends an input method's
//      composition ("かんじ", written as dialog.png) and its result ("漢字"), and checks
//      the field's text;
//   4. goes full screen, where the bar hides (fullscreen.png) until the cursor comes to
//      the top edge (fullscreen_menu.png; fullscreen.txt: "<bar height> <left> <top>
//      <right> <bottom>" of the picture's rectangle in the client area);
//   5. asks for the end of the run while a menu is open.
// Also writes rects.txt: "<name> <left> <top> <right> <bottom>" of the items it went to.
// Exits 0 when every step worked, 1 otherwise (the failing step goes to stderr).
#include <SDL.h>

#include <cstdio>
#include <string>

#include "core/callback.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/text_encoding.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_menu.h"
#include "platform/window.h"
#include "shell/app.h"
#include "shell/menubar.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"
#include "tools/synthetic_input.h"
#include "window_check_util.h"

namespace {

using windowcheck::Fail;

constexpr int32_t kWidth = 800, kHeight = 600;

// A blue gradient without red, which the menus are drawn over.
ref_ptr<IQBg> Background() {
    ref_ptr<IQBg> bg = CreateBg(kWidth, kHeight, false, false);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            bg->GetPixels()[y * kWidth + x] = 0xFF000000u | uint32_t(0x40 + y * 0x60 / kHeight) << 8 | 0xA0;
    return bg;
}

Uint32 g_windowId = 0;

// A bar that shows a shortcut as its name is given.
class ShortcutMenubar final : public QLibMenubar {
public:
    void GetName(std::string& out, const std::string& shortcut) override { out = shortcut; }
};

bool SaveWindow(QLibDisplayDx9* display, const std::string& path) {
    int32_t w = 0, h = 0;
    return windowcheck::SaveWindow(display, path, &w, &h);
}

void Move(int x, int y) { synthetic::MouseMove(g_windowId, x, y); }
void Click(int x, int y) { synthetic::Click(g_windowId, x, y); }

int Centre(int a, int b) { return (a + b) / 2; }

struct Counter {
    int commands = 0;
    int clicks = 0;
    unsigned long param = 0;
};

bool Run(QLibApp* app, const std::string& outdir) {
    AppInfo info;
    info.title = "menubar_check";
    app->SetAppInfo(&info, nullptr);
    app->Initialize();
    IQWindow* window = app->GetWindow();
    auto* display = dynamic_cast<QLibDisplayDx9*>(app->GetDisplay());
    if (!window || !display || !display->GetSoftwarePresenter()) return Fail("creating the window");
    QLibRootJob* root = QLibGetRootJob();
    if (!root) return Fail("creating the root job");
    ref_ptr<QLibSpriteBg> background = CreateSpriteBg();
    if (!background) return Fail("making the background sprite");
    background->SetBg(Background().Get());
    root->AddChild(background.Get(), 0);
    HWND hwnd = window->GetHWND();
    g_windowId = SDL_GetWindowID(static_cast<SDL_Window*>(hwnd->GetNativeHandle()));

    // The game's clicks: every button message that reaches the window's hooks.
    Counter counter;
    auto hook = MakeFunctionCallback<LRESULT(HWND, uint32_t, WPARAM, LPARAM, QLibWindowCallbackInfo&)>(
        [&counter](HWND, uint32_t m, WPARAM, LPARAM, QLibWindowCallbackInfo&) -> LRESULT {
            if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP) ++counter.clicks;
            return 0;
        });
    window->AddHook(hook.Get());

    auto* bar = new ShortcutMenubar;
    ref_ptr<QLibMenubarMng> mng(new QLibMenubarMng);
    window->SetMenubar(bar, mng.Get());
    auto command = MakeFunctionCallback<void(unsigned long, IQCDBNode*)>([&counter](unsigned long p, IQCDBNode*) {
        ++counter.commands;
        counter.param = p;
    });
    bar->AddItemNoShortcut(nullptr, "表示(&V)\\ウィンドウ表示", QLIB_MENU_RADIO_FIRST, QLIB_MENU_UNCHECKED,
                           command.Get(), 1);
    bar->AddItemNoShortcut(nullptr, "表示(&V)\\フルスクリーン", QLIB_MENU_RADIO_LAST, QLIB_MENU_CHECKED, command.Get(),
                           2);
    bar->AddItemNoShortcut(nullptr, "表示(&V)\\-", QLIB_MENU_SEPARATOR, 0, nullptr, 0);
    bar->AddItem(nullptr, "表示(&V)\\オート(&A)", "Space", QLIB_MENU_COMMAND, QLIB_MENU_CHECKED, command.Get(), 3);
    bar->AddItemNoShortcut(nullptr, "表示(&V)\\スピード(&S)\\速い", QLIB_MENU_RADIO_FIRST, QLIB_MENU_CHECKED,
                           command.Get(), 4);
    bar->AddItemNoShortcut(nullptr, "表示(&V)\\スピード(&S)\\遅い", QLIB_MENU_RADIO_LAST, 0, command.Get(), 5);
    bar->AddItemNoShortcut(nullptr, "表示(&V)\\既読スキップ", QLIB_MENU_COMMAND, QLIB_MENU_GRAYED, command.Get(), 6);
    bar->AddItemNoShortcut(nullptr, "ファイル(&F)\\終了", QLIB_MENU_COMMAND, 0, command.Get(), 7);
    bar->Install(window);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) app->DoFrame();
    };
    frames(20);
    if (!bar->IsShown()) return Fail("showing the bar");
    int32_t cw = 0, ch = 0;
    window->GetClientSize(&cw, &ch);
    if (ch != info.height) return Fail("keeping the client size under the bar");

    FILE* rects = std::fopen((outdir + "/rects.txt").c_str(), "w");
    if (!rects) return Fail("writing rects.txt");
    auto find = [&](const char* text, platform::ScreenRect* r) {
        if (!platform::Menus().FindItemRect(hwnd, text, r)) return false;
        std::fprintf(rects, "%s %d %d %d %d\n", platform::Cp932ToUtf8(text).c_str(), r->left, r->top, r->right,
                     r->bottom);
        return true;
    };

    // 1. The first title, the item with a shortcut lit by the pointer and by the keys,
    // then onto the nested submenu.
    platform::ScreenRect title, automatic, speed, item;
    if (!find("表示(&V)", &title)) return Fail("finding the first title");
    Click(Centre(title.left, title.right), Centre(title.top, title.bottom));
    frames(6);
    if (!platform::Menus().IsMenuOpen(hwnd)) return Fail("opening the menu with a click");
    if (!find("オート(&A)", &automatic)) return Fail("finding the item with a shortcut");
    Move(Centre(automatic.left, automatic.right), Centre(automatic.top, automatic.bottom));
    frames(6);
    if (!SaveWindow(display, outdir + "/menu_hover.png")) return Fail("writing menu_hover.png");
    for (SDL_Scancode key : {SDL_SCANCODE_DOWN, SDL_SCANCODE_UP}) {
        synthetic::KeyPress(g_windowId, key);
        frames(4);
    }
    if (!SaveWindow(display, outdir + "/menu_keys.png")) return Fail("writing menu_keys.png");
    if (!find("スピード(&S)", &speed)) return Fail("finding the submenu");
    Move(Centre(speed.left, speed.right), Centre(speed.top, speed.bottom));
    frames(8);
    if (!find("遅い", &item)) return Fail("opening the submenu");
    Move(Centre(item.left, item.right), Centre(item.top, item.bottom));
    frames(4);
    if (!SaveWindow(display, outdir + "/menu.png")) return Fail("writing menu.png");

    // 2. Choose the item.
    Click(Centre(item.left, item.right), Centre(item.top, item.bottom));
    frames(6);
    std::fclose(rects);
    if (counter.commands != 1 || counter.param != 5) return Fail("running the chosen item's callback");
    if (platform::Menus().IsMenuOpen(hwnd)) return Fail("closing the menus after the choice");
    if (counter.clicks != 0) return Fail("keeping the menu's clicks from the game");
    // A click on the picture reaches the game.
    Click(400, 300);
    frames(3);
    if (counter.clicks != 2) return Fail("passing a click on the picture to the game");

    // 3. A dialog with a text field and an input method's text.
    platform::DialogDesc desc;
    desc.title = "名前の入力";
    desc.modal = false;
    platform::DialogPage page;
    platform::ControlDesc label;
    label.text = "お名前を入力してください";
    platform::ControlDesc edit;
    edit.kind = platform::ControlKind::Edit;
    edit.id = 1001;
    edit.width = 240;
    page.controls = {label, edit};
    desc.pages = {page};
    platform::ControlDesc ok;
    ok.id = platform::kDialogOk;
    ok.text = "OK";
    desc.buttons = {ok};
    auto dialog = platform::CreateDialog(hwnd, desc);
    if (!dialog) return Fail("creating the dialog");
    frames(4);
    const platform::ScreenRect field = dialog->GetControlRect(1001);
    const int32_t top = hwnd->GetClientTop();
    if (field.right <= field.left) return Fail("drawing the dialog");
    Click(Centre(field.left, field.right), Centre(field.top, field.bottom) + top);
    frames(4);
    if (counter.clicks != 2) return Fail("keeping the dialog's clicks from the game");
    // The input method's texts arrive as UTF-8.
    synthetic::TextEditing(g_windowId, reinterpret_cast<const char*>(u8"かんじ"));
    frames(4);
    if (dialog->GetComposition() != "かんじ") return Fail("showing the composition");
    if (!SaveWindow(display, outdir + "/dialog.png")) return Fail("writing dialog.png");
    synthetic::TextEditing(g_windowId, "");
    synthetic::TextInput(g_windowId, reinterpret_cast<const char*>(u8"漢字"));
    frames(4);
    if (dialog->GetText(1001) != "漢字") return Fail("entering the composed text");
    platform::DialogEvent ev;
    bool changed = false;
    while (dialog->PollEvent(&ev)) changed |= ev.code == platform::DialogEvent::Code::Changed && ev.id == 1001;
    if (!changed) return Fail("reporting the text change");
    dialog.reset();
    frames(2);

    // 4. Full screen: the bar hides while the cursor is away from the top edge and shows
    // when it comes there; the picture keeps its place on the screen meanwhile.
    platform::Cursor().SetCursorPos(400, 500);
    window->Dispatch(WM_COMMAND, QLIB_CMD_TOGGLE, 0);
    const uint32_t start = platform::MilliSeconds();
    while (bar->IsShown() && platform::MilliSeconds() - start < 3000) frames(1);
    if (bar->IsShown()) return Fail("hiding the bar in full screen");
    frames(5);
    if (!SaveWindow(display, outdir + "/fullscreen.png")) return Fail("writing fullscreen.png");
    int32_t ox = 0, oy = 0;
    hwnd->GetClientOrigin(&ox, &oy);
    platform::Cursor().SetCursorPos(ox + 300, oy + 5);
    const uint32_t shown = platform::MilliSeconds();
    while (!bar->IsShown() && platform::MilliSeconds() - shown < 3000) frames(1);
    if (!bar->IsShown()) return Fail("showing the bar at the top edge");
    if (platform::MilliSeconds() - shown < 150) return Fail("waiting the show delay");
    frames(5);
    if (!SaveWindow(display, outdir + "/fullscreen_menu.png")) return Fail("writing fullscreen_menu.png");
    const RECT d = display->GetLastDestination();
    if (FILE* f = std::fopen((outdir + "/fullscreen.txt").c_str(), "w")) {
        std::fprintf(f, "%d %d %d %d %d\n", bar->GetMenuHeight(), d.left, d.top, d.right, d.bottom);
        std::fclose(f);
    }

    // 5. A quit asked for while a menu is open ends the run the normal way: the next
    // frame step reports it.
    platform::Menus().ActivateMenuBar(hwnd);
    frames(3);
    if (!platform::Menus().IsMenuOpen(hwnd)) return Fail("opening the menu from the keyboard");
    window->RemoveHook(hook.Get());
    std::printf("menubar_check: bar %d rows, title at %d,%d-%d,%d, chose %lu\n", hwnd->GetClientTop(), title.left,
                title.top, title.right, title.bottom, counter.param);
    platform::PostQuitMessage(0);
    try {
        frames(3);
    } catch (const QLibAppQuitException&) {
        return true;
    }
    return Fail("ending the run while a menu is open");
}

}  // namespace

int main(int argc, char** argv) {
    return windowcheck::CheckMain(argc, argv, "menubar_check", QLibAddSpriteFactoryRows, Run);
}
