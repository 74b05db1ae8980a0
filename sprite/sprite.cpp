/*
 * Keeps a sprite's placement and look in three records and works out once per update what is on
 * screen. Setters write m_local; UpdateDrawState moves m_current to m_previous, rebuilds m_current
 * from m_local and the parent's current state, and tells whether the picture changed. A parent
 * must therefore be updated before its children, since positions, alpha, matrices and clips
 * accumulate down the tree. HitTest, ScreenToLocal and ReleaseDrawArea read m_current, so they
 * follow the last update and not a setter called since.
 */
#include "sprite/sprite.h"

#include <cmath>
#include <cstring>

namespace {

// Coordinates beyond this are off any screen; a state holding one is not shown, so
// that no such value is truncated to an integer.
constexpr float kCoordinateLimit = 1073741824.0f;  // 2^30

// Converting NaN, an infinity or a float outside the int range to an integer is undefined in C++,
// so this test goes before each TruncToInt here.
bool Showable(float v) { return std::isfinite(v) && std::fabs(v) < kCoordinateLimit; }

// xyz must point at three consecutive floats; UpdateDrawState passes &x of a draw state and so
// relies on x, y, z lying side by side there.
void Translation(float* m, const float* xyz) { SetTranslationMatrix(m, xyz[0], xyz[1], xyz[2]); }

SpriteDrawState FreshState() { return SpriteDrawState{}; }

}  // namespace

bool IsSameDrawState(const SpriteDrawState* a, const SpriteDrawState* b) {
    // Two invisible states count as equal even with forceRedraw set, because neither puts anything
    // on the screen.
    if (!a->visible && !b->visible) return true;
    if (a->forceRedraw) return false;
    if (a->target != b->target || a->visible != b->visible) return false;
    if (a->x != b->x || a->y != b->y || a->originX != b->originX || a->originY != b->originY) return false;
    if (a->alpha != b->alpha || a->width != b->width || a->height != b->height) return false;
    if (a->clip != b->clip) return false;
    if (a->clip && (a->clipRect.left != b->clipRect.left || a->clipRect.top != b->clipRect.top ||
                    a->clipRect.right != b->clipRect.right || a->clipRect.bottom != b->clipRect.bottom))
        return false;
    if (a->transform != b->transform) return false;
    // A bytewise comparison: 0.0 against -0.0 counts as a change and costs just a redraw, while
    // equal NaN bits do not report a change forever.
    if (a->transform && std::memcmp(a->matrix, b->matrix, sizeof a->matrix) != 0) return false;
    return true;
}

QLibSprite::QLibSprite() {
    m_current.valid = 1;
    m_previous.valid = 1;
    // The flag is what GetParentSprite tests on a parent job before it casts.
    SetFlags(JobFlags::Sprite);
}

QLibSprite::~QLibSprite() = default;

void QLibSprite::SetVisible(uint8_t visible) { m_local.visible = visible; }
uint8_t QLibSprite::IsVisible() { return m_local.visible; }

void QLibSprite::SetPosition(const float* xyz) {
    m_local.x = xyz[0];
    m_local.y = xyz[1];
    m_local.z = xyz[2];
}

void QLibSprite::SetPosition(int32_t x, int32_t y, int32_t z) {
    m_local.x = float(x);
    m_local.y = float(y);
    m_local.z = float(z);
}

// Points into the local state, so a write through it acts like SetPosition and shows after the
// next UpdateDrawState.
float* QLibSprite::GetPosition() { return &m_local.x; }

void QLibSprite::GetPosition(int32_t* x, int32_t* y, int32_t* z) {
    GetPosition(x, y);
    if (z) *z = Showable(m_local.z) ? TruncToInt(m_local.z) : 0;
}

// Either pointer may be null. The fraction is dropped toward zero (-2.7 gives -2), and a
// coordinate that is not showable reads as 0.
void QLibSprite::GetPosition(int32_t* x, int32_t* y) {
    if (x) *x = Showable(m_local.x) ? TruncToInt(m_local.x) : 0;
    if (y) *y = Showable(m_local.y) ? TruncToInt(m_local.y) : 0;
}

void QLibSprite::SetOrigin(const float* xyz) {
    m_local.originX = xyz[0];
    m_local.originY = xyz[1];
    m_local.originZ = xyz[2];
}

void QLibSprite::SetOrigin(int32_t x, int32_t y) {
    m_local.originX = float(x);
    m_local.originY = float(y);
    m_local.originZ = 0.0f;
}

float* QLibSprite::GetOrigin() { return &m_local.originX; }

