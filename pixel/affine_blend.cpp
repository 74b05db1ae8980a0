#include "pixel/affine_blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pixel/stretch_pixel_ops.h"

int FixedIntPart(int a) { return a < 0 ? (a >> 16) - 1 : a >> 16; }

int FixedDiv(int a, int b) { return static_cast<int>(static_cast<int64_t>(a) * 65536 / static_cast<int64_t>(b)); }

int FixedMul(int a, int b) { return static_cast<int>(static_cast<int64_t>(a) * static_cast<int64_t>(b) / 65536); }

namespace {

// The dispatcher keeps positions in 64 bits, so that nothing wraps before the
// span loops have cut the span to the source; the kernels then receive 32-bit
// positions that stay inside the source along the whole span.
int64_t FixedDiv64(int64_t a, int64_t b) { return a * 65536 / b; }
int64_t FixedMul64(int64_t a, int64_t b) { return a * b / 65536; }
int64_t FixedIntPart64(int64_t a) { return a < 0 ? (a >> 16) - 1 : a >> 16; }
int64_t CeilFixed(int64_t a) { return -((-a) >> 16); }

constexpr int64_t kMaxFixed = kGeoMaxExtent << 16;

struct Span {
    const GeoKernels* k;
    int opacity;
    const uint8_t* srcBits;
    int32_t srcPitch;
    PixelRect bounds;  // nearest centres stay inside
    PixelRect clamp;   // bilinear taps stay inside
    int64_t du, dv;
};

bool Inside(const PixelRect& b, int64_t uu, int64_t vv) {
    const int64_t x = uu >> 16, y = vv >> 16;
    return b.left <= x && x < b.right && b.top <= y && y < b.bottom;
}

// Cuts the span's ends to the pixels whose rounded position lies inside the
// bounds. uu, vv carry the +32768 rounding offset; false when nothing is left.
bool CutSpan(const Span& s, uint32_t*& dst, int64_t& count, int64_t& uu, int64_t& vv) {
    while (count > 0 && !Inside(s.bounds, uu + (count - 1) * s.du, vv + (count - 1) * s.dv)) --count;
    if (count < 1) return false;
    while (!Inside(s.bounds, uu, vv)) {
        ++dst;
        uu += s.du;
        vv += s.dv;
        if (--count < 1) return false;
    }
    return true;
}

// The affine row kernel of the blit, with its opacity when it has one.
void AffineRow(const Span& s, uint32_t* dst, int n, int iu, int iv, int du, int dv) {
    if (s.k->withOpacity)
        s.k->affineOpacity(dst, n, s.srcBits, iu, iv, du, dv, s.srcPitch, s.opacity);
    else
        s.k->affine(dst, n, s.srcBits, iu, iv, du, dv, s.srcPitch);
}

void NearestSpan(const Span& s, uint32_t* dst, int64_t count, int64_t u, int64_t v) {
    int64_t uu = u + 32768, vv = v + 32768;
    if (!CutSpan(s, dst, count, uu, vv)) return;
    const int n = static_cast<int>(count);
    const int iu = static_cast<int>(uu), iv = static_cast<int>(vv);
    const int du = static_cast<int>(s.du), dv = static_cast<int>(s.dv);
    if (s.dv != 0) {
        AffineRow(s, dst, n, iu, iv, du, dv);
    } else {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(s.srcBits + (vv >> 16) * s.srcPitch);
        if (s.k->withOpacity)
            s.k->stretchOpacity(dst, n, row, iu, du, s.opacity);
        else
            s.k->stretch(dst, n, row, iu, du);
    }
}

uint32_t LoadPixel(const Span& s, int64_t x, int64_t y) {
    uint32_t p;
    std::memcpy(&p, s.srcBits + y * s.srcPitch + x * 4, 4);
    return p;
}

// Draws the pixel at (u, v) with its taps clamped when any tap leaves the clamp
// rectangle; false (nothing drawn) when all four taps lie inside.
bool DrawIfEdge(const Span& s, uint32_t* d, int64_t u, int64_t v) {
    const int64_t x = u >> 16, y = v >> 16;
    const int64_t x0 = std::clamp<int64_t>(x, s.clamp.left, s.clamp.right - 1);
    const int64_t x1 = std::clamp<int64_t>(x + 1, s.clamp.left, s.clamp.right - 1);
    const int64_t y0 = std::clamp<int64_t>(y, s.clamp.top, s.clamp.bottom - 1);
    const int64_t y1 = std::clamp<int64_t>(y + 1, s.clamp.top, s.clamp.bottom - 1);
    if (x0 == x && x1 == x + 1 && y0 == y && y1 == y + 1) return false;
    const uint32_t fx = static_cast<uint32_t>(u >> 8) & 255u, fy = static_cast<uint32_t>(v >> 8) & 255u;
    const uint32_t wx = fx + (fx >> 7), wy = fy + (fy >> 7);
    const uint32_t top = geo_px::Lerp4(LoadPixel(s, x0, y0), LoadPixel(s, x1, y0), wx);
    const uint32_t bottom = geo_px::Lerp4(LoadPixel(s, x0, y1), LoadPixel(s, x1, y1), wx);
    *d = GeoEdgePixel(s.k->edge, *d, geo_px::Lerp4(top, bottom, wy), static_cast<uint32_t>(s.opacity));
    return true;
}

void FilteredSpan(const Span& s, uint32_t* dst, int64_t count, int64_t u, int64_t v) {
    int64_t uu = u + 32768, vv = v + 32768;
    if (!CutSpan(s, dst, count, uu, vv)) return;
    u = uu - 32768;
    v = vv - 32768;
    while (count > 0 && DrawIfEdge(s, dst + count - 1, u + (count - 1) * s.du, v + (count - 1) * s.dv)) --count;
    while (count > 0 && DrawIfEdge(s, dst, u, v)) {
        ++dst;
        u += s.du;
        v += s.dv;
        --count;
    }
    if (count < 1) return;
    const int n = static_cast<int>(count);
    const int iu = static_cast<int>(u), iv = static_cast<int>(v);
    const int du = static_cast<int>(s.du), dv = static_cast<int>(s.dv);
    if (s.dv != 0) {
        AffineRow(s, dst, n, iu, iv, du, dv);
    } else {
        const uint32_t* row0 = reinterpret_cast<const uint32_t*>(s.srcBits + (v >> 16) * s.srcPitch);
        const uint32_t* row1 = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(row0) + s.srcPitch);
        const int fy = static_cast<int>((v >> 8) & 255);
        if (s.k->withOpacity)
            s.k->stretchFilteredOpacity(dst, n, row0, row1, fy, iu, du, s.opacity);
        else
            s.k->stretchFiltered(dst, n, row0, row1, fy, iu, du);
    }
}

