/*
 * Shows one frame of a picture that holds several looks side by side, chosen by the sprite's state
 * names. PatternLayout::Build runs once in each constructor and turns the picture's information
 * into a completed frame table and a list of rectangles; the child sprite is made after it,
 * because it starts on the first rectangle. Each Update then goes from state names to table entry
 * to rectangle to the child. The stretching variant can give the child a redrawn picture instead.
 * ShrinkBgArea stands apart and shares nothing with the sprites.
 */
#include "sprite/pattern_sprite.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/string_util.h"
#include "image/bg_info.h"
#include "image/bg_resize.h"
#include "sprite/sprite_factories.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"

namespace {

// Clamps instead of wrapping: a left edge and a shift that each fit 32 bits can have a sum that
// does not.
int32_t Fit(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

RECT Offset(const RECT& r, int64_t dx) { return RECT{Fit(r.left + dx), r.top, Fit(r.right + dx), r.bottom}; }

// r cut to the picture; {0, 0, 0, 0} when nothing of it is inside.
RECT CutToPicture(const RECT& r, const RECT& picture) {
    RECT out;
    IntersectRects(&out, &r, &picture);
    return out;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return outer.left <= inner.left && inner.right <= outer.right && outer.top <= inner.top &&
           inner.bottom <= outer.bottom;
}

// A new picture sprite for the frames.
ref_ptr<QLibSpriteBg> MakeChild(QLibSprite* parent, IQBg* picture, const RECT* rect) {
    ref_ptr<QLibSpriteBg> child = CreateSpriteBg();
    if (!child) child = MakeRef<QLibSpriteBg>();  // no interface manager: made directly
    if (!child) return child;
    child->SetBgRect(picture, rect);
    // The parent takes over the child's size, which SetPattern then redraws at until the sprite is
    // resized.
    parent->SetSizePair(child->GetSize());
    parent->AddChild(child.Get(), 0);
    return child;
}

}  // namespace

// ---- layout

void PatternLayout::Build(IQBg* picture, int32_t partsIndex, const int32_t* frameTable) {
    // Without a table all six entries stay -1, FrameRect then gives null and the child keeps the
    // rectangle it was made with.
    for (int i = 0; i < PatternFrame::Count; ++i) frames[i] = frameTable ? frameTable[i] : -1;
    using namespace PatternFrame;
    if (frames[OffFocus] == -1) frames[OffFocus] = frames[Off];
    if (frames[Disabled] == -1) frames[Disabled] = frames[Off];
    // On has to be completed before the two entries below copy it. A table of 0, 1 and four times
    // -1 ends as off with focus 0, disabled 0, disabled while on 1 and on with focus 1.
    if (frames[On] == -1) frames[On] = frames[Off];
    if (frames[DisabledOn] == -1) frames[DisabledOn] = frames[On];
    if (frames[OnFocus] == -1) frames[OnFocus] = frames[On];

    rects.clear();
    parts = RECT{};
    if (!picture) return;
    // Without pixels the bounds are empty, so every rectangle below is cut to nothing.
    const RECT whole = picture->GetPixels() ? *picture->GetRect() : RECT{};
    IQCDBNode* tree = picture->GetInfoNode();
    const int32_t stripWidth = ReadCDBLong(tree, "PgxInfo/width");
    const int32_t stripHeight = ReadCDBLong(tree, "PgxInfo/height");
    const int32_t stripCount = ReadCDBLong(tree, "PgxInfo/num");
    RECT layer;
    if (QLibSucceeded(GetBgLayerRect(picture, "%parts", partsIndex, &layer)))
        parts = layer;
    else if (stripCount >= 1)
        parts = RECT{0, 0, stripWidth, stripHeight};
    else
        parts = whole;
    parts = CutToPicture(parts, whole);

    // One rectangle per strip frame; a count beyond what the picture can hold is cut
    // to the frames that start inside it.
    int64_t count = std::max(stripCount, 1);
    // Rounds up, so a last frame only partly inside still counts: 100 pixels with strips of 32
    // give (100 + 31) / 32 = 4, the fourth starting at 96. A width of 0 or less gives no step,
    // hence one frame.
    if (stripWidth > 0)
        count = std::min<int64_t>(count, std::max<int64_t>(1, (int64_t(whole.right) + stripWidth - 1) / stripWidth));
    else
        count = 1;
    rects.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) rects.push_back(CutToPicture(Offset(parts, int64_t(stripWidth) * i), whole));
}

