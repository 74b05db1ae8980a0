// game_widget_check <outdir>: opens the player's real window over a gradient and shows
// the game's common windows built from synthetic parts pictures, each at rest after its
// opening effect:
//   msgbox_backbuffer.png, msgbox_window.png   a message box of two lines
//   pathbox_backbuffer.png, pathbox_window.png a refused load's box with a path longer
//                                              than a line (kRefusedPath), and
//                                              pathbox_lines.txt, the text of its lines
//   yesno_backbuffer.png, yesno_window.png     a yes/no question, "no" focused
//   menu_backbuffer.png, menu_window.png       a menu of four commands, the second focused
//   popup_backbuffer.png, popup_window.png     two save notices stacked at the top right
//   empty_backbuffer.png                       the gradient alone
// and boxes.txt, one line "<name> <x> <y> <width> <height>" per window, and for the yes/no
// question's "no" button and the menu's second row (relative to their window).
// Exits 0 when every step worked, 1 otherwise (the failing step goes to stderr).
#include <cstdio>
#include <fstream>
#include <string>

#include "core/if_singleton.h"
#include "game/common_menu.h"
#include "game/common_msg_box.h"
#include "game/common_yes_no.h"
#include "game/game_env.h"
#include "game/popup_mng.h"
#include "game/program_entry.h"
#include "image/bg.h"
#include "image/bg_mng.h"
#include "shell/app.h"
#include "sprite/font_maker.h"
#include "sprite/font_setting.h"
#include "sprite/render_text_bg.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"
#include "storage/cdb_node.h"
#include "tools/game_widget_check_pictures.h"
#include "window_check_util.h"

namespace {

using windowcheck::Capture;
using windowcheck::Fail;
using namespace game_widget_check;

void Frames(QLibApp* app, int n) {
    for (int i = 0; i < n; ++i) app->DoFrame();
}

bool RegisterPictures() {
    IQBgMng* images = QLibIfSingleton<IQBgMng>::Get(IID_IQBgMng);
    if (!images) return false;
    const GUID text = kFontSetCommon20, ruby = kFontSetCommonSecond;
    ref_ptr<IQBg> yes = RenderTextBg("はい", 0, &text, &ruby), no = RenderTextBg("いいえ", 0, &text, &ruby);
    ref_ptr<IQBg> ok = RenderTextBg("OK", 0, &text, &ruby);
    ref_ptr<IQBg> window = WindowPicture(false), yesNoWindow = WindowPicture(true);
    ref_ptr<IQBg> buttons = ButtonsPicture(yes.Get(), no.Get(), ok.Get()), cursor = CursorPicture();
    if (!window || !yesNoWindow || !buttons || !cursor) return false;
    return QLibSucceeded(images->Register(kWindowName, window.Get(), 0)) &&
           QLibSucceeded(images->Register(kYesNoWindowName, yesNoWindow.Get(), 0)) &&
           QLibSucceeded(images->Register(kButtonsName, buttons.Get(), 0)) &&
           QLibSucceeded(images->Register(kCursorName, cursor.Get(), 0));
}

// The sprite's place and the size of sized (or of its own size).
void WriteBox(std::ofstream& out, const char* name, QLibSprite* sprite, QLibSprite* sized = nullptr) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    sprite->GetPosition(&x, &y);
    (sized ? sized : sprite)->GetSize(&w, &h);
    out << name << ' ' << x << ' ' << y << ' ' << w << ' ' << h << '\n';
}

// The text of each laid-out line of the sprite, one a line (engine text).
void WriteLines(const std::string& path, QLibTextSprite* text) {
    std::ofstream out(path, std::ios::binary);
    const auto& entries = text->GetEntries();
    for (const TextLineRecord& line : text->GetLines()) {
        for (size_t j = line.first; j <= line.last && j < entries.size(); ++j) {
            if (!entries[j].IsBody()) continue;
            if (entries[j].code > 0xFF) out << char(entries[j].code >> 8);
            out << char(entries[j].code & 0xFF);
        }
        out << '\n';
    }
}

template <class Window>
bool OpenAndWait(QLibApp* app, Window* window) {
    window->StartEffect("open");
    for (int i = 0; i < 200 && window->IsEffectRunning(); ++i) app->DoFrame();
    if (window->IsEffectRunning()) return Fail("opening a window");
    Frames(app, 4);
    return true;
}