struct Point64 {
    int64_t x, y;
};

// Converts one coordinate to 16.16 by truncation; false outside +-32767 pixels.
bool ToFixed(double c, int64_t* out) {
    if (!(c > -static_cast<double>(kGeoMaxExtent) && c < static_cast<double>(kGeoMaxExtent))) return false;
    *out = static_cast<int64_t>(static_cast<int32_t>(c * 65536.0));
    return true;
}

// Truncates a step toward zero; false when it does not fit in 32 bits.
bool ToStep(double d, int64_t* out) {
    if (!(d > -2147483648.0 && d < 2147483648.0)) return false;
    *out = static_cast<int64_t>(d);
    return true;
}

struct Clip64 {
    int64_t left, top, right, bottom;
};

// The parallelogram in 16.16: the vertex ring P0, P1, P3, P2 (edge i runs from
// V[i] to V[i+1]), the source position each vertex carries, and its bounding box.
struct Shape {
    Point64 V[4];
    Point64 E[4];
    int64_t minX, maxX, minY, maxY;
};

// Fills the vertex ring from the three given corners (the fourth completes the
// parallelogram); false when a corner lies outside the 16.16 range.
bool SetUpEdges(const double corners[6], const PixelRect& bounds, Shape* shape) {
    Point64 P[4];
    for (int i = 0; i < 3; ++i) {
        if (!ToFixed(corners[2 * i], &P[i].x) || !ToFixed(corners[2 * i + 1], &P[i].y)) return false;
    }
    P[3] = Point64{P[1].x + P[2].x - P[0].x, P[1].y + P[2].y - P[0].y};
    if (std::llabs(P[3].x) >= kMaxFixed || std::llabs(P[3].y) >= kMaxFixed) return false;
    // Source edges in 16.16, with pixel centres on integer points.
    const int64_t Ls = (static_cast<int64_t>(bounds.left) << 16) - 32768;
    const int64_t Rs = (static_cast<int64_t>(bounds.right) << 16) - 32768;
    const int64_t Ts = (static_cast<int64_t>(bounds.top) << 16) - 32768;
    const int64_t Bs = (static_cast<int64_t>(bounds.bottom) << 16) - 32768;
    const Point64 V[4] = {P[0], P[1], P[3], P[2]};
    const Point64 E[4] = {{Ls, Ts}, {Rs, Ts}, {Rs, Bs}, {Ls, Bs}};
    shape->minX = shape->maxX = V[0].x;
    shape->minY = shape->maxY = V[0].y;
    for (int i = 0; i < 4; ++i) {
        shape->V[i] = V[i];
        shape->E[i] = E[i];
        shape->minX = std::min(shape->minX, V[i].x);
        shape->maxX = std::max(shape->maxX, V[i].x);
        shape->minY = std::min(shape->minY, V[i].y);
        shape->maxY = std::max(shape->maxY, V[i].y);
    }
    return true;
}

