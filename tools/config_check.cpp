// config_check <outdir>: opens the player's real window over a gradient and shows the
// configuration sheet "設定" on each of its five pages, filled from a configuration
// tree, and writes the window as sheet_<page>.png (view, control, input, system,
// sound). Then it opens two drop-down lists with a click, each over other controls of
// its page: the first key's list on the input page (over the keys below it) and the font
// list on the first page (over the text size's slider), and writes the window with the
// list open as list_<name>_a.png; then it changes the controls under the list and some
// beside it (other keys chosen, the sliders moved, all of them disabled) and writes
// list_<name>_b.png.
// lists.txt has "<name> <left> <top> <right> <bottom>" of each list's rows in the window.
// Then it changes the text speed through the sheet's own handler and closes it with OK,
// and writes state.txt with the stored text speed.
// Last the first run's two dialogs: firstrun_notice.png, firstrun_choice.png.
// Exits 0 when every step worked, 1 otherwise (the failing step goes to stderr).
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game_env.h"
#include "game/shell/config_dialog.h"
#include "game/shell/config_savedest.h"
#include "image/bg.h"
#include "platform/ui_menu.h"
#include "shell/app_settings.h"
#include "shell/special_folder.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"
#include "storage/cdb_node.h"
#include "tests/common/stub_sc_player.h"
#include "tools/synthetic_input.h"
#include "window_check_util.h"

