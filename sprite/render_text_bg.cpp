/*
 * Lays a text out in a temporary text sprite and has it draw itself into a new picture, which
 * outlives the sprite through the reference handed back.
 */
#include "sprite/render_text_bg.h"

#include "sprite/font.h"
#include "sprite/text_sprite.h"

ref_ptr<IQBg> RenderTextBg(const char* text, int32_t margin, const GUID* fontId1, const GUID* fontId2) {
    if (!fontId1 || !fontId2) return ref_ptr<IQBg>();
    if (margin < 0) margin = 0;
    ref_ptr<QLibTextSprite> sprite = MakeRef<QLibTextSprite>();
    FontDesc desc;
    desc.pitch = 0;
    desc.lineSpacing = 10;
    desc.textSetting = *fontId1;
    desc.rubySetting = *fontId2;
    desc.textFace = "ＭＳ Ｐ明朝";
    desc.rubyFace = "ＭＳ Ｐ明朝";
    sprite->SetFont(desc);
    sprite->SetMargins(margin, margin, margin, margin);
    // Starts at no area at all: the width grows to the line and the height to its glyphs.
    sprite->SetSize(2 * margin, 2 * margin);
    sprite->SetLayoutMode(true, true);
    if (text) sprite->AddTaggedText(text);
    IQBg* raw = nullptr;
    const HRESULT hr = sprite->RenderToBg(&raw);
    // Takes over the reference before the result is checked, so a picture delivered along with a
    // failure is released too.
    ref_ptr<IQBg> picture = AdoptRef(raw);
    if (QLibFailed(hr)) return ref_ptr<IQBg>();
    return picture;
}