bool Run(QLibApp* app, const std::string& outdir) {
    QLibDisplayDx9* display = windowcheck::OpenWindow(app, "game_widget_check");
    if (!display) return false;
    QLibRootJob* root = QLibGetRootJob();
    if (!root || !root->GetScreenSize()) return Fail("creating the root job");
    const SIZE screen = *root->GetScreenSize();
    ref_ptr<QLibFontMaker> maker(new QLibFontMaker);
    RegisterFontMaker(maker.Get());
    if (QLibFailed(CreateFontSetting(kFontSetCommon20, "ＭＳ Ｐゴシック", 22, "<font color=ffffffff>")) ||
        QLibFailed(CreateFontSetting(kFontSetCommonSecond, "ＭＳ Ｐゴシック", 11, "<font color=ffffffff>")))
        return Fail("registering the fonts");
    if (!RegisterPictures()) return Fail("registering the parts pictures");

    ref_ptr<QLibSpriteBg> background = CreateSpriteBg();
    if (!background) return Fail("making the background");
    background->SetBg(Background(screen.cx, screen.cy).Get());
    root->AddChild(background.Get(), 0);
    Frames(app, 3);
    if (!Capture(display, outdir + "/empty")) return false;
    std::ofstream boxes(outdir + "/boxes.txt");

    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetText("セーブしました。\nこのメッセージはどのキーでも閉じます。");
    box->SetButton(MsgBoxKind::NoButton);
    box->CenterOnScreen(0, -40);
    root->AddChild(box.Get(), 300);
    if (!OpenAndWait(app, box.Get())) return false;
    if (!Capture(display, outdir + "/msgbox")) return false;
    WriteBox(boxes, "msgbox", box.Get());
    box->Close();

    // A refused load's box, whose path is longer than a line.
    ref_ptr<AvgCommonMsgBox> pathBox(new AvgCommonMsgBox);
    pathBox->SetText((std::string("ロードできません。\n") + game::kLoadOutsideSaveFolders + "\n" + kRefusedPath +
                      "\n今のセーブデータのフォルダ：" + kSaveRoot)
                         .c_str());
    pathBox->SetButton(MsgBoxKind::NoButton);
    pathBox->CenterOnScreen(0, -40);
    root->AddChild(pathBox.Get(), 300);
    if (!OpenAndWait(app, pathBox.Get())) return false;
    if (!Capture(display, outdir + "/pathbox")) return false;
    WriteBox(boxes, "pathbox", pathBox.Get());
    WriteLines(outdir + "/pathbox_lines.txt", pathBox->GetTextSprite());
    pathBox->Close();

    ref_ptr<AvgCommonYesNo> question(new AvgCommonYesNo);
    question->SetText("上書きセーブしてもよろしいですか？");
    question->SetDefaultFocus(0);
    root->AddChild(question.Get(), 100000);
    question->SetVisible(false);
    app->DoFrame();
    int32_t w = 0, h = 0;
    question->GetSize(&w, &h);
    question->SetPosition((screen.cx - w) / 2, (screen.cy - h) / 2, 0);
    question->SetVisible(true);
    if (!OpenAndWait(app, question.Get())) return false;
    if (question->GetFocusedChoice() != 0) return Fail("focusing the \"no\" button");
    if (!Capture(display, outdir + "/yesno")) return false;
    WriteBox(boxes, "yesno", question.Get());
    WriteBox(boxes, "yesno_no", question->GetNoButton());
    question->Close();

    ref_ptr<AvgCommonMenu> menu(new AvgCommonMenu);
    for (int32_t id = 0; const char* text : {"セーブ", "ロード", "設定", "ゲーム終了"}) menu->AddItem(id++, text);
    menu->SetInitialFocus(1);
    root->AddChild(menu.Get(), 1000);
    app->DoFrame();
    menu->GetSize(&w, &h);
    menu->SetPosition(screen.cx - w - 10, screen.cy - h - 10, 0);
    if (!OpenAndWait(app, menu.Get())) return false;
    if (menu->GetFocusedId() != 1) return Fail("focusing the second command");
    if (!Capture(display, outdir + "/menu")) return false;
    WriteBox(boxes, "menu", menu.Get());
    auto row = menu->GetItems().begin();
    WriteBox(boxes, "menu_row1", (++row)->button.Get());
    menu->Close();

    ref_ptr<AvgPopupMng> popups(new AvgPopupMng);
    root->AddChild(popups.Get(), 0);
    RegisterPopupMng(popups.Get());
    PostPopup("オートセーブしました。", 60000, 300);
    PostPopup("クイックセーブデータ 3番にセーブしました。", 60000, 300);
    app->DoFrame();
    for (int i = 0; i < 200 && popups->GetQueue().back()->GetPhase() != PopupPhase::Shown; ++i) app->DoFrame();
    if (popups->GetQueue().back()->GetPhase() != PopupPhase::Shown) return Fail("showing the notices");
    Frames(app, 2);
    if (!Capture(display, outdir + "/popup")) return false;
    for (int i = 0; AvgPopupWindow * notice : {popups->GetQueue().front().Get(), popups->GetQueue().back().Get()})
        WriteBox(boxes, i++ ? "popup1" : "popup0", notice, notice->GetWindowSprite());
    RegisterPopupMng(nullptr);
    popups->Close();
    Frames(app, 2);
    RegisterFontMaker(nullptr);
    std::printf("game_widget_check: done\n");
    return true;
}

void AddRows() {
    QLibAddSpriteFactoryRows();
    QLibAddImageMngFactoryRows();
}

}  // namespace

int main(int argc, char** argv) { return windowcheck::CheckMain(argc, argv, "game_widget_check", AddRows, Run); }