namespace {

using windowcheck::Fail;

ref_ptr<IQBg> Background(int32_t w, int32_t h) {
    ref_ptr<IQBg> bg = CreateBg(w, h, false, false);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bg->GetPixels()[y * w + x] = 0xFF000000u | uint32_t(0x30 + y * 0x50 / h) << 8 | 0x90;
    return bg;
}

void FillConfig(IQCDBNode* c) {
    c->CreateString("view/screen")->Set("window");
    c->CreateString("view/screen_effect")->Set("normal");
    c->CreateString("view/text_speed")->Set("normal");
    c->CreateLong("view/textwindow_alpha")->Set(160);
    c->CreateString("view/textfont")->Set("IPAGothic");
    c->CreateString("control/message_skip")->Set("readonly");
    c->CreateString("control/screen_replay")->Set("enable");
    c->CreateString("control/voice_auto_replay")->Set("enable");
    c->CreateLong("control/history_num")->Set(100);
    c->CreateString("control/history_mode")->Set("single");
    c->CreateString("control/mouse_move")->Set("disable");
    c->CreateString("control/mouse_hide")->Set("5sec");
    c->CreateString("control/right_button")->Set("system_menu");
    c->CreateString("control/middle_button")->Set("window_hide");
    const int32_t keys[10] = {13, 27, 32, 17, 9, 80, 8, 44, 112, 116};
    const char* const names[10] = {"push", "menu", "hide",     "ctrlskip", "tabskip",
                                   "auto", "back", "snapshot", "qsave",    "qload"};
    for (int i = 0; i < 10; ++i) c->CreateLong((std::string("control/keyconf_") + names[i]).c_str())->Set(keys[i]);
    c->CreateLong("control/second/keyconf_menu")->Set(96);
    c->CreateString("system/cpu_share")->Set("0");
    c->CreateString("system/resume_on_boot")->Set("confirm");
    c->CreateLong("system/printscreen_enable")->Set(1);
    c->CreateString("system/jpeg_quality")->Set("fine");
    c->CreateLong("sound/bgm")->Set(-3);
    c->CreateLong("sound/se")->Set(-2);
    c->CreateString("sound/music_over_voice")->Set("down");
    c->CreateString("sound/stop_voice_pageend")->Set("enable");
}

// A drop-down list opened over other controls of its page: the combo box, an item the list
// shows, and the controls changed while it is open (those under it, and one beside it
// at least).
struct ListOver {
    const char* name;
    int32_t page;
    int32_t combo;
    const char* item;  // CP932
    std::vector<int32_t> changed;
};

// Opens the list with a click, writes the window, changes the controls under it, writes
// the window again and closes the list; its rows go to lists.txt.
bool OpenListOver(QLibApp* app, AVGConfigDlg& dialog, QLibDisplayDx9* display, const ListOver& l,
                  const std::string& outdir, FILE* lists) {
    platform::Dialog* sheet = dialog.GetSheet();
    HWND owner = app->GetWindow()->GetHWND();
    const Uint32 id = SDL_GetWindowID(static_cast<SDL_Window*>(owner->GetNativeHandle()));
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            app->DoFrame();
            dialog.Step();
        }
    };
    sheet->SetPage(l.page);
    dialog.OnDialogEvent({platform::DialogEvent::Code::PageChanged, l.page});
    frames(6);
    const platform::ScreenRect combo = sheet->GetControlRect(l.combo);
    const int32_t top = owner->GetClientTop();
    synthetic::Click(id, (combo.left + combo.right) / 2, (combo.top + combo.bottom) / 2 + top);
    frames(8);
    platform::ScreenRect row{};
    if (!platform::Menus().FindItemRect(owner, l.item, &row)) return Fail("opening a drop-down list");
    // The list hangs under its box, as wide as the box: its first rows.
    const int32_t rows = std::min(sheet->GetCount(l.combo), 6);
    std::fprintf(lists, "%s %d %d %d %d\n", l.name, combo.left + 2, combo.bottom + top + 3, combo.right - 2,
                 combo.bottom + top + 3 + rows * (row.bottom - row.top));
    int32_t w = 0, h = 0;
    if (!windowcheck::SaveWindow(display, outdir + "/list_" + l.name + "_a.png", &w, &h))
        return Fail("reading the window back");
    for (int32_t c : l.changed) {
        sheet->SetCurSel(c, sheet->GetCount(c) - 1);
        sheet->SetPos(c, -100);
        sheet->Enable(c, false);
    }
    frames(6);
    if (!platform::Menus().FindItemRect(owner, l.item, nullptr)) return Fail("keeping a drop-down list open");
    if (!windowcheck::SaveWindow(display, outdir + "/list_" + l.name + "_b.png", &w, &h))
        return Fail("reading the window back");
    for (int32_t c : l.changed) sheet->Enable(c, true);
    // A click on the box again closes the list.
    synthetic::Click(id, (combo.left + combo.right) / 2, (combo.top + combo.bottom) / 2 + top);
    frames(6);
    if (platform::Menus().FindItemRect(owner, l.item, nullptr)) return Fail("closing a drop-down list");
    return true;
}