// Steps of the source position per destination pixel along a row. hasArea is
// false for a flat parallelogram (no span; the step formulas would divide by
// zero). False when a step does not fit in 32 bits.
bool SourceSteps(const Shape& shape, const PixelRect& sr, bool* hasArea, int64_t* du, int64_t* dv) {
    const Point64& p0 = shape.V[0];
    const Point64& p1 = shape.V[1];
    const Point64& p2 = shape.V[3];
    const double exX = static_cast<double>(p1.x - p0.x) / 65536.0;
    const double exY = static_cast<double>(p1.y - p0.y) / 65536.0;
    const double eyX = static_cast<double>(p2.x - p0.x) / 65536.0;
    const double eyY = static_cast<double>(p2.y - p0.y) / 65536.0;
    const double W = static_cast<double>(sr.right - sr.left) * 65536.0;
    const double H = static_cast<double>(sr.bottom - sr.top) * 65536.0;
    *hasArea = static_cast<__int128>(p1.x - p0.x) * (p2.y - p0.y) != static_cast<__int128>(p1.y - p0.y) * (p2.x - p0.x);
    *du = 0;
    *dv = 0;
    if (!*hasArea) return true;
    double fu, fv;
    if (p1.y == p0.y) {
        fv = 0.0;
        fu = W / exX;
    } else if (p2.y == p0.y) {
        fu = 0.0;
        fv = H / eyX;
    } else {
        const double kk = exX / exY - eyX / eyY;
        fu = (W / exY) / kk;
        fv = (-H / eyY) / kk;
    }
    return ToStep(fu, du) && ToStep(fv, dv);
}

// One destination row's span: columns [start, end) cut to the clip, and the
// source position (u, v) of its first pixel.
struct RowSpan {
    int64_t start, end, u, v;
};

// The span of the row at y (16.16) between its two ends: on the first flat edge,
// else on the first two crossing edges. False when the row misses the shape or
// the cut span is empty.
bool SpanOfRow(const Shape& shape, int64_t y, int64_t du, int64_t dv, const Clip64& c, RowSpan* out) {
    if (!(shape.minY <= y && y < shape.maxY)) return false;
    const Point64* V = shape.V;
    const Point64* E = shape.E;
    int ends = 0;
    int endEdge[2] = {0, 0};
    int64_t endT[2] = {0, 0};
    for (int i = 0; i < 4; ++i) {
        const Point64& a = V[i];
        const Point64& b = V[(i + 1) & 3];
        if (a.y == y && b.y == y) {
            endEdge[0] = endEdge[1] = i;
            endT[0] = a.x < b.x ? 0 : 65535;
            endT[1] = 65535 - endT[0];
            ends = 2;
            break;
        }
    }
    for (int i = 0; i < 4 && ends < 2; ++i) {
        const Point64& a = V[i];
        const Point64& b = V[(i + 1) & 3];
        if (a.y <= y && y < b.y) {
            endEdge[ends] = i;
            endT[ends++] = FixedDiv64(y - a.y, b.y - a.y);
        } else if (b.y <= y && y < a.y) {
            endEdge[ends] = i;
            endT[ends++] = FixedDiv64(a.y - y, a.y - b.y);
        }
    }
    if (ends < 2) return false;
    int64_t ex[2], eu[2], ev[2];
    for (int e = 0; e < 2; ++e) {
        const int i = endEdge[e], jn = (i + 1) & 3;
        const int64_t t = endT[e];
        ex[e] = V[i].x + FixedMul64(V[jn].x - V[i].x, t);
        eu[e] = E[i].x + FixedMul64(E[jn].x - E[i].x, t);
        ev[e] = E[i].y + FixedMul64(E[jn].y - E[i].y, t);
    }
    const int a = ex[0] <= ex[1] ? 0 : 1, b = 1 - a;
    int64_t cStart = CeilFixed(ex[a]);
    const int64_t f = cStart * 65536 - ex[a];
    int64_t u = eu[a] + FixedMul64(du, f);
    int64_t v = ev[a] + FixedMul64(dv, f);
    if (cStart < c.left) {
        u += (c.left - cStart) * du;
        v += (c.left - cStart) * dv;
        cStart = c.left;
    }
    const int64_t cEnd = std::min(CeilFixed(ex[b]), c.right);
    if (cEnd - cStart < 1) return false;
    *out = RowSpan{cStart, cEnd, u, v};
    return true;
}

