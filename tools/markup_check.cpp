// markup_check <outdir>: opens the player's real window and shows a text window whose
// lines come from scenario markup: ruby over a kanji run and over a chosen base,
// emphasis dots, the emotion marks and the long dash (drawn as written, as no font
// description gives them pictures), and a name wording with a chosen name. It writes
//   shown_backbuffer.png, shown_window.png
// Exits 0 when every step worked, 1 otherwise (the failing step goes to stderr).
#include <cstdio>
#include <string>

#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "shell/app.h"
#include "sprite/font_maker.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"
#include "sprite/text_sprite.h"
#include "stage/text_markup.h"
#include "storage/cdb_node.h"
#include "tools/markup_check_layout.h"
#include "window_check_util.h"

namespace {

using windowcheck::Capture;
using windowcheck::Fail;
using namespace markup_check;

ref_ptr<IQBg> Background() {
    ref_ptr<IQBg> bg = CreateBg(kWidth, kHeight, false, false);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool window =
                x >= kWindow.x && x < kWindow.x + kWindow.w && y >= kWindow.y && y < kWindow.y + kWindow.h;
            const uint32_t green = uint32_t(60 + y * 60 / kHeight);
            bg->GetPixels()[y * kWidth + x] = window ? kWindowColour : (0xFF301800u | green << 8 | 0x40u);
        }
    return bg;
}

bool Run(QLibApp* app, const std::string& outdir) {
    QLibDisplayDx9* display = windowcheck::OpenWindow(app, "markup_check");
    if (!display) return false;
    QLibRootJob* root = QLibGetRootJob();
    if (!root) return Fail("creating the root job");
    ref_ptr<QLibFontMaker> maker(new QLibFontMaker);
    RegisterFontMaker(maker.Get());
    if (QLibFailed(CreateFontSetting(MakeGUID(kTextId), "ＭＳ Ｐ明朝", 28, "<font color=ffffffff>")) ||
        QLibFailed(CreateFontSetting(MakeGUID(kRubyId), "ＭＳ Ｐ明朝", 13, "<font color=ffffffff>")))
        return Fail("registering the font settings");

    ref_ptr<QLibSpriteBg> background = CreateSpriteBg();
    if (!background) return Fail("making the background");
    background->SetBg(Background().Get());
    root->AddChild(background.Get(), 0);
    ref_ptr<QLibTextSprite> text(new QLibTextSprite);
    text->SetSize(kWindow.w, kWindow.h);
    text->SetMargins(kMarginX, kMarginTop, kMarginX, 8);
    text->SetPosition(kWindow.x, kWindow.y, 0);
    FontDesc desc;
    desc.textSetting = MakeGUID(kTextId);
    desc.rubySetting = MakeGUID(kRubyId);
    desc.lineSpacing = 16;
    text->SetFont(desc);

    // The protagonist renamed from 太郎 to 一郎.
    ref_ptr<IQCDBNode> local(MakeRef<QLibCDBNode>());
    local->CreateLong("namemod/enable")->Set(1);
    local->CreateString("namemod/default/first")->Set("太郎");
    local->CreateString("namemod/current/first")->Set("一郎");
    const char* lines[] = {
        "吾輩は猫＜ねこ＞である。＜何処＝どこ＞で生れたか≪とんと≫見当がつかぬ。\\n",
        "驚き（驚）怒り（怒）汗（汗）泣き（泣）\\n",
        "照れ（照）笑い（笑）俯き（俯）――終わり\\n",
        "太郎は＜彼＠名君＞と呼ばれた。",
    };
    TextSpriteMarkupTarget target(text.Get());
    for (const char* line : lines)
        if (QLibFailed(ExpandTextMarkup(&target, line, local.Get()))) return Fail("expanding the markup");
    root->AddChild(text.Get(), 10);
    text->ShowAll();
    for (int i = 0; i < 4; ++i) app->DoFrame();
    if (!text->IsAllShown()) return Fail("showing all");
    if (!Capture(display, outdir + "/shown")) return false;
    std::printf("markup_check: %zu entries in %zu lines, overflow %d\n", text->GetEntries().size(),
                text->GetLines().size(), int(text->IsOverflow()));
    text->Clear();
    RegisterFontMaker(nullptr);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return windowcheck::CheckMain(argc, argv, "markup_check", QLibAddSpriteFactoryRows, Run);
}
