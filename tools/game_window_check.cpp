// game_window_check <outdir>: opens the player's real window and shows the game's story
// windows on a 1024 x 768 screen, with the pictures found under <outdir>/data (the
// check's test draws them there under the game's names: "pic/parts/frame/textframe.png",
// "textwin.png", "namewin.png", "frm_buttons.png", "menuwin.png" and
// "parts/frame/waitcur.png"). It writes
//   page_backbuffer.png, page_window.png      a page: text window with a speaker on its
//                                             name plate, the wait cursor after the
//                                             revealed text, the button row
//   choice_backbuffer.png, choice_window.png  a choice window of three rows over the
//                                             page, the second row focused
// Exits 0 when every step worked, 1 otherwise (the failing step goes to stderr).
#include <cstdio>
#include <string>

#include "core/if_singleton.h"
#include "core/string_util.h"
#include "game/choice_window.h"
#include "game/font_sets.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/text_window.h"
#include "image/gradient.h"
#include "platform/clock.h"
#include "shell/app.h"
#include "sprite/font.h"
#include "sprite/font_maker.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"
#include "storage/stream_mng.h"
#include "tests/common/stub_sc_player.h"
#include "tools/check_fonts.h"
#include "tools/game_window_check_layout.h"
#include "window_check_util.h"

namespace {

using windowcheck::Capture;
using windowcheck::Fail;
using namespace game_window_check;

// A dusk sky: deep blue at the top to a warm glow near the bottom.
ref_ptr<IQBg> Sky() {
    ref_ptr<IQBg> bg = CreateBg(kWidth, kHeight, false, false);
    if (!bg) return bg;
    bg->Fill(0xFF000000u, nullptr);
    GradientOver(bg->GetPixels(), bg->GetPitch(), kWidth, kHeight, 0xFF1C2C5Cu, 0xFFD88A5Au);
    return bg;
}

bool RegisterFonts() {
    const windowcheck::FontRow rows[] = {
        {kFontSetText, 28, "<font color=ffffffff><edge size=2 color=101828ff>"},
        {kFontSetRuby, 13, "<font color=ffffffff><edge size=1 color=101828ff>"},
        {kFontSetName, 26, "<font color=ffe8a0ff><edge size=2 color=301808ff>"},
        {kFontSetMenu, 26, "<font color=ffffffff><shadow dx=2 dy=2 color=000000c0>"},
        {kFontSetMenu2, 26, "<font color=a8c0e8ff><shadow dx=2 dy=2 color=000000c0>"},
        {kFontSetDefaultSecond, 13, "<font color=ffffffff>"},
    };
    return windowcheck::RegisterFontRows("ＭＳ Ｐ明朝", rows);
}

int32_t TextCellHeight() {
    ref_ptr<IQFontMaker> maker = GetFontMaker();
    IQFont* raw = nullptr;
    if (!maker || QLibFailed(maker->GetSetting(kFontSetText, &raw, nullptr)) || !raw) return 0;
    ref_ptr<IQFont> font = AdoptRef(raw);
    return font->GetCellSize()->cy;
}

// Frames until done() or 1000 frames (frames, not time: a busy machine is slower).
template <class Done>
bool FramesUntil(QLibApp* app, Done done) {
    for (int frames = 0; !done(); ++frames) {
        if (frames >= 1000) return false;
        app->DoFrame();
    }
    return true;
}

void Frames(QLibApp* app, int count) {
    for (int i = 0; i < count; ++i) app->DoFrame();
}

ref_ptr<IQCDBNode> ChoiceMenu() {
    ref_ptr<IQCDBNode> menu = MakeRef<QLibCDBNode>();
    IQCDBDataLongArray* order = menu->CreateLongArray("menu_info/order");
    const char* texts[3] = {"一緒に帰る", "もう少し話していく", "先に帰る"};
    for (int32_t i = 0; i < 3; ++i) {
        order->Set(i + 1, i);
        IQCDBNode* item = menu->GetNode(QLibFormatString("menu_item/%d", int(i + 1)).c_str());
        item->CreateString("text")->Set(texts[i]);
        item->CreateLong("show")->Set(1);
        item->CreateLong("default")->Set(i == 1 ? 1 : 0);
        item->CreateLong("jumpflag")->Set(i == 2 ? 1 : 0);
    }
    return menu;
}

bool Run(QLibApp* app, const std::string& outdir) {
    QLibDisplayDx9* display = windowcheck::OpenWindow(app, "game_window_check", kWidth, kHeight);
    if (!display) return false;
    QLibRootJob* root = QLibGetRootJob();
    if (!root) return Fail("creating the root job");

    IQStreamMng* streams = QLibIfSingleton<IQStreamMng>::Get(IQStreamMng::IID, QLibStreamMng::CLSID);
    if (!streams) return Fail("creating the stream manager");
    const std::string data = outdir + "/" + kDataFolder + "/";
    streams->SetMount("pic", (data + "pic/").c_str());
    streams->SetMount("parts", (data + "parts/").c_str());

    ref_ptr<QLibFontMaker> maker(new QLibFontMaker);
    RegisterFontMaker(maker.Get());
    if (!RegisterFonts()) return Fail("registering the font settings");

    ref_ptr<qlibtest::StubScPlayer> player(new qlibtest::StubScPlayer);
    player->system->CreateLong("font/text/size")->Set(TextCellHeight());
    player->historyCount = 2;
    SetScenarioPlayer(player.Get());

    ref_ptr<QLibSpriteBg> sky = CreateSpriteBg();
    if (!sky) return Fail("making the background");
    sky->SetBg(Sky().Get());
    root->AddChild(sky.Get(), 0);

    bool ok = true;
    {
        ref_ptr<AVG_TextWindow> text(new AVG_TextWindow(nullptr));
        root->AddChild(text.Get(), 100);
        text->SetupPage("千早", "千早", "v_chi_001", 100);
        text->SetText("春の<夕暮=ゆうぐれ>、川沿いの道を二人で歩いた。\n「もう少しだけ、ここにいてもいい？」");
        text->StartEffect("text_effect");
        if (!FramesUntil(app, [&] { return !text->IsEffectRunning(); })) ok = Fail("revealing the page");
        text->SetTextVisible(true);
        Frames(app, 30);  // the plate has opened; the cursor runs
        if (!text->GetNamePlate()->IsOpen()) ok = Fail("opening the name plate");
        if (ok && !Capture(display, outdir + "/page")) ok = false;

        ref_ptr<AVG_MenuWindow> choice(new AVG_MenuWindow(nullptr));
        ref_ptr<IQCDBNode> menu = ChoiceMenu();
        choice->Setup(menu.Get());
        root->AddChild(choice.Get(), 110);
        choice->StartEffect("open");
        if (ok && !FramesUntil(app, [&] { return !choice->IsEffectRunning(); })) ok = Fail("opening the choices");
        Frames(app, 10);
        int focused = -1;
        for (size_t i = 0; i < choice->GetEntries().size(); ++i)
            if (choice->GetEntries()[i].button->IsFocused()) focused = int(i);
        if (ok && focused != 1) ok = Fail("focusing the second row");
        if (ok && !Capture(display, outdir + "/choice")) ok = false;
        std::printf("game_window_check: %zu rows, row %d focused, text overflow %d\n", choice->GetEntries().size(),
                    focused, int(text->IsTextOverflow()));
        choice->Close();
        text->Close();
        Frames(app, 2);
    }
    SetScenarioPlayer(nullptr);
    RegisterFontMaker(nullptr);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    return windowcheck::CheckMain(argc, argv, "game_window_check", QLibAddSpriteFactoryRows, Run);
}