int32_t PatternLayout::Choose(QLibSpriteParts* names) const {
    using namespace PatternFrame;
    // Disabled wins over on, and on over off; focus has no effect while disabled. The result is
    // the table's value, not the index into it, so it can be -1 for a named state too.
    if (names->HasPart("disable")) return frames[names->HasPart("on") ? DisabledOn : Disabled];
    if (names->HasPart("on")) return frames[names->HasPart("focus") ? OnFocus : On];
    if (names->HasPart("off")) return frames[names->HasPart("focus") ? OffFocus : Off];
    return -1;
}

const RECT* PatternLayout::FrameRect(int32_t entry) const {
    // Entry 7 with four rectangles gives rects[3]. The pointer goes into the vector and is good
    // only until the next Build.
    if (entry < 0 || rects.empty()) return nullptr;
    return &rects[std::min(size_t(entry), rects.size() - 1)];
}

// ---- QLibSpritePattern

QLibSpritePattern::QLibSpritePattern(IQBg* picture, int32_t partsIndex, const int32_t* frames) {
    m_picture.Reset(picture);
    m_layout.Build(picture, partsIndex, frames);
    m_child = MakeChild(this, picture, m_layout.rects.empty() ? nullptr : &m_layout.rects[0]);
}

QLibSpritePattern::~QLibSpritePattern() = default;

void QLibSpritePattern::Update() {
    QLibSpriteParts::Update();
    const RECT* rect = m_layout.FrameRect(m_layout.Choose(this));
    if (rect && m_child) m_child->SetSrcRect(rect);
}

// ---- QLibSpritePatternEx

QLibSpritePatternEx::QLibSpritePatternEx(IQBg* picture, int32_t partsIndex, const int32_t* frames, bool fixedSize)
    : m_fixedSize(fixedSize) {
    m_picture.Reset(picture);
    m_layout.Build(picture, partsIndex, frames);
    if (!fixedSize && picture) {
        // The first "%zoom" layer inside the parts rectangle marks the stretchable middle.
        const int32_t layers = GetBgLayerCount(picture, "%zoom");
        for (int32_t i = 0; i < layers; ++i) {
            RECT zoom;
            // A layer that cannot be read or reaches outside the parts is passed over. When none
            // fits, the borders stay 0 and both stretch flags true.
            if (QLibFailed(GetBgLayerRect(picture, "%zoom", i, &zoom)) || !Inside(zoom, m_layout.parts)) continue;
            // The doubled percent sign becomes a single one: layer 0 reads
            // LayerInfo/%zoom/0/option.
            const std::string key = QLibFormatString("LayerInfo/%%zoom/%d/option", i);
            const char* option = FindCDBText(picture->GetInfoNode(), key.c_str());
            const ZoomOption modes = ParseZoomOption(option ? option : "");
            m_stretchEdges = modes.edgesStretched;
            m_stretchCentre = modes.centreStretched;
            const RECT& p = m_layout.parts;
            // Distances from the parts' edges, not coordinates, so they serve every frame: parts
            // {0, 0, 32, 32} with zoom {8, 6, 24, 26} give 8, 6, 8, 6. The Inside test rules out
            // negative ones.
            m_borders[0] = zoom.left - p.left;
            m_borders[1] = zoom.top - p.top;
            m_borders[2] = p.right - zoom.right;
            m_borders[3] = p.bottom - zoom.bottom;
            break;
        }
    }
    m_child = MakeChild(this, picture, m_layout.rects.empty() ? nullptr : &m_layout.rects[0]);
}

QLibSpritePatternEx::~QLibSpritePatternEx() = default;

void QLibSpritePatternEx::Update() {
    QLibSpriteParts::Update();
    SetPattern(m_layout.Choose(this));
}