// The rows of the blit and what they changed.
struct RowsDrawn {
    bool any = false;
    int64_t firstRow = 0, lastRow = 0, minStart = 0, maxEnd = 0;

    void Add(int64_t r, const RowSpan& s) {
        if (!any) {
            any = true;
            firstRow = r;
            minStart = s.start;
            maxEnd = s.end;
        }
        lastRow = r;
        minStart = std::min(minStart, s.start);
        maxEnd = std::max(maxEnd, s.end);
    }
};

// Writes the fill colour into columns [fromCol, toCol) of rows; SetColorRow keeps
// the destination alpha.
struct OutsideFill {
    FillRowFn fill;
    uint32_t colour;

    void Cols(uint32_t* row, int64_t fromCol, int64_t toCol) const {
        if (toCol > fromCol) fill(row + fromCol, static_cast<int>(toCol - fromCol), colour);
    }
};

uint32_t* RowAt(const PixelSurface& dst, int64_t r) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst.bits) + r * dst.pitch);
}

// The clip rows above and below the drawn rows (all of them when none was drawn).
void FillOutsideRows(const PixelSurface& dst, const Clip64& c, const RowsDrawn& rows, const OutsideFill& fill) {
    const int64_t topEnd = rows.any ? rows.firstRow : c.bottom;
    for (int64_t r = c.top; r < topEnd; ++r) fill.Cols(RowAt(dst, r), c.left, c.right);
    if (rows.any) {
        for (int64_t r = rows.lastRow + 1; r < c.bottom; ++r) fill.Cols(RowAt(dst, r), c.left, c.right);
    }
}

}  // namespace

