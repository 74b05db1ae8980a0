/*
 * Fills one rectangle or quadrilateral with a flat colour. The setters write just the pending
 * colour and mode; UpdateDrawState copies them into the draw pair and reports whether the box must
 * be redrawn, and Draw reads that pair alone.
 */
#include "sprite/box_sprite.h"

#include <cstring>

QLibSpriteBox::QLibSpriteBox() { SetFlags(JobFlags::Sprite | JobFlags::Draws); }

HRESULT QLibSpriteBox::SetColor(uint32_t rgba) {
    std::memcpy(m_color, &rgba, sizeof m_color);
    return QLIB_S_OK;
}

HRESULT QLibSpriteBox::SetColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    m_color[0] = red;
    m_color[1] = green;
    m_color[2] = blue;
    m_color[3] = alpha;
    return QLIB_S_OK;
}

// Reads the pending colour, which may be newer than the one Draw is using.
HRESULT QLibSpriteBox::GetColor(uint32_t* rgba) {
    if (rgba) std::memcpy(rgba, m_color, sizeof m_color);
    return QLIB_S_OK;
}

HRESULT QLibSpriteBox::SetBlendMode(int32_t mode) {
    m_blendMode = mode;
    return QLIB_S_OK;
}

bool QLibSpriteBox::UpdateDrawState(const SpriteDrawState* parentState, IQDrawTarget* target) {
    const int32_t oldMode = m_drawMode;
    uint8_t oldColor[4];
    std::memcpy(oldColor, m_drawColor, sizeof oldColor);
    m_drawMode = m_blendMode;
    std::memcpy(m_drawColor, m_color, sizeof m_drawColor);
    // The base update runs unconditionally and before the comparisons, so a changed colour cannot
    // short-circuit it away.
    const bool changed = QLibSprite::UpdateDrawState(parentState, target);
    return changed || oldMode != m_drawMode || std::memcmp(oldColor, m_drawColor, sizeof oldColor) != 0;
}

void QLibSpriteBox::Draw(IQBg* target, const SpriteDrawState* state, const RECT* dirtyRect) {
    if (!target || !state || !dirtyRect) return;
    RECT clip = *dirtyRect;
    if (state->clip && !IntersectRects(&clip, &state->clipRect, dirtyRect)) return;
    const uint32_t colour = uint32_t(m_drawColor[0]) << 16 | uint32_t(m_drawColor[1]) << 8 | m_drawColor[2];
    const uint8_t opacity = MulAlpha(state->alpha, m_drawColor[3]);
    if (!state->transform) {
        RECT r;
        r.left = TruncToInt(state->x - state->originX);
        r.top = TruncToInt(state->y - state->originY);
        // Only the corner is truncated and the size is added after it, so the box keeps its width
        // at fractional positions: x 10.6 with width 20 gives 10 to 30.
        r.right = r.left + state->width;
        r.bottom = r.top + state->height;
        target->FillRect(colour, opacity, &r, &clip, m_drawMode);
        return;
    }
    const float(*c)[3] = state->corners;  // top-left, top-right, bottom-left, bottom-right
    // A moved or enlarged box passes this test and stays a rectangle; a rotated, skewed or
    // mirrored one fails it and is filled as a quadrilateral.
    const bool upright = c[0][0] == c[2][0] && c[0][1] == c[1][1] && c[1][0] == c[3][0] && c[2][1] == c[3][1] &&
                         c[1][0] >= c[0][0] && c[2][1] >= c[0][1];
    if (upright) {
        RECT r{TruncToInt(c[0][0]), TruncToInt(c[0][1]), TruncToInt(c[3][0]), TruncToInt(c[3][1])};
        target->FillRect(colour, opacity, &r, &clip, m_drawMode);
        return;
    }
    POINT points[4];
    for (int i = 0; i < 4; ++i) points[i] = POINT{TruncToInt(c[i][0]), TruncToInt(c[i][1])};
    target->FillQuad(points, colour, opacity, &clip, m_drawMode);
}
