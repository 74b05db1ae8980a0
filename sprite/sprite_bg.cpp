/*
 * Chooses a picture and a rectangle of it, and blits that rectangle as a sprite. The setters that
 * take a picture swap it in first, then choose a layer, a rectangle or a strip frame; all these
 * choices end in SetSrcRect, which clamps the rectangle and resizes the sprite. UpdateDrawState
 * copies picture, rectangle and blend mode into the m_drawn members, and those are what Draw uses,
 * together with the state it is given. The shape of the state's corners then decides between a
 * rectangular, a quad and a parallelogram blit.
 */
#include "sprite/sprite_bg.h"

#include "storage/cdb_access.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// Clamps r to the picture's rectangle; an empty or inverted result becomes the empty
// rectangle at the clamped top-left corner.
RECT ClampToPicture(const RECT& r, IQBg* bg) {
    int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    // std::clamp needs w and h not below 0. In a 100 x 80 picture (90, -5, 150, 40) becomes (90,
    // 0, 100, 40), and the inverted (50, 10, 20, 30) becomes (50, 10, 50, 30), which has no width.
    RECT out{std::clamp(r.left, 0, w), std::clamp(r.top, 0, h), std::clamp(r.right, 0, w), std::clamp(r.bottom, 0, h)};
    if (out.right < out.left) out.right = out.left;
    if (out.bottom < out.top) out.bottom = out.top;
    return out;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

int32_t Trunc(float v) { return TruncToInt(v); }

// The drawn area of a visible state can overlap clip (a bounding test, one pixel wide
// of margin for the truncation of the corners).
bool MayTouch(const SpriteDrawState& s, const RECT& clip) {
    float left, top, right, bottom;
    if (s.transform) {
        // A transform may turn or mirror the quad, so the bounds come from all four corners; no
        // corner can be taken for the leftmost or topmost.
        left = right = s.corners[0][0];
        top = bottom = s.corners[0][1];
        for (int i = 1; i < 4; ++i) {
            left = std::fmin(left, s.corners[i][0]);
            right = std::fmax(right, s.corners[i][0]);
            top = std::fmin(top, s.corners[i][1]);
            bottom = std::fmax(bottom, s.corners[i][1]);
        }
    } else {
        left = s.x - s.originX;
        top = s.y - s.originY;
        right = left + float(s.width);
        bottom = top + float(s.height);
    }
    // An area that ends at 10.5 still counts as touching a clip that starts at 11 (11 < 11.5), but
    // not one that starts at 12.
    return left - 1.0f < float(clip.right) && float(clip.left) < right + 1.0f && top - 1.0f < float(clip.bottom) &&
           float(clip.top) < bottom + 1.0f;
}

}  // namespace

QLibSpriteBg::QLibSpriteBg() { SetFlags(JobFlags::Sprite | JobFlags::Draws); }

QLibSpriteBg::~QLibSpriteBg() {
    m_info.Release();
    m_bg.Release();
    m_drawnBg.Release();
    m_image.Release();
}

// Returns false when the picture was cleared, which tells the callers to skip the selection.
// Clearing also drops the image source, while m_drawnBg keeps the old picture until the next
// UpdateDrawState. Setting the same picture again keeps the information already read.
bool QLibSpriteBg::SetPicture(IQBg* picture) {
    if (!picture) {
        m_bg.Release();
        m_image.Release();
        return false;
    }
    if (picture != m_bg.Get()) {
        m_bg.Reset(picture);
        m_info.Release();
        m_infoRead = false;
    }
    return true;
}

IQCDBNode* QLibSpriteBg::ReadInfo() {
    // m_infoRead is separate from m_info so that a picture without information is asked once, not
    // at every call.
    if (!m_infoRead && m_bg) {
        m_info.Reset(m_bg->GetInfoNode());
        m_infoRead = true;
    }
    return m_info.Get();
}

HRESULT QLibSpriteBg::SetBgLayer(IQBg* picture, const char* layerName, int32_t index) {
    // Clearing the picture counts as success here and in the two setters below; m_srcRect and the
    // sprite's size keep their old values.
    if (!SetPicture(picture)) return QLIB_S_OK;
    return SetLayer(layerName, index);
}

