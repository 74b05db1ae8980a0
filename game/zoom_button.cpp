/*
 * Draws buttons whose looks come either from one resizable parts picture or from separate pictures
 * per state. For the first kind, SetZoomParts stores the picture, SetSize decides between the
 * picture's own frames and rebuilt ones, and OnUpdate maps the button's status to a look that
 * ShowFrame puts on the base and overlay sprites. The flag m_zoomed tells ShowFrame which of the
 * two sources to use. The second kind settles its fallbacks once in the constructor and afterwards
 * just switches sprites on and off.
 */
#include "game/zoom_button.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "game/parts_picture.h"
#include "sprite/pattern_sprite.h"

namespace {

// Rounds the whole size, borders included: 50 with a tile of 16 becomes 64.
int32_t RoundUpToTile(int32_t size, int32_t tile) {
    return static_cast<int32_t>(std::ceil(static_cast<double>(size) / tile) * tile);
}

}  // namespace

// "true,false" stretches the edges and repeats the middle. Without a comma the middle keeps its
// default, so "false" repeats the edges and still stretches the middle.
ZoomButtonOption ParseZoomButtonOption(const char* option) {
    ZoomButtonOption z;
    if (!option || !*option) return z;
    const std::string text(option);
    const size_t comma = text.find(',');
    if (comma == std::string::npos) {
        z.edges = text == "true";
    } else {
        z.edges = text.substr(0, comma) == "true";
        z.middle = text.substr(comma + 1, 4) == "true";
    }
    return z;
}

// ---- AVGZoomButton

AVGZoomButton::AVGZoomButton(IQBg* picture, uint32_t type, bool actOnRelease) : AVGPtButton(type, actOnRelease) {
    SetZoomParts(picture);
}

AVGZoomButton::~AVGZoomButton() = default;

void AVGZoomButton::SetZoomParts(IQBg* picture) {
    if (!picture) return;
    bool overlay = false;
    FindStateParts(picture, m_parts, &overlay);
    // Must be stored before SetSize below, which takes its frame and layers from m_picture. The
    // base sprite is made on the first call and reused by later ones.
    m_picture.Reset(picture);
    if (!m_base) {
        m_base = NewPictureSprite();
        AddChild(m_base.Get(), 0);
    }
    m_base->SetVisible(false);
    const RECT frame = PatternRect(picture, 0);
    SetSize(RectWidth(frame), RectHeight(frame));
    PrepareOverlay(overlay, nullptr);
}

void AVGZoomButton::SetSizePair(const int32_t* widthHeight) {
    if (widthHeight) SetSize(widthHeight[0], widthHeight[1]);
}

void AVGZoomButton::SetSize(int32_t w, int32_t h) {
    // The sprite takes the size asked for before w and h are rounded to tiles; the rounded values
    // serve the pictures only.
    QLibSprite::SetSize(w, h);
    IQBg* picture = m_picture.Get();
    const RECT frame = PatternRect(picture, 0);
    const int32_t fw = RectWidth(frame), fh = RectHeight(frame);
    RECT zoom{};
    if (!picture || !FindLayerRect(picture, "%zoom", 0, &zoom) || (w == fw && h == fh)) {
        m_zoomed = false;
        return;
    }
    m_zoomed = true;
    const ZoomButtonOption modes = ParseZoomButtonOption(FindLayerOption(picture, "%zoom", 0));
    RECT tile{};
    if (FindLayerRect(picture, "%tile", 0, &tile) && RectWidth(tile) > 0 && RectHeight(tile) > 0) {
        w = RoundUpToTile(w, RectWidth(tile));
        h = RoundUpToTile(h, RectHeight(tile));
    }
    // Borders cut to the frame: a "%zoom" rectangle reaching outside it keeps no more.
    const int32_t left = std::clamp<int32_t>(zoom.left, 0, fw), top = std::clamp<int32_t>(zoom.top, 0, fh);
    // Each far border is limited to what the near one leaves, so the two never exceed the frame.
    // With a 40 wide frame, a zoom from 10 to 30 gives borders 10 and 10; a zoom.left of 50 gives
    // left 40 and right 0.
    const int32_t right = std::clamp<int32_t>(fw - zoom.right, 0, fw - left);
    const int32_t bottom = std::clamp<int32_t>(fh - zoom.bottom, 0, fh - top);
    const int32_t frames = std::min(PatternCount(picture), 6);
    for (int32_t i = 0; i < frames; ++i) {
        // Pattern frames lie side by side, so frame i is the first one moved right by i widths.
        const RECT source{frame.left + i * fw, frame.top, frame.right + i * fw, frame.bottom};
        m_frames[i] = w > 0 && h > 0 ? CreatePartsPicture(picture, &source, w, h, left, top, right, bottom, modes.edges,
                                                          modes.middle)
                                     : ref_ptr<IQBg>();
    }
}