void QLibSprite::GetOrigin(int32_t* x, int32_t* y) {
    if (x) *x = Showable(m_local.originX) ? TruncToInt(m_local.originX) : 0;
    if (y) *y = Showable(m_local.originY) ? TruncToInt(m_local.originY) : 0;
}

void QLibSprite::SetSize(int32_t width, int32_t height) {
    m_local.width = width;
    m_local.height = height;
}

// Goes through the virtual SetSize, so a derived class that overrides just that one also sees
// sizes given as a pair.
void QLibSprite::SetSizePair(const int32_t* wh) { SetSize(wh[0], wh[1]); }

void QLibSprite::GetSize(int32_t* width, int32_t* height) {
    if (width) *width = m_local.width;
    if (height) *height = m_local.height;
}

// Writing through this pointer changes the local size without calling SetSize, so a derived
// override does not notice it.
int32_t* QLibSprite::GetSize() { return &m_local.width; }

void QLibSprite::SetAlpha(uint8_t alpha) { m_local.alpha = alpha; }
uint8_t QLibSprite::GetAlpha() { return m_local.alpha; }

void QLibSprite::SetTransform(const float* matrix) {
    if (matrix) {
        std::memcpy(m_local.matrix, matrix, sizeof m_local.matrix);
        m_local.transform = 1;
    } else {
        // Just the flag is cleared; the old matrix stays stored but is ignored, and GetTransform
        // returns null.
        m_local.transform = 0;
    }
}

float* QLibSprite::GetTransform() { return m_local.transform ? m_local.matrix : nullptr; }

void QLibSprite::SetClipRect(const RECT* rect) {
    if (rect) {
        m_local.clipRect = *rect;
        m_local.clip = 1;
    } else {
        m_local.clip = 0;
    }
}

RECT* QLibSprite::GetClipRect() { return m_local.clip ? &m_local.clipRect : nullptr; }

void QLibSprite::SetInheritMask(int32_t mask) { m_inheritMask = mask; }
int32_t QLibSprite::GetInheritMask() { return m_inheritMask; }

// One-shot: UpdateDrawState copies the flag into the current state and clears it here, so a single
// update is forced to report a change.
void QLibSprite::Invalidate(uint32_t) { m_local.forceRedraw = 1; }

HRESULT QLibSprite::SetPivot(const float* xyz) {
    m_local.pivotX = xyz[0];
    m_local.pivotY = xyz[1];
    m_local.pivotZ = xyz[2];
    // Mode bits win over the explicit pivot in GetPivotPoint, so they must be cleared for the new
    // values to take effect.
    m_local.pivotMode = 0;
    return QLIB_S_OK;
}

HRESULT QLibSprite::SetPivot(float x, float y, float z) {
    const float xyz[3] = {x, y, z};
    return SetPivot(xyz);
}

HRESULT QLibSprite::SetPivot(int32_t x, int32_t y, int32_t z) {
    m_local.pivotX = float(x);
    m_local.pivotY = float(y);
    m_local.pivotZ = float(z);
    m_local.pivotMode = 0;
    return QLIB_S_OK;
}

HRESULT QLibSprite::SetPivotMode(uint32_t mode) {
    m_local.pivotMode = mode;
    return QLIB_S_OK;
}

// Each axis is resolved on its own, and when several bits of an axis are set the first tested wins
// (Left, CenterX, Right; Top, CenterY, Bottom). Mode 0x22 on a 101 x 40 sprite gives 50.5, 20. The
// result lives in a member buffer that the next call overwrites.
float* QLibSprite::GetPivotPoint() {
    const SpriteDrawState& s = m_local;
    const uint32_t mode = s.pivotMode;
    if (mode & SpritePivot::Left)
        m_pivotPoint[0] = 0.0f;
    else if (mode & SpritePivot::CenterX)
        m_pivotPoint[0] = float(s.width) * 0.5f;
    else if (mode & SpritePivot::Right)
        m_pivotPoint[0] = float(s.width);
    else
        m_pivotPoint[0] = s.pivotX;
    if (mode & SpritePivot::Top)
        m_pivotPoint[1] = 0.0f;
    else if (mode & SpritePivot::CenterY)
        m_pivotPoint[1] = float(s.height) * 0.5f;
    else if (mode & SpritePivot::Bottom)
        m_pivotPoint[1] = float(s.height);
    else
        m_pivotPoint[1] = s.pivotY;
    m_pivotPoint[2] = s.pivotZ;
    return m_pivotPoint;
}

