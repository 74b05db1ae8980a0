// menubar_check <outdir>: opens the player's real window with the engine menu bar and
// drives it with synthetic input events, the way a user would:
//   1. clicks the first menu title, moves onto a submenu and writes the window as
//      menu.png (Japanese item names, check and radio marks);
//   2. clicks an item of the submenu and checks that its callback ran and that none of
//      the clicks reached the game;
//   3. opens a dialog with a text field, clicks into it, sends an input method's
//      composition ("かんじ", written as dialog.png) and its result ("漢字"), and checks
//      the field's text.
// Also writes rects.txt: "<name> <left> <top> <right> <bottom>" of what it clicked.
// Exits 0 when every step worked, 1 otherwise (the failing step goes to stderr).
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/callback.h"
#include "core/exception.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "core/job.h"
#include "image/bg.h"
#include "image/png_saver.h"
#include "platform/presenter.h"
#include "platform/text_encoding.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_menu.h"
#include "platform/window.h"
#include "shell/app.h"
#include "shell/draw_target.h"
#include "shell/menubar.h"
#include "shell/root_job.h"
#include "shell/shell_factories.h"
#include "storage/stream.h"

namespace {

// A plain picture: a blue-grey gradient the menus are drawn over.
class PictureRoot : public QLibJob, public QLibFrameRoot {
public:
    void Initialize(int32_t width, int32_t height) override {
        m_target.Reset(new QLibDrawTarget2D);
        SIZE size{width, height};
        m_target->Create(&size);
        m_fresh = true;
    }
    void ProcessFrame() override {
        Process();
        QLibMultiRects* dirty = m_target->GetMultiRects();
        dirty->Clear();
        IQBg* bg = m_target->GetBg();
        if (!bg || !m_fresh) return;
        const SIZE* s = bg->GetSizePtr();
        for (int32_t y = 0; y < s->cy; ++y) {
            uint32_t* row = bg->GetPixels() + size_t(y) * size_t(bg->GetPitch() / 4);
            for (int32_t x = 0; x < s->cx; ++x) row[x] = 0xFF000000u | uint32_t(0x40 + y * 0x60 / s->cy) << 8 | 0xA0;
        }
        dirty->AddRect(nullptr);
        m_fresh = false;
    }
    void SetScreenRects(const RECT&, const RECT&) override {}
    IQDrawTarget* GetCurrentTarget() override { return m_target.Get(); }
    IQMultiRects* GetDirtyRects() override { return m_target ? m_target->GetMultiRects() : nullptr; }
    void CloseAll() override {}

private:
    ref_ptr<QLibDrawTarget2D> m_target;
    bool m_fresh = false;
};

bool Fail(const char* step) {
    std::fprintf(stderr, "menubar_check: %s failed\n", step);
    return false;
}

bool SaveWindow(QLibDisplayDx9* display, const std::string& path) {
    platform::Presenter* presenter = display->GetSoftwarePresenter();
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!presenter || !presenter->ReadPixels(&pixels, &w, &h)) return false;
    ref_ptr<QLibBg> shot(new QLibBg);
    if (shot->Create(w, h, false, false) != QLIB_S_OK) return false;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(shot->GetPixels() + size_t(y) * size_t(shot->GetPitch() / 4), &pixels[size_t(y) * size_t(w)],
                    size_t(w) * 4);
    ref_ptr<QLibFileStream> stream(new QLibFileStream);
    if (!stream->Open(path.c_str(), "wb")) return false;
    ref_ptr<QLibPNGSaver> saver(new QLibPNGSaver);
    const bool ok = saver->Save(stream.Get(), shot.Get(), nullptr) == QLIB_S_OK;
    return stream->Flush() == 0 && ok;
}

Uint32 g_windowId = 0;

void Push(SDL_Event e) { SDL_PushEvent(&e); }

void Move(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = g_windowId;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
}

void Click(int x, int y) {
    Move(x, y);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = g_windowId;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
}

void Text(Uint32 type, const char* utf8) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTEDITING) {
        e.edit.windowID = g_windowId;
        std::snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
        e.edit.start = 0;
        e.edit.length = 0;
    } else {
        e.text.windowID = g_windowId;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    }
    Push(e);
}

int Centre(int a, int b) { return (a + b) / 2; }

struct Counter {
    int commands = 0;
    int clicks = 0;
    unsigned long param = 0;
};

