// The synthetic parts pictures of game_widget_check (and the colours its Xvfb test
// looks for): a navy window frame with a light rim and its "%text" / "%zoom" layers, the
// same with the places of the yes and no buttons, a strip of three button looks (off,
// on, off with focus) holding the parts "yes", "no" and "ok" with their labels, and a
// gold focus cursor.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/ref_ptr.h"
#include "image/bg.h"
#include "storage/cdb_node.h"
#include "tools/sprite_check_widgets.h"

namespace game_widget_check {

constexpr char kWindowName[] = "pic/parts/common/cmn_window.png";
constexpr char kYesNoWindowName[] = "pic/parts/common/cmn_window_yesno.png";
constexpr char kButtonsName[] = "pic/parts/common/cmn_buttons.png";
constexpr char kCursorName[] = "pic/parts/common/cmn_select.png";

// The refused load's path of the path box: longer than the box's line, with folder
// names of both kinds of text and a space in one, as a user's save folder has them.
constexpr char kSaveRoot[] = "/home/player01/.local/share/Yarrow Soft/そよね 体験版/";
constexpr char kRefusedPath[] = "/home/player01/.local/share/Yarrow Soft/そよね 体験版/QUICKSAVE/qsave01.sav";

constexpr uint32_t kRim = 0xE0E8F0, kFrame = 0x203060, kMiddle = 0x2C4078;
constexpr uint32_t kButtonOff = 0x3A5070, kButtonOn = 0xD08030, kButtonFocus = 0x5A8FCF, kCursor = 0xC8A040;
constexpr int32_t kPartW = 96, kPartH = 36, kParts = 3, kLooks = 3;

inline uint32_t Argb(uint32_t alpha, uint32_t rgb) { return alpha << 24 | rgb; }

// A frame of w x h: a 2-pixel light rim, a 14-pixel navy border, the middle lighter.
inline void DrawFrame(IQBg* bg, int32_t x0, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t edge = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
            const uint32_t c = edge < 2 ? Argb(255, kRim) : edge < 16 ? Argb(240, kFrame) : Argb(225, kMiddle);
            bg->GetRows()[y][x0 + x] = c;
        }
}

// 96 x 96 (the window) or 240 x 110 (with the buttons' places below the text area).
inline ref_ptr<IQBg> WindowPicture(bool withButtons) {
    const int32_t w = withButtons ? 240 : 96, h = withButtons ? 110 : 96;
    ref_ptr<IQBg> bg = CreateBg(w, h, true, false);
    if (!bg) return bg;
    DrawFrame(bg.Get(), 0, w, h);
    const bool ok = sprite_check::AttachInfo(bg.Get(), [&](IQCDBNode* t) {
        sprite_check::Rect(t, "LayerInfo/%text/0/rect", 16, 16, w - 16, withButtons ? 56 : h - 16);
        sprite_check::Rect(t, "LayerInfo/%zoom/0/rect", 24, 24, w - 24, withButtons ? 50 : h - 24);
        if (withButtons) {
            sprite_check::Rect(t, "LayerInfo/%yes/0/rect", 20, 62, 20 + kPartW, 62 + kPartH);
            sprite_check::Rect(t, "LayerInfo/%no/0/rect", 124, 62, 124 + kPartW, 62 + kPartH);
        }
    });
    if (!ok) bg.Reset();
    return bg;
}

// Three looks side by side, each holding the parts yes, no and ok with their labels.
inline ref_ptr<IQBg> ButtonsPicture(IQBg* yes, IQBg* no, IQBg* ok) {
    const int32_t frameW = kPartW * kParts;
    ref_ptr<IQBg> bg = CreateBg(frameW * kLooks, kPartH, true, false);
    if (!bg) return bg;
    const uint32_t looks[kLooks] = {kButtonOff, kButtonOn, kButtonFocus};
    IQBg* labels[kParts] = {yes, no, ok};
    for (int32_t f = 0; f < kLooks; ++f)
        for (int32_t p = 0; p < kParts; ++p) {
            const int32_t x0 = f * frameW + p * kPartW;
            for (int32_t y = 0; y < kPartH; ++y)
                for (int32_t x = 0; x < kPartW; ++x) {
                    const bool rim = x < 2 || y < 2 || x >= kPartW - 2 || y >= kPartH - 2;
                    bg->GetRows()[y][x0 + x] = Argb(255, rim ? kRim : looks[f]);
                }
            if (IQBg* label = labels[p]) {
                int32_t lw = 0, lh = 0;
                label->GetSize(&lw, &lh);
                bg->Blt(label, x0 + (kPartW - lw) / 2, (kPartH - lh) / 2, 255, nullptr, nullptr, nullptr, 0);
            }
        }
    const bool ok2 = sprite_check::AttachInfo(bg.Get(), [&](IQCDBNode* t) {
        t->CreateLong("PgxInfo/width")->Set(frameW);
        t->CreateLong("PgxInfo/height")->Set(kPartH);
        t->CreateLong("PgxInfo/num")->Set(kLooks);
        sprite_check::Rect(t, "LayerInfo/off/0/rect", 0, 0, frameW, kPartH);
        sprite_check::Rect(t, "LayerInfo/on/0/rect", 0, 0, frameW, kPartH);
        sprite_check::Rect(t, "LayerInfo/off focus/0/rect", 0, 0, frameW, kPartH);
        const char* names[kParts] = {"yes", "no", "ok"};
        for (int32_t p = 0; p < kParts; ++p) {
            const std::string base = "LayerInfo/%parts/" + std::to_string(p);
            sprite_check::Rect(t, (base + "/rect").c_str(), p * kPartW, 0, (p + 1) * kPartW, kPartH);
            t->CreateString((base + "/option").c_str())->Set(names[p]);
        }
    });
    if (!ok2) bg.Reset();
    return bg;
}

// 120 x 32, a translucent gold bar.
inline ref_ptr<IQBg> CursorPicture() {
    ref_ptr<IQBg> bg = CreateBg(120, 32, true, false);
    if (!bg) return bg;
    bg->Fill(Argb(150, kCursor), nullptr);
    const bool ok = sprite_check::AttachInfo(bg.Get(), [](IQCDBNode* t) {
        sprite_check::Rect(t, "LayerInfo/%text/0/rect", 8, 4, 112, 28);
        sprite_check::Rect(t, "LayerInfo/%zoom/0/rect", 8, 4, 112, 28);
    });
    if (!ok) bg.Reset();
    return bg;
}

// A green-to-teal gradient.
inline ref_ptr<IQBg> Background(int32_t w, int32_t h) {
    ref_ptr<IQBg> bg = CreateBg(w, h, false, false);
    if (!bg) return bg;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bg->GetRows()[y][x] = 0xFF000000u | uint32_t(40 + x * 60 / w) << 16 | uint32_t(90 + y * 80 / h) << 8 | 80u;
    return bg;
}

}  // namespace game_widget_check