// Reports the stored explicit pivot; the mode bits are not applied here, unlike in GetPivotPoint.
HRESULT QLibSprite::GetPivot(int32_t* x, int32_t* y, int32_t* z) {
    if (x) *x = Showable(m_local.pivotX) ? TruncToInt(m_local.pivotX) : 0;
    if (y) *y = Showable(m_local.pivotY) ? TruncToInt(m_local.pivotY) : 0;
    if (z) *z = Showable(m_local.pivotZ) ? TruncToInt(m_local.pivotZ) : 0;
    return QLIB_S_OK;
}

HRESULT QLibSprite::GetPivot(int32_t* x, int32_t* y) { return GetPivot(x, y, nullptr); }

QLibSprite* QLibSprite::GetParentSprite() {
    QLibJob* parent = GetParent();
    if (!parent || !(parent->GetFlags() & JobFlags::Sprite)) return nullptr;
    return dynamic_cast<QLibSprite*>(parent);
}

SpriteDrawState* QLibSprite::GetDrawState() { return &m_current; }
SpriteDrawState* QLibSprite::GetPrevDrawState() { return &m_previous; }

bool QLibSprite::UpdateDrawState(const SpriteDrawState* P, IQDrawTarget* T) {
    // The old current state must be saved before it is overwritten, as the comparison at the end
    // needs both.
    m_previous = m_current;
    m_current = m_local;
    SpriteDrawState& cur = m_current;
    // Without a parent the mask is 0, so no branch below that depends on a mask bit touches P.
    const int32_t mask = P ? m_inheritMask : 0;
    // Cleared after the copy above: the current state still carries the request into the
    // comparison, and the next update starts without it.
    m_local.forceRedraw = 0;
    cur.target = T;
    if (mask & SpriteInherit::Visible) cur.visible = uint8_t(cur.visible && P->visible);
    if (m_local.visible) {
        // P->alpha already includes the parent's own ancestors. Local 200 under 128 gives (201 x
        // 128) >> 8 = 100.
        if (mask & SpriteInherit::Alpha) cur.alpha = MulAlpha(m_local.alpha, P->alpha);
        // Picks the cheapest way to combine with the parent. If neither side has a transform,
        // positions are simply added: x 10 under a parent at 100 becomes 110, which the sprite's
        // own children then build on. If either has one, everything goes into a matrix, and q
        // stands for the parent: its matrix, or a translation to its position.
        if (mask & (SpriteInherit::Position | SpriteInherit::Transform)) {
            float q[16];
            bool haveQ = false;
            if (P->transform) {
                std::memcpy(q, P->matrix, sizeof q);
                haveQ = true;
            } else if (!m_local.transform) {
                if (mask & SpriteInherit::Position) {
                    cur.x += P->x;
                    cur.y += P->y;
                }
            } else {
                const float pp[3] = {P->x, P->y, P->z};
                Translation(q, pp);
                haveQ = true;
            }
            if (haveQ) {
                float l[16];
                Translation(l, &m_local.x);
                // The order matters: the sprite's own transform comes first, then its local
                // position, then the parent. cur.matrix is both input and output of the second
                // product, so MulMatrix has to allow that.
                if (m_local.transform) {
                    MulMatrix(cur.matrix, m_local.matrix, l);
                    MulMatrix(cur.matrix, cur.matrix, q);
                } else {
                    MulMatrix(cur.matrix, l, q);
                }
                // Set even when the transform came from the parent alone, so that corners are
                // computed and children inherit the matrix. cur.x and cur.y keep the local
                // position in this case.
                cur.transform = 1;
            }
        } else if (cur.transform) {
            float l[16];
            Translation(l, &cur.x);
            MulMatrix(cur.matrix, m_local.matrix, l);
        }
    }
    // Zero means unset and takes the parent's flags, whatever the inherit mask says.
    if (P && cur.uiFlags == 0) cur.uiFlags = P->uiFlags;
    bool showable = Showable(cur.x) && Showable(cur.y);
    if (cur.transform) {
        const float ox = cur.originX, oy = cur.originY, oz = cur.originZ;
        const float w = float(cur.width), h = float(cur.height);
        // Corner order is top left, top right, bottom left, bottom right, relative to the origin
        // point; HitTest's edge table depends on it.
        const float pts[4][3] = {{-ox, -oy, -oz}, {w - ox, -oy, -oz}, {-ox, h - oy, -oz}, {w - ox, h - oy, -oz}};
        for (int i = 0; i < 4; ++i) {
            TransformPoint(cur.corners[i], cur.matrix, pts[i]);
            if (!Showable(cur.corners[i][0]) || !Showable(cur.corners[i][1])) showable = false;
        }
    } else if (!Showable(cur.x - cur.originX) || !Showable(cur.y - cur.originY)) {
        showable = false;
    }
    if (m_local.visible) {
        int32_t dx = 0, dy = 0;
        // The local clip is in the parent's coordinates and needs the parent's screen place. For a
        // transformed parent that is its first corner, because its x and y may still be local. An
        // unshowable place leaves the shift at 0.
        if (P) {
            const float px = P->transform ? P->corners[0][0] : P->x;
            const float py = P->transform ? P->corners[0][1] : P->y;
            if (Showable(px) && Showable(py)) dx = TruncToInt(px), dy = TruncToInt(py);
        }
        if ((mask & SpriteInherit::Clip) && P->clip) {
            if (m_local.clip) {
                RECT moved{m_local.clipRect.left + dx, m_local.clipRect.top + dy, m_local.clipRect.right + dx,
                           m_local.clipRect.bottom + dy};
                // Example: a local clip of 0 to 50 under a parent at x 100 moves to 100 to 150,
                // and a parent clip of 0 to 120 cuts it to 100 to 120.
                IntersectRects(&cur.clipRect, &moved, &P->clipRect);
            } else {
                cur.clipRect = P->clipRect;
            }
            cur.clip = 1;
        } else if (m_local.clip) {
            cur.clipRect = RECT{m_local.clipRect.left + dx, m_local.clipRect.top + dy, m_local.clipRect.right + dx,
                                m_local.clipRect.bottom + dy};
        }
    }
    // A state that cannot be placed on the screen is not shown.
    if (!showable) cur.visible = 0;
    cur.valid = 1;
    // Must come last, since the visibility just settled takes part in the comparison.
    return !IsSameDrawState(&m_current, &m_previous);
}