bool Run(QLibApp* app, const std::string& outdir) {
    ref_ptr<PictureRoot> root(new PictureRoot);
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
    AppInfo info;
    info.title = "menubar_check";
    app->SetAppInfo(&info, nullptr);
    app->Initialize();
    IQWindow* window = app->GetWindow();
    auto* display = dynamic_cast<QLibDisplayDx9*>(app->GetDisplay());
    if (!window || !display || !display->GetSoftwarePresenter()) return Fail("creating the window");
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

    auto* bar = new QLibMenubar;
    ref_ptr<QLibMenubarMng> mng(new QLibMenubarMng);
    window->SetMenubar(bar, mng.Get());
    auto command = MakeFunctionCallback<void(unsigned long, IQCDBNode*)>([&counter](unsigned long p, IQCDBNode*) {
        ++counter.commands;
        counter.param = p;
    });
    bar->AddItemNoShortcut(nullptr, "表示(&V)\\ウィンドウ表示", QLIB_MENU_RADIO_FIRST, QLIB_MENU_UNCHECKED, command.Get(), 1);
    bar->AddItemNoShortcut(nullptr, "表示(&V)\\フルスクリーン", QLIB_MENU_RADIO_LAST, QLIB_MENU_CHECKED, command.Get(), 2);
    bar->AddItemNoShortcut(nullptr, "表示(&V)\\-", QLIB_MENU_SEPARATOR, 0, nullptr, 0);
    bar->AddItemNoShortcut(nullptr, "表示(&V)\\オートモード", QLIB_MENU_COMMAND, QLIB_MENU_CHECKED, command.Get(), 3);
    bar->AddItemNoShortcut(nullptr, "表示(&V)\\文字の速さ\\速い", QLIB_MENU_RADIO_FIRST, QLIB_MENU_CHECKED, command.Get(), 4);
    bar->AddItemNoShortcut(nullptr, "表示(&V)\\文字の速さ\\遅い", QLIB_MENU_RADIO_LAST, 0, command.Get(), 5);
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
        std::fprintf(rects, "%s %d %d %d %d\n", platform::Cp932ToUtf8(text).c_str(), r->left, r->top, r->right, r->bottom);
        return true;
    };

    // 1. The first title, then onto the nested submenu.
    platform::ScreenRect title, speed, item;
    if (!find("表示(&V)", &title)) return Fail("finding the first title");
    Click(Centre(title.left, title.right), Centre(title.top, title.bottom));
    frames(6);
    if (!platform::Menus().IsMenuOpen(hwnd)) return Fail("opening the menu with a click");
    if (!find("文字の速さ", &speed)) return Fail("finding the submenu");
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
    platform::DialogSpec spec;
    spec.title = "名前の入力";
    spec.modal = false;
    platform::DialogPage page;
    platform::ControlSpec label;
    label.text = "お名前を入力してください";
    platform::ControlSpec edit;
    edit.kind = platform::ControlKind::Edit;
    edit.id = 1001;
    edit.width = 240;
    page.controls = {label, edit};
    spec.pages = {page};
    platform::ControlSpec ok;
    ok.id = platform::kDialogOk;
    ok.text = "OK";
    spec.buttons = {ok};
    auto dialog = platform::CreateDialog(hwnd, spec);
    if (!dialog) return Fail("creating the dialog");
    frames(4);
    const platform::ScreenRect field = dialog->GetControlRect(1001);
    const int32_t top = hwnd->GetClientTop();
    if (field.right <= field.left) return Fail("drawing the dialog");
    Click(Centre(field.left, field.right), Centre(field.top, field.bottom) + top);
    frames(4);
    if (counter.clicks != 2) return Fail("keeping the dialog's clicks from the game");
    // The input method's texts arrive as UTF-8.
    Text(SDL_TEXTEDITING, reinterpret_cast<const char*>(u8"かんじ"));
    frames(4);
    if (dialog->GetComposition() != "かんじ") return Fail("showing the composition");
    if (!SaveWindow(display, outdir + "/dialog.png")) return Fail("writing dialog.png");
    Text(SDL_TEXTEDITING, "");
    Text(SDL_TEXTINPUT, reinterpret_cast<const char*>(u8"漢字"));
    frames(4);
    if (dialog->GetText(1001) != "漢字") return Fail("entering the composed text");
    platform::DialogEvent ev;
    bool changed = false;
    while (dialog->PollEvent(&ev)) changed |= ev.code == platform::DialogEvent::Code::Changed && ev.id == 1001;
    if (!changed) return Fail("reporting the text change");
    dialog.reset();
    frames(2);

    window->RemoveHook(hook.Get());
    std::printf("menubar_check: bar %d rows, title at %d,%d-%d,%d, chose %lu\n", hwnd->GetClientTop(), title.left,
                title.top, title.right, title.bottom, counter.param);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: menubar_check <outdir>\n");
        return 2;
    }
    QLibAddShellFactoryRows();
    QLibInterfaceMng mng;
    if (!platform::VideoAvailable()) {
        std::fprintf(stderr, "menubar_check: no video driver\n");
        return 1;
    }
    bool ok = false;
    {
        ref_ptr<QLibApp> app(new QLibApp);
        try {
            ok = Run(app.Get(), argv[1]);
        } catch (const QLibAppQuitException&) {
            ok = Fail("running (the program was asked to quit)");
        }
        if (IQWindow* w = app->GetWindow()) w->SetMenubar(nullptr, nullptr);
        app->Terminate();
    }
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
    return ok ? 0 : 1;
}
