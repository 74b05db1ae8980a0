// text_check <outdir>: opens the player's real window and shows a text window of four
// lines of Japanese in the system's fonts: a line with ruby, an edged line, a
// shadowed line and a blurred line, revealed character by character. It writes
//   reveal_backbuffer.png, reveal_window.png  mid-reveal
//   shown_backbuffer.png, shown_window.png    with every character shown
// Then the same window filled from scenario markup: ruby over a kanji run and over a
// chosen base, emphasis dots, the emotion marks and the long dash (drawn as written,
// as no font description gives them pictures), and a name wording with a renamed
// protagonist. It writes
//   markup_backbuffer.png, markup_window.png
// Exits 0 when every step worked, 1 otherwise (the failing step goes to stderr).
#include <cstdio>
#include <string>

#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "platform/clock.h"
#include "shell/app.h"
#include "sprite/font_maker.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"
#include "sprite/text_sprite.h"
#include "stage/text_markup.h"
#include "storage/cdb_node.h"
#include "tools/check_fonts.h"
#include "tools/text_check_layout.h"
#include "window_check_util.h"

namespace {

using windowcheck::Capture;
using windowcheck::Fail;
using windowcheck::SavePng;
using windowcheck::SaveWindow;
using namespace text_check;

// A night-blue gradient behind a darker text window.
ref_ptr<IQBg> Background() {
    ref_ptr<IQBg> bg = CreateBg(kWidth, kHeight, false, false);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool window =
                x >= kWindow.x && x < kWindow.x + kWindow.w && y >= kWindow.y && y < kWindow.y + kWindow.h;
            const uint32_t blue = uint32_t(90 + y * 80 / kHeight);
            bg->GetPixels()[y * kWidth + x] = window ? kWindowColour : (0xFF000000u | 0x1C2800u | blue);
        }
    return bg;
}

FontDesc Desc(const char* textId, const char* rubyId) {
    FontDesc d;
    d.textSetting = MakeGUID(textId);
    d.rubySetting = MakeGUID(rubyId);
    d.lineSpacing = 14;
    return d;
}

bool RegisterSettings() {
    const windowcheck::FontRow rows[] = {
        {MakeGUID(kPlainId), 28, "<font color=ffffffff>"},
        {MakeGUID(kEdgeId), 28, "<font color=ffffffff><edge size=2 color=c02828ff>"},
        {MakeGUID(kShadowId), 28, "<font color=fff0c0ff color2=ffb040ff><shadow dx=3 dy=3 color=000000e0>"},
        {MakeGUID(kBlurId), 28, "<font color=c0e0ffff><blur x=2 y=2>"},
        {MakeGUID(kRubyId), 13, "<font color=ffffffff>"},
    };
    return windowcheck::RegisterFontRows("ＭＳ Ｐ明朝", rows);
}

void Fill(QLibTextSprite* text) {
    text->SetTextSpeed(30);
    text->SetCharEffect(ref_ptr<QLibTextSpriteEffector>(), 200);
    text->SetFont(Desc(kPlainId, kRubyId));
    text->AddTaggedText("吾輩は<猫=ねこ>である。名前はまだ<無=な>い。<何処=どこ>で生れたか。\n");
    text->SetFont(Desc(kEdgeId, kRubyId));
    text->AddText("縁取りの行：とんと見当がつかぬ。\n", nullptr);
    text->SetFont(Desc(kShadowId, kRubyId));
    text->AddText("影付きの行：薄暗いじめじめした所で泣いていた。\n", nullptr);
    text->SetFont(Desc(kBlurId, kRubyId));
    text->AddText("ぼかしの行：吾輩はここで始めて人間を見た。", nullptr);
}

// The markup scene: four lines; false when the markup does not expand.
bool FillMarkup(QLibTextSprite* text) {
    text->SetFont(Desc(kPlainId, kRubyId));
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
    TextSpriteMarkupTarget target(text);
    for (const char* line : lines)
        if (QLibFailed(ExpandTextMarkup(&target, line, local.Get()))) return false;
    return true;
}

size_t Complete(QLibTextSprite* text) {
    size_t n = 0;
    for (const TextCharEntry& e : text->GetEntries()) n += e.IsBody() && e.complete;
    return n;
}

bool Run(QLibApp* app, const std::string& outdir) {
    QLibDisplayDx9* display = windowcheck::OpenWindow(app, "text_check");
    if (!display) return false;
    QLibRootJob* root = QLibGetRootJob();
    if (!root) return Fail("creating the root job");
    ref_ptr<QLibFontMaker> maker(new QLibFontMaker);
    RegisterFontMaker(maker.Get());
    if (!RegisterSettings()) return Fail("registering the font settings");

    ref_ptr<QLibSpriteBg> background = CreateSpriteBg();
    if (!background) return Fail("making the background");
    background->SetBg(Background().Get());
    root->AddChild(background.Get(), 0);
    ref_ptr<QLibTextSprite> text(new QLibTextSprite);
    text->SetSize(kWindow.w, kWindow.h);
    text->SetMargins(kMarginX, kMarginTop, kMarginX, 8);
    text->SetPosition(kWindow.x, kWindow.y, 0);
    Fill(text.Get());
    root->AddChild(text.Get(), 10);

    // Frames until about a third of the characters are out.
    const size_t total = 70;
    for (int frames = 0; Complete(text.Get()) < total / 3; ++frames) {
        if (frames >= 2000) return Fail("revealing the text");
        app->DoFrame();
    }
    app->DoFrame();
    if (!Capture(display, outdir + "/reveal")) return false;
    text->ShowAll();
    for (int i = 0; i < 4; ++i) app->DoFrame();
    if (!text->IsAllShown()) return Fail("showing all");
    if (!Capture(display, outdir + "/shown")) return false;
    std::printf("text_check: %zu entries in %zu lines, overflow %d\n", text->GetEntries().size(),
                text->GetLines().size(), int(text->IsOverflow()));
    text->Clear();
    if (!FillMarkup(text.Get())) return Fail("expanding the markup");
    text->ShowAll();
    for (int i = 0; i < 4; ++i) app->DoFrame();
    if (!text->IsAllShown()) return Fail("showing the markup");
    if (!Capture(display, outdir + "/markup")) return false;
    std::printf("text_check: markup %zu entries in %zu lines, overflow %d\n", text->GetEntries().size(),
                text->GetLines().size(), int(text->IsOverflow()));
    text->Clear();
    RegisterFontMaker(nullptr);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return windowcheck::CheckMain(argc, argv, "text_check", QLibAddSpriteFactoryRows, Run);
}