void AVGZoomButton::ShowFrame(QLibSpriteBg* sprite, int32_t frame) {
    if (!m_zoomed) {
        sprite->SetBg(m_picture.Get());
        // Going back to frame 0 gives the shift below a fixed start; shifting an already moved
        // rectangle would drift further at each update. Frame 2 at width 40 moves it by 80.
        sprite->SetFrame(0);
        RECT r{};
        sprite->GetSrcRect(&r);
        const int32_t w = r.right - r.left;
        r.left += w * frame;
        r.right += w * frame;
        sprite->SetSrcRect(&r);
        sprite->SetVisible(true);
        return;
    }
    // A look beyond the six slots, or one whose picture was not built, hides the sprite. OnUpdate
    // has already filtered out negative frames.
    IQBg* picture = frame < 6 ? m_frames[frame].Get() : nullptr;
    if (!picture) {
        sprite->SetVisible(false);
        return;
    }
    sprite->SetBg(picture);
    sprite->SetVisible(true);
}

void AVGZoomButton::OnUpdate() {
    m_look = GetStatePart(PtStateIndex(GetStatus()));
    if (m_base) {
        if (m_look.frame < 0 || !m_picture) {
            m_base->SetVisible(false);
        } else {
            ShowFrame(m_base.Get(), m_look.frame);
            m_base->SetAlpha(m_look.alpha);
        }
    }
    if (m_overlay) {
        if (m_look.overlayFrame < 0 || !m_picture)
            m_overlay->SetVisible(false);
        else
            ShowFrame(m_overlay.Get(), m_look.overlayFrame);
    }
}

// The picture is drawn only while m_zoomed is set, and a later SetSize that rebuilds the frames
// can replace it. A null picture hides that look.
bool AVGZoomButton::SetStateImage(int32_t index, IQBg* picture) {
    if (index < 0 || index > 5) return false;
    m_frames[index].Reset(picture);
    return true;
}

// ---- AVGBgButton

AVGBgButton::AVGBgButton(IQBg* const pictures[6], uint32_t type, bool actOnRelease) : QLibUIButton(type, actOnRelease) {
    IQBg* p[6];
    for (int32_t i = 0; i < 6; ++i) p[i] = pictures ? pictures[i] : nullptr;
    // The order matters, as later lines use looks filled by earlier ones. With only off and off
    // focus given, on takes off focus, and on focus and on disable then take it from on.
    if (!p[PtState::OffFocus]) p[PtState::OffFocus] = p[PtState::Off];
    if (!p[PtState::On]) p[PtState::On] = p[PtState::OffFocus];
    if (!p[PtState::OnFocus]) p[PtState::OnFocus] = p[PtState::On];
    if (!p[PtState::OffDisable]) p[PtState::OffDisable] = p[PtState::Off];
    if (!p[PtState::OnDisable]) p[PtState::OnDisable] = p[PtState::On];
    for (int32_t i = 0; i < 6; ++i) {
        if (!p[i]) continue;
        // States that share a picture still get a sprite each, so dimming a disabled look leaves
        // the others at full strength.
        m_sprites[i] = NewPictureSprite();
        m_sprites[i]->SetBg(p[i]);
        m_sprites[i]->SetVisible(false);
        AddChild(m_sprites[i].Get(), 0);
    }
    const SIZE size = PictureSize(p[PtState::Off]);
    SetSize(size.cx, size.cy);
    // A disabled look borrowed from the normal one is drawn at about half alpha to tell them
    // apart; a picture of its own is not dimmed.
    if (m_sprites[PtState::OffDisable] && p[PtState::OffDisable] == p[PtState::Off])
        m_sprites[PtState::OffDisable]->SetAlpha(127);
    if (m_sprites[PtState::OnDisable] && p[PtState::OnDisable] == p[PtState::On])
        m_sprites[PtState::OnDisable]->SetAlpha(127);
}

AVGBgButton::~AVGBgButton() = default;

void AVGBgButton::ShowState(int32_t index) {
    if (index < 0 || index > 5) return;
    for (int32_t i = 0; i < 6; ++i)
        if (m_sprites[i]) m_sprites[i]->SetVisible(i == index);
}