void QLibSpritePatternEx::SetPattern(int32_t frame) {
    const RECT* rect = m_layout.FrameRect(frame);
    if (!rect || !m_child) return;
    if (m_fixedSize) {
        m_child->SetSrcRect(rect);
        m_current = frame;
        return;
    }
    int32_t w = 0, h = 0;
    GetSize(&w, &h);
    // The test of m_framePicture covers the first call and also a redraw that failed: that leaves
    // it empty, so the next call tries again.
    if (frame == m_current && m_framePicture) {
        const SIZE* size = m_framePicture->GetSizePtr();
        if (size->cx == w && size->cy == h) return;
    }
    m_framePicture = CreatePartsPicture(m_picture.Get(), rect, w, h, m_borders[0], m_borders[1], m_borders[2],
                                        m_borders[3], m_stretchEdges, m_stretchCentre);
    m_child->SetBg(m_framePicture.Get());
    m_current = frame;
}

// ---- pictures

ref_ptr<IQBg> CreatePartsPicture(IQBg* source, const RECT* sourceRect, int32_t width, int32_t height,
                                 int32_t borderLeft, int32_t borderTop, int32_t borderRight, int32_t borderBottom,
                                 bool stretchEdges, bool stretchCentre) {
    ref_ptr<IQBg> result;
    IQBg* built = nullptr;
    if (QLibFailed(StretchBorderedBg(source, sourceRect, width, height, borderLeft, borderTop, borderRight,
                                     borderBottom, stretchEdges, stretchCentre, &built)) ||
        !built)
        return result;
    result.Reset(built);
    built->Release();  // the builder's reference; result holds its own
    return result;
}

void ShrinkBgArea(IQBg* source, IQBg* destination) {
    if (!source || !destination || !source->GetPixels() || !destination->GetPixels()) return;
    const SIZE src = *source->GetSizePtr(), dst = *destination->GetSizePtr();
    if (dst.cx <= 0 || dst.cy <= 0) return;
    // One ratio, taken from the widths, serves both directions; the heights have no say in it.
    const double r = double(src.cx) / double(dst.cx);
    if (!(r > 1.0)) return;
    // The pitch is in bytes, while rows are stepped in 32-bit pixels.
    const int32_t srcPitch = source->GetPitch() / 4, dstPitch = destination->GetPitch() / 4;
    const uint32_t* in = source->GetPixels();
    uint32_t* out = destination->GetPixels();
    // The source pixels [floor(a), ceil(b)) of a block [a, b), cut to n, with the part
    // of each that the block covers.
    auto span = [](double a, double b, int32_t n, int32_t* first, int32_t* last) {
        *first = std::max(0, int32_t(std::floor(a)));
        *last = std::min(n, int32_t(std::ceil(b)));
    };
    // With 5 source pixels for 2, r is 2.5: block 0 takes pixels 0 and 1 whole and half of pixel
    // 2, block 1 the other half and all of 3 and 4.
    auto cover = [](int32_t i, double a, double b) { return std::min(double(i + 1), b) - std::max(double(i), a); };
    for (int32_t y = 0; y < dst.cy; ++y) {
        const double y0 = y * r, y1 = y0 + r;
        int32_t top, bottom;
        span(y0, y1, src.cy, &top, &bottom);
        for (int32_t x = 0; x < dst.cx; ++x) {
            const double x0 = x * r, x1 = x0 + r;
            int32_t left, right;
            span(x0, x1, src.cx, &left, &right);
            double sb = 0, sg = 0, sr = 0, area = 0;
            for (int32_t sy = top; sy < bottom; ++sy) {
                const double wy = cover(sy, y0, y1);
                const uint32_t* row = in + size_t(sy) * srcPitch;
                for (int32_t sx = left; sx < right; ++sx) {
                    const double w = wy * cover(sx, x0, x1);
                    const uint32_t p = row[sx];
                    sb += w * (p & 255);
                    sg += w * ((p >> 8) & 255);
                    sr += w * ((p >> 16) & 255);
                    area += w;
                }
            }
            uint32_t pixel = 0;
            // Dividing by the area gathered, not by r * r, keeps the average right for blocks cut
            // at the picture's edge. A block wholly past the source has area 0 and gives pixel 0.
            // Fractions are dropped.
            if (area > 0) pixel = uint32_t(sr / area) << 16 | uint32_t(sg / area) << 8 | uint32_t(sb / area);
            out[size_t(y) * dstPitch + x] = pixel;
        }
    }
}
