// The widget half of sprite_check: a nine-part panel redrawn at three sizes and two
// buttons whose looks come from a four-frame strip (off, on, off with focus, on with
// focus). The check moves the real cursor onto the first button and presses the left
// button through the window's message hooks, as the platform layer delivers it.
//
// Where things are (the Xvfb test reads the same numbers):
//   panels   kPanels[i]: the frame's 12-pixel border is kPanelBorder with gold corner
//            squares (kPanelCorner), its middle kPanelMiddle
//   buttons  kButtons[i], 120 x 40; the middle of frame f is kButtonFrames[f]
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "image/bg.h"
#include "platform/cursor.h"
#include "platform/window_messages.h"
#include "shell/mouse.h"
#include "shell/window.h"
#include "sprite/button.h"
#include "sprite/pattern_sprite.h"
#include "sprite/root_job.h"
#include "storage/cdb_node.h"
#include "tools/parts_picture_builder.h"

namespace sprite_check {

struct Box {
    int32_t x, y, w, h;
};

constexpr Box kPanels[3] = {{560, 20, 220, 60}, {560, 95, 150, 110}, {720, 95, 60, 160}};
constexpr uint32_t kPanelBorder = 0x203870, kPanelCorner = 0xE0B030, kPanelMiddle = 0xD8E4F0;
constexpr int32_t kPanelSide = 48, kPanelEdge = 12;

constexpr Box kButtons[2] = {{560, 270, 120, 40}, {690, 270, 100, 40}};
constexpr uint32_t kButtonFrames[4] = {0x3A5F8F, 0xD08030, 0x5A8FCF, 0xF0B040};
constexpr int32_t kButtonFrameW = 120, kButtonFrameH = 40;

// The picture gets an information tree made by fill (as a picture file carries it).
template <class Fill>
bool AttachInfo(IQBg* picture, Fill fill) {
    ref_ptr<IQCDBNode> tree = MakeRef<QLibCDBNode>();
    fill(tree.Get());
    return partspic::AttachInfo(picture, tree.Get());
}

inline void Rect(IQCDBNode* tree, const char* path, int32_t l, int32_t t, int32_t r, int32_t b) {
    IQCDBDataLongArray* a = tree->CreateLongArray(path);
    a->Set(l, 0), a->Set(t, 1), a->Set(r, 2), a->Set(b, 3);
}

// 48 x 48: border, gold corners, light middle; "%zoom" marks the middle.
inline ref_ptr<IQBg> PanelPicture() {
    ref_ptr<IQBg> bg = CreateBg(kPanelSide, kPanelSide, true, false);
    if (!bg) return bg;
    for (int32_t y = 0; y < kPanelSide; ++y)
        for (int32_t x = 0; x < kPanelSide; ++x) {
            const bool edgeX = x < kPanelEdge || x >= kPanelSide - kPanelEdge;
            const bool edgeY = y < kPanelEdge || y >= kPanelSide - kPanelEdge;
            const uint32_t c = edgeX && edgeY ? kPanelCorner : edgeX || edgeY ? kPanelBorder : kPanelMiddle;
            bg->GetPixels()[y * kPanelSide + x] = 0xFF000000u | c;
        }
    if (!AttachInfo(bg.Get(), [](IQCDBNode* t) {
            Rect(t, "LayerInfo/%zoom/0/rect", kPanelEdge, kPanelEdge, kPanelSide - kPanelEdge, kPanelSide - kPanelEdge);
        }))
        bg.Reset();
    return bg;
}

// Four frames of 120 x 40 side by side, each its colour inside a white 3-pixel rim.
inline ref_ptr<IQBg> ButtonStrip() {
    ref_ptr<IQBg> bg = CreateBg(kButtonFrameW * 4, kButtonFrameH, true, false);
    if (!bg) return bg;
    for (int32_t f = 0; f < 4; ++f)
        for (int32_t y = 0; y < kButtonFrameH; ++y)
            for (int32_t x = 0; x < kButtonFrameW; ++x) {
                const bool rim = x < 3 || y < 3 || x >= kButtonFrameW - 3 || y >= kButtonFrameH - 3;
                bg->GetPixels()[y * kButtonFrameW * 4 + f * kButtonFrameW + x] =
                    0xFF000000u | (rim ? 0xFFFFFFu : kButtonFrames[f]);
            }
    if (!AttachInfo(bg.Get(), [](IQCDBNode* t) {
            t->CreateLong("PgxInfo/width")->Set(kButtonFrameW);
            t->CreateLong("PgxInfo/height")->Set(kButtonFrameH);
            t->CreateLong("PgxInfo/num")->Set(4);
        }))
        bg.Reset();
    return bg;
}

struct Widgets {
    ref_ptr<QLibSpritePatternEx> panels[3];
    ref_ptr<QLibBasicButton> buttons[2];
};

inline bool BuildWidgets(QLibRootJob* root, Widgets* w) {
    ref_ptr<IQBg> panel = PanelPicture(), strip = ButtonStrip();
    if (!panel || !strip) return false;
    const int32_t panelFrames[6] = {0, -1, -1, -1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        w->panels[i].Reset(new QLibSpritePatternEx(panel.Get(), 0, panelFrames, false));
        w->panels[i]->SetParts("off");
        w->panels[i]->SetPosition(kPanels[i].x, kPanels[i].y, 0);
        w->panels[i]->SetSize(kPanels[i].w, kPanels[i].h);
        root->AddChild(w->panels[i].Get(), 200 + i);
    }
    const int32_t buttonFrames[6] = {0, 1, 2, 3, -1, -1};
    for (int i = 0; i < 2; ++i) {
        ref_ptr<QLibSpritePatternEx> look(new QLibSpritePatternEx(strip.Get(), 0, buttonFrames, i == 0));
        look->SetSize(kButtons[i].w, kButtons[i].h);  // the second button redraws its frames at its size
        w->buttons[i].Reset(new QLibBasicButton(look.Get(), ButtonType::Push, false));
        w->buttons[i]->SetPosition(kButtons[i].x, kButtons[i].y, 0);
        root->AddChild(w->buttons[i].Get(), 300 + i);
    }
    return true;
}

// The middle of a box in logical coordinates.
inline int32_t MidX(const Box& b) { return b.x + b.w / 2; }
inline int32_t MidY(const Box& b) { return b.y + b.h / 2; }

// Moves the system cursor onto the first button, as the user's hand would: the mouse
// reads the new place at the next frame and the root job focuses the button by
// hovering. (The window shows the screen at its own size, so logical and client
// coordinates agree.)
inline void HoverFirstButton(IQWindow* window) {
    int32_t ox = 0, oy = 0;
    window->GetHWND()->GetClientOrigin(&ox, &oy);
    platform::Cursor().SetCursorPos(ox + MidX(kButtons[0]), oy + MidY(kButtons[0]));
}

// The left button goes down (or up) at the first button, through the window's hooks.
inline void LeftButton(IQWindow* window, bool down) {
    const LPARAM at = LPARAM(uint32_t(MidY(kButtons[0])) << 16 | uint32_t(MidX(kButtons[0])));
    window->Dispatch(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? 1 : 0, at);
}

}  // namespace sprite_check