bool QLibSprite::HitTest(const POINT* p) {
    const SpriteDrawState& s = m_current;
    if (!p) return false;
    if (s.clip &&
        !(s.clipRect.left <= p->x && p->x < s.clipRect.right && s.clipRect.top <= p->y && p->y < s.clipRect.bottom))
        return false;
    if (s.transform) {
        const float px = float(p->x), py = float(p->y);
        // Walks the corners around the outline (0, 1, 3, 2), not in storage order, which would
        // cross the quad diagonally.
        static constexpr int kEdges[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
        // Inside when no edge has the point on its other side, for either winding (a
        // mirrored quad turns the other way); points on an edge count as inside.
        int negative = 0, positive = 0;
        for (const auto& e : kEdges) {
            const float* a = s.corners[e[0]];
            const float* b = s.corners[e[1]];
            // A NaN cross product would raise neither counter and pass as inside. Each corner
            // starts one edge, so testing a covers all four.
            if (!std::isfinite(a[0]) || !std::isfinite(a[1])) return false;
            // For a 10 x 10 square at 0, 0 the point 5, 5 gives 50 on every edge and is inside;
            // 15, 5 gives 50 on the top edge but -50 on the right one and is outside.
            const float cross = (a[0] - px) * (b[1] - py) - (a[1] - py) * (b[0] - px);
            if (cross < 0.0f)
                ++negative;
            else if (cross > 0.0f)
                ++positive;
        }
        return negative == 0 || positive == 0;
    }
    const float fl = s.x - s.originX, ft = s.y - s.originY;
    if (!Showable(fl) || !Showable(ft)) return false;
    // 64 bits keep left + width from overflowing. The right and bottom ends are exclusive: left 10
    // with width 5 covers 10 to 14, and a width of 0 is not hit at all.
    const int64_t left = TruncToInt(fl), top = TruncToInt(ft);
    return left <= p->x && p->x < left + s.width && top <= p->y && p->y < top + s.height;
}

// Undoes the placement of the last update: with x = 100 and no transform, screen x 130 gives 30.
// Subtract a negative origin offset, that is add originX, to measure from the left edge.
float* QLibSprite::ScreenToLocal(float* out, const float* s) {
    if (m_current.transform) {
        float inv[16];
        InvertMatrixLU(inv, m_current.matrix);
        TransformPoint(out, inv, s);
    } else {
        out[0] = s[0] - m_current.x;
        out[1] = s[1] - m_current.y;
        out[2] = s[2] - m_current.z;
    }
    return out;
}

void QLibSprite::ReleaseDrawArea(bool reset) {
    // An invisible sprite or one outside a tree has no area to give back; its states are then left
    // alone even with reset.
    if (!m_current.visible || !GetRoot()) return;
    if (m_current.target)
        if (IQMultiRects* dirty = m_current.target->GetMultiRects()) dirty->AddSprite(&m_current);
    // Comes after the area is reported, because the reset wipes the target and geometry that
    // AddSprite is given.
    if (reset) {
        m_previous = FreshState();
        m_current = FreshState();
    }
}