HRESULT QLibSpriteBg::SetBgRect(IQBg* picture, const RECT* rect) {
    if (!SetPicture(picture)) return QLIB_S_OK;
    return SetSrcRect(rect);
}

HRESULT QLibSpriteBg::SetBg(IQBg* picture) {
    if (!SetPicture(picture)) return QLIB_S_OK;
    return SetFrame(0);
}

HRESULT QLibSpriteBg::GetBg(IQBg** picture, RECT* rect) {
    if (!m_bg) return QLIB_E_FAIL;
    if (picture) {
        m_bg->AddRef();
        *picture = m_bg.Get();
    }
    if (rect) *rect = m_srcRect;
    return QLIB_S_OK;
}

HRESULT QLibSpriteBg::SetLayer(const char* layerName, int32_t index) {
    IQCDBNode* info = ReadInfo();
    if (info && layerName) {
        char key[512];
        std::snprintf(key, sizeof key, "LayerInfo/%s/%d", layerName, int(index));
        if (IQCDBNode* layer = info->FindNode(key)) {
            RECT r{};
            if (auto* rect = dynamic_cast<IQCDBDataLongArray*>(layer->GetData("rect"))) {
                const int32_t count = rect->GetCount();
                int32_t v[4] = {0, 0, 0, 0};
                // An array shorter than four leaves the remaining edges 0; a layer without the
                // array gives the empty rectangle.
                for (int32_t i = 0; i < 4 && i < count; ++i) v[i] = rect->Get(i);
                r = RECT{v[0], v[1], v[2], v[3]};
            }
            return SetSrcRect(&r);
        }
    }
    const RECT empty{};
    return SetSrcRect(&empty);
}

HRESULT QLibSpriteBg::SetSrcRect(const RECT* rect) {
    if (!m_bg) return QLIB_E_FAIL;
    // Rectangles may come from a picture's information: keep them inside the picture.
    m_srcRect = rect ? ClampToPicture(*rect, m_bg.Get()) : *m_bg->GetRect();
    // This replaces a size set earlier, so a caller that wants the picture stretched must set the
    // size after selecting the rectangle.
    SetSize(m_srcRect.right - m_srcRect.left, m_srcRect.bottom - m_srcRect.top);
    return QLIB_S_OK;
}

HRESULT QLibSpriteBg::SetFrame(int32_t frame) {
    if (IQCDBNode* info = ReadInfo()) {
        const int32_t width = m_frameWidth.ReadLong(info);
        const int32_t height = m_frameHeight.ReadLong(info);
        const int32_t num = m_frameCount.ReadLong(info);
        if (num > 1) {
            frame = std::clamp(frame, 0, num - 1);
            // With width 64, height 48 and num 4, frame 9 is clamped to 3 and gives (192, 0, 256,
            // 48). The products are formed in 64 bits and limited to the int32_t range, because
            // large values in the information would overflow before SetSrcRect could clamp them.
            const int64_t left = int64_t(width) * frame, right = int64_t(width) * (frame + 1);
            const auto limit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
            const RECT r{limit(left), 0, limit(right), height};
            return SetSrcRect(&r);
        }
    }
    return SetSrcRect(nullptr);
}

HRESULT QLibSpriteBg::GetSrcRect(RECT* rect) {
    if (!m_bg) return QLIB_E_FAIL;
    if (rect) *rect = m_srcRect;
    return QLIB_S_OK;
}

HRESULT QLibSpriteBg::SetImage(IQImage* image) {
    m_image.Reset(image);
    return QLIB_S_OK;
}

IQImage* QLibSpriteBg::GetImage() { return m_image.Get(); }

HRESULT QLibSpriteBg::SetBlendMode(uint32_t mode) {
    m_blendMode = mode;
    return QLIB_S_OK;
}

uint32_t QLibSpriteBg::GetBlendMode() { return m_blendMode; }

HRESULT QLibSpriteBg::SetHitFlag(uint8_t flag) {
    m_hitFlag = flag;
    return QLIB_S_OK;
}

uint8_t QLibSpriteBg::GetHitFlag() { return m_hitFlag; }