bool Run(QLibApp* app, const std::string& outdir) {
    QLibDisplayDx9* display = windowcheck::OpenWindow(app, "config_check", 800, 600);
    if (!display) return false;
    QLibRootJob* root = QLibGetRootJob();
    if (!root || !root->GetScreenSize()) return Fail("creating the root job");
    const SIZE screen = *root->GetScreenSize();
    ref_ptr<QLibSpriteBg> background = CreateSpriteBg();
    if (!background) return Fail("making the background");
    background->SetBg(Background(screen.cx, screen.cy).Get());
    root->AddChild(background.Get(), 0);

    ref_ptr<qlibtest::StubScPlayer> player = MakeRef<qlibtest::StubScPlayer>();
    FillConfig(player->config.Get());
    QLibSpecialFolder folders;
    folders.SetCompanyAndProduct("Maker", "Product");
    const std::string saves = outdir + "/saves";
    std::filesystem::create_directories(saves);
    if (!folders.SetMode(3, saves.c_str())) return Fail("settling the save folder");
    ConfigInfo settings;
    settings.SetPath(outdir + "/config.cfg");
    settings.WriteProfileKey("config/savedest", "<mygame>");

    ConfigDialogEnv env;
    env.player = player.Get();
    env.specialFolder = &folders;
    env.settings = &settings;
    env.layout = KeyboardLayout::Japanese;
    HWND owner = app->GetWindow()->GetHWND();
    env.createDialog = [owner](const platform::DialogDesc& desc) { return platform::CreateDialog(owner, desc); };
    env.fontFaces = [] { return std::vector<std::string>{"IPAGothic", "IPAMincho", "Noto Sans CJK JP"}; };
    env.diskUsage = [] { return int64_t(3 * 1048576 + 200000); };
    AVGConfigDlg dialog(env);
    if (!dialog.Open(nullptr) || !dialog.GetSheet()) return Fail("opening the sheet");
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            app->DoFrame();
            dialog.Step();
        }
    };
    static const char* const kNames[5] = {"view", "control", "input", "system", "sound"};
    for (int32_t page = 0; page < 5; ++page) {
        dialog.GetSheet()->SetPage(page);
        dialog.OnDialogEvent({platform::DialogEvent::Code::PageChanged, page});
        frames(6);
        int32_t w = 0, h = 0;
        if (!windowcheck::SaveWindow(display, outdir + "/sheet_" + kNames[page] + ".png", &w, &h))
            return Fail("reading the window back");
    }
    // Two drop-down lists over other controls.
    FILE* lists = std::fopen((outdir + "/lists.txt").c_str(), "w");
    if (!lists) return Fail("writing lists.txt");
    std::vector<int32_t> otherKeys;  // the main keys below the first one, and the second keys
    for (int32_t k = 1; k < 20; ++k) otherKeys.push_back(ConfigIds::FirstKey + k);
    const ListOver over[] = {
        {"keys", 2, ConfigIds::FirstKey, "ESC", otherKeys},
        {"fonts", 0, ConfigIds::TextFont, "IPAMincho", {ConfigIds::TextSize, ConfigIds::TextAlpha}}};
    for (const ListOver& l : over)
        if (!OpenListOver(app, dialog, display, l, outdir, lists)) {
            std::fclose(lists);
            return false;
        }
    std::fclose(lists);

    // The text speed through the handler, then OK.
    dialog.GetSheet()->SetPage(0);
    dialog.GetSheet()->SetCurSel(1102, 0);
    dialog.OnDialogEvent({platform::DialogEvent::Code::Changed, 1102});
    dialog.OnDialogEvent({platform::DialogEvent::Code::Clicked, platform::kDialogOk});
    if (dialog.GetSheet()) return Fail("closing the sheet with OK");
    dialog.Close();
    frames(3);
    std::ofstream state(outdir + "/state.txt");
    state << "text_speed " << player->config->CreateString("view/text_speed")->Get() << '\n';

    // The first run: the notice, then the choice it leads to.
    SaveFolderChoiceEnv first;
    first.folders = &folders;
    first.userName = "player";
    first.createDialog = env.createDialog;
    SaveFolderChoice choice(first);
    choice.Start();
    auto firstFrames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            app->DoFrame();
            choice.Step();
        }
    };
    int32_t w = 0, h = 0;
    firstFrames(6);
    if (!choice.IsNoticeShown() || !windowcheck::SaveWindow(display, outdir + "/firstrun_notice.png", &w, &h))
        return Fail("showing the first run's notice");
    choice.OnNoticeEvent({platform::DialogEvent::Code::Clicked, SaveFolderIds::Customise});
    firstFrames(6);
    if (!choice.IsChoiceShown() || !windowcheck::SaveWindow(display, outdir + "/firstrun_choice.png", &w, &h))
        return Fail("showing the first run's choice");
    return true;
}

void AddRows() {
    QLibAddSpriteFactoryRows();
    QLibAddImageMngFactoryRows();
}

}  // namespace

int main(int argc, char** argv) { return windowcheck::CheckMain(argc, argv, "config_check", AddRows, Run); }