bool AffineBlendRect(const PixelSurface& dst, PixelRect clip, const PixelSurface* source, PixelRect sr,
                     const double corners[6], int32_t op, int32_t opacity, PixelRect* outRect, bool keepDstAlpha,
                     uint32_t flags, bool fillOutside, uint32_t fillColour) {
    if (sr.left >= sr.right || sr.top >= sr.bottom) return false;
    if (source == nullptr || dst.bits == nullptr || source->bits == nullptr || corners == nullptr) return false;
    const PixelSurface& src = *source;
    if (opacity < 0 || opacity > 255) return false;
    // The kernels read the source unchecked: its rectangle must lie inside it,
    // with edges that fit in 16.16.
    if (sr.left < 0 || sr.top < 0 || sr.right > src.width || sr.bottom > src.height || sr.right > kGeoMaxExtent ||
        sr.bottom > kGeoMaxExtent)
        return false;
    GeoKernels k;
    if (!SelectGeoKernels(op, opacity == 255, keepDstAlpha, (flags & kGeoFilterBits) != 0, &k)) return false;

    const Clip64 c{std::max<int64_t>(clip.left, 0), std::max<int64_t>(clip.top, 0),
                   std::min<int64_t>(clip.right, dst.width), std::min<int64_t>(clip.bottom, dst.height)};
    if (c.left >= c.right || c.top >= c.bottom) return false;

    // Nearest centres stay in the bounds (the source rectangle), bilinear taps in
    // the clamp rectangle, which contains them.
    PixelRect bounds = sr;
    PixelRect clamp = (flags & kGeoTapsWholeSource) ? PixelRect{0, 0, src.width, src.height} : sr;
    // A source that shares pixel memory with the clip is read from a private
    // copy, so that no span reads what an earlier span wrote.
    GeoSourceCopy copy;
    const PixelSurface* from = &src;
    const PixelRect written{static_cast<int32_t>(c.left), static_cast<int32_t>(c.top), static_cast<int32_t>(c.right),
                            static_cast<int32_t>(c.bottom)};
    if (GeoAreasOverlap(dst, written, src, clamp)) {
        if (!GeoCopySourceArea(src, clamp, &copy)) return false;
        from = &copy.view;
        bounds = PixelRect{bounds.left - clamp.left, bounds.top - clamp.top, bounds.right - clamp.left,
                           bounds.bottom - clamp.top};
        clamp = PixelRect{0, 0, clamp.right - clamp.left, clamp.bottom - clamp.top};
    }

    Shape shape;
    if (!SetUpEdges(corners, bounds, &shape)) return false;
    if (c.right <= FixedIntPart64(shape.minX) || FixedIntPart64(shape.maxX) < c.left ||
        c.bottom <= FixedIntPart64(shape.minY) || FixedIntPart64(shape.maxY) < c.top)
        return false;
    bool hasArea = false;
    int64_t du = 0, dv = 0;
    if (!SourceSteps(shape, sr, &hasArea, &du, &dv)) return false;

    const int64_t rFirst = std::max<int64_t>((shape.minY + 32768) / 65536, c.top);
    const int64_t rLast = std::min<int64_t>((shape.maxY + 32768) / 65536, c.bottom - 1);
    if (rFirst >= c.bottom || rLast < 0) return false;

    const Span span{&k, opacity, reinterpret_cast<const uint8_t*>(from->bits), from->pitch, bounds, clamp, du, dv};
    const PixelKernelTable& table = GetPixelKernelTable();
    const OutsideFill fill{keepDstAlpha ? table.SetColorRow : table.FillRow, fillColour};

    RowsDrawn rows;
    for (int64_t r = hasArea ? rFirst : rLast + 1; r <= rLast; ++r) {
        RowSpan s;
        if (!SpanOfRow(shape, r * 65536, du, dv, c, &s)) continue;
        uint32_t* row = RowAt(dst, r);
        if (fillOutside) {
            fill.Cols(row, c.left, std::min(s.start + 1, c.right));
            fill.Cols(row, std::max(s.end - 1, c.left), c.right);
        }
        rows.Add(r, s);
        if (k.filtered)
            FilteredSpan(span, row + s.start, s.end - s.start, s.u, s.v);
        else
            NearestSpan(span, row + s.start, s.end - s.start, s.u, s.v);
    }

    if (fillOutside) FillOutsideRows(dst, c, rows, fill);
    if (outRect != nullptr) {
        if (fillOutside) {
            *outRect = written;
        } else if (rows.any) {
            *outRect = PixelRect{static_cast<int32_t>(rows.minStart), static_cast<int32_t>(rows.firstRow),
                                 static_cast<int32_t>(rows.maxEnd), static_cast<int32_t>(rows.lastRow + 1)};
        }
    }
    return fillOutside || rows.any;
}

bool AffineBlendRectF(const PixelSurface& dst, PixelRect clip, const PixelSurface* src, PixelRect srcRect,
                      const double m[6], int32_t op, int32_t opacity, PixelRect* outRect, bool keepDstAlpha,
                      uint32_t flags, bool fillOutside, uint32_t fillColour) {
    if (m == nullptr) return false;
    const double w = static_cast<double>(srcRect.right) - static_cast<double>(srcRect.left);
    const double h = static_cast<double>(srcRect.bottom) - static_cast<double>(srcRect.top);
    auto map = [&](double x, double y, double* out) {
        out[0] = m[0] * x + m[2] * y + m[4];
        out[1] = m[1] * x + m[3] * y + m[5];
    };
    double corners[6];
    map(-0.5, -0.5, corners);
    map(w - 0.5, -0.5, corners + 2);
    map(-0.5, h - 0.5, corners + 4);
    return AffineBlendRect(dst, clip, src, srcRect, corners, op, opacity, outRect, keepDstAlpha, flags, fillOutside,
                           fillColour);
}