bool QLibSpriteBg::UpdateDrawState(const SpriteDrawState* parentState, IQDrawTarget* target) {
    // The old values must be saved before the latch below, since they are what the result is
    // compared with. The image source is updated after the latch, so a picture or rectangle it
    // sets on this sprite is latched at the next call.
    IQBg* const oldBg = m_drawnBg.Get();
    const RECT oldRect = m_drawnRect;
    const uint32_t oldMode = m_drawnMode;
    const bool pictureChanged = oldBg != m_bg.Get();
    if (pictureChanged) m_drawnBg = m_bg;  // (the old picture may go now; only its address is compared)
    m_drawnRect = m_srcRect;
    m_drawnMode = m_blendMode;
    if (m_image) m_image->Update();
    const bool changed = QLibSprite::UpdateDrawState(parentState, target);
    return changed || oldMode != m_drawnMode || pictureChanged || (m_drawnBg && !SameRect(oldRect, m_drawnRect));
}

void QLibSpriteBg::Draw(IQBg* target, const SpriteDrawState* S, const RECT* R) {
    // The latched picture stays referenced by the sprite through the call.
    IQBg* const picture = m_drawnBg.Get();
    if (!picture || !target || !S || !R) return;
    RECT clip = *R;
    // The state's own clip narrows the dirty rectangle; when the two do not meet there is nothing
    // to draw.
    if (S->clip && !IntersectRects(&clip, &S->clipRect, R)) return;
    // Most sprites miss most dirty rectangles: skip the blit when the drawn area
    // cannot touch the clip.
    if (!MayTouch(*S, clip)) return;
    const int32_t mode = int32_t(m_drawnMode);
    if (!S->transform) {
        const SIZE size{S->width, S->height};
        target->Blt(picture, Trunc(S->x - S->originX), Trunc(S->y - S->originY), S->alpha, &m_drawnRect, &size, &clip,
                    mode);
        return;
    }
    const float(*c)[3] = S->corners;
    // Corners run top left, top right, bottom left, bottom right. A quad that is still upright and
    // not mirrored needs only a rectangular blit.
    if (c[0][0] == c[2][0] && c[0][1] == c[1][1] && c[1][0] == c[3][0] && c[2][1] == c[3][1] && c[0][0] <= c[1][0] &&
        c[0][1] <= c[2][1]) {
        // The size is the difference of truncated edges, not a truncated width: edges at 10.6 and
        // 20.4 give 20 - 10 = 10 where the width 9.8 would give 9. A neighbour that starts at 20.4
        // then joins without a gap.
        const SIZE size{Trunc(c[3][0]) - Trunc(c[0][0]), Trunc(c[3][1]) - Trunc(c[0][1])};
        target->Blt(picture, Trunc(c[0][0]), Trunc(c[0][1]), S->alpha, &m_drawnRect, &size, &clip, mode);
    } else if (std::fabs((c[3][0] - c[2][0]) - (c[1][0] - c[0][0])) >= 1.0f) {
        const RECT& s = m_drawnRect;
        // Reached when the top and bottom edges differ by a pixel or more in x extent, such as 100
        // against 120 under perspective. Three corners cannot describe that shape, so all four are
        // passed.
        const POINT src[4] = {{s.left, s.top}, {s.right, s.top}, {s.left, s.bottom}, {s.right, s.bottom}};
        const POINT dst[4] = {{Trunc(c[0][0]), Trunc(c[0][1])},
                              {Trunc(c[1][0]), Trunc(c[1][1])},
                              {Trunc(c[2][0]), Trunc(c[2][1])},
                              {Trunc(c[3][0]), Trunc(c[3][1])}};
        target->BltQuad(picture, src, dst, S->alpha, &clip, false, mode);
    } else {
        // The fourth corner is left to the blit, as a parallelogram is fixed by three.
        const POINT dst[3] = {
            {Trunc(c[0][0]), Trunc(c[0][1])}, {Trunc(c[1][0]), Trunc(c[1][1])}, {Trunc(c[2][0]), Trunc(c[2][1])}};
        target->BltParallelogram(picture, &m_drawnRect, dst, S->alpha, &clip, mode);
    }
}
