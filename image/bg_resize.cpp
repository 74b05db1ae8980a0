/*
 * Builds resized copies of a picture in two ways, both starting from MakeDestination and ending
 * with one reference for the caller. The nine-part stretch turns its border widths into pairs of
 * source and destination rectangles and leaves the drawing to DrawStretched or DrawTiled, which
 * skip empty pieces and go through Blt. The shrink bypasses Blt and averages pixels from the
 * source's row pointers into the destination's. *out is written last, so a failure leaves it
 * alone.
 */
#include "image/bg_resize.h"

#include <algorithm>

#include "core/if_singleton.h"
#include "core/interface_mng.h"

namespace {

// New destination with the source's alpha flag, or the failure code.
HRESULT MakeDestination(IQBg* source, int32_t width, int32_t height, ref_ptr<IQBg>* out) {
    ref_ptr<IQBg> bg;
    // The directly made QLibBg is the fallback for two cases: no interface manager, or a
    // CreateObject call that left bg empty.
    if (QLibGetInterfaceMng()) CreateObject(QLibBg::CLSID, bg);
    if (!bg) bg = MakeRef<QLibBg>();
    if (!bg) return QLIB_E_FAIL;
    HRESULT hr = bg->Create(width, height, source->HasAlpha(), false);
    if (QLibFailed(hr)) return hr;
    *out = bg;
    return QLIB_S_OK;
}

// Right and bottom are exclusive. area can come out inverted when the borders do not fit, so the
// draw functions test its size first.
struct Piece {
    RECT src;   // inside the source picture
    RECT area;  // destination area
};

// Draws src once scaled to the area.
void DrawStretched(IQBg* dst, IQBg* source, const Piece& p) {
    const SIZE size{p.area.right - p.area.left, p.area.bottom - p.area.top};
    if (size.cx <= 0 || size.cy <= 0) return;
    if (p.src.right <= p.src.left || p.src.bottom <= p.src.top) return;
    dst->Blt(source, p.area.left, p.area.top, 255, &p.src, &size, nullptr, BgBltMode::Alpha);
}

// Tiles src at its natural size over the area, cut at the area.
void DrawTiled(IQBg* dst, IQBg* source, const Piece& p) {
    const int64_t tw = int64_t(p.src.right) - p.src.left, th = int64_t(p.src.bottom) - p.src.top;
    if (tw <= 0 || th <= 0) return;
    const int64_t aw = int64_t(p.area.right) - p.area.left, ah = int64_t(p.area.bottom) - p.area.top;
    // Rounds up, so that a partial last tile is drawn: an area 10 wide with tiles 4 wide gives (9
    // + 4) / 4 = 3 tiles at offsets 0, 4 and 8, and the clip to p.area cuts the third to 2
    // columns. An empty area gives 0 or less.
    const int64_t nx = (aw - 1 + tw) / tw, ny = (ah - 1 + th) / th;
    if (nx <= 0 || ny <= 0) return;
    for (int64_t j = 0; j < ny; ++j)
        for (int64_t i = 0; i < nx; ++i)
            dst->Blt(source, int32_t(p.area.left + i * tw), int32_t(p.area.top + j * th), 255, &p.src, nullptr, &p.area,
                     BgBltMode::Alpha);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

HRESULT StretchBorderedBg(IQBg* source, const RECT* sourceRect, int32_t width, int32_t height, int32_t left,
                          int32_t top, int32_t right, int32_t bottom, bool edgesStretched, bool centreStretched,
                          IQBg** out) {
    if (!source || !out) return QLIB_E_FAIL;
    ref_ptr<IQBg> dst;
    HRESULT hr = MakeDestination(source, width, height, &dst);
    if (QLibFailed(hr)) return hr;

    // Source area, cut to the source picture.
    const SIZE* ss = source->GetSizePtr();
    // Without pixels the extent counts as empty, so nothing is drawn and the caller still gets the
    // newly created destination.
    RECT whole{0, 0, source->GetPixels() ? ss->cx : 0, source->GetPixels() ? ss->cy : 0};
    RECT area = sourceRect ? *sourceRect : whole;
    if (!IntersectRects(&area, &area, &whole)) area = RECT{};
    const int32_t x0 = area.left, y0 = area.top;
    const int32_t w = area.right - area.left, h = area.bottom - area.top;

    // Borders inside the area.
    const int32_t L = Clamp(left, 0, w), R = Clamp(right, 0, w - L);
    const int32_t T = Clamp(top, 0, h), B = Clamp(bottom, 0, h - T);
    const int32_t W = width, H = height;

    if (w > 0 && h > 0) {
        IQBg* d = dst.Get();
        // Corners at their own size.
        const Piece corners[4] = {
            {{x0, y0, x0 + L, y0 + T}, {0, 0, L, T}},
            {{x0 + w - R, y0, x0 + w, y0 + T}, {W - R, 0, W, T}},
            {{x0, y0 + h - B, x0 + L, y0 + h}, {0, H - B, L, H}},
            {{x0 + w - R, y0 + h - B, x0 + w, y0 + h}, {W - R, H - B, W, H}},
        };
        for (const Piece& p : corners) DrawStretched(d, source, p);

        // Edges: top, bottom, left, right.
        const Piece edges[4] = {
            {{x0 + L, y0, x0 + w - R, y0 + T}, {L, 0, W - R, T}},
            {{x0 + L, y0 + h - B, x0 + w - R, y0 + h}, {L, H - B, W - R, H}},
            {{x0, y0 + T, x0 + L, y0 + h - B}, {0, T, L, H - B}},
            {{x0 + w - R, y0 + T, x0 + w, y0 + h - B}, {W - R, T, W, H - B}},
        };
        for (const Piece& p : edges) {
            if (edgesStretched)
                DrawStretched(d, source, p);
            else
                DrawTiled(d, source, p);
        }

        // With x0 = 0, w = 30, L = R = 10 and W = 100, source columns 10 to 20 fill destination
        // columns 10 to 90. With W = 15 the area would run from 10 to 5 and is skipped.
        const Piece centre{{x0 + L, y0 + T, x0 + w - R, y0 + h - B}, {L, T, W - R, H - B}};
        if (centreStretched)
            DrawStretched(d, source, centre);
        else
            DrawTiled(d, source, centre);
    }

    *out = dst.Get();
    (*out)->AddRef();
    return QLIB_S_OK;
}

HRESULT ShrinkBgAverage(IQBg* source, const SIZE* size, IQBg** out) {
    if (!source || !size || !out) return QLIB_E_FAIL;
    const uint32_t* const* srcRows = source->GetRows();
    if (!source->GetPixels() || !srcRows) return QLIB_E_FAIL;
    ref_ptr<IQBg> dst;
    HRESULT hr = MakeDestination(source, size->cx, size->cy, &dst);
    if (QLibFailed(hr)) return hr;

    const int64_t sw = source->GetSizePtr()->cx, sh = source->GetSizePtr()->cy;
    const int64_t dw = size->cx, dh = size->cy;
    const bool alpha = source->HasAlpha();
    uint32_t** dstRows = dst->GetRows();
    for (int64_t j = 0; j < dh; ++j) {
        // Neighbouring blocks share a bound, so a source row falls into exactly one block: 10 rows
        // shrunk to 4 give the bounds 0, 2, 5, 7 and 10.
        const int64_t y0 = j * sh / dh, y1 = (j + 1) * sh / dh;
        uint32_t* d = dstRows[j];
        for (int64_t i = 0; i < dw; ++i) {
            const int64_t x0 = i * sw / dw, x1 = (i + 1) * sw / dw;
            const int64_t n = (x1 - x0) * (y1 - y0);
            // A block empty in either direction would divide by zero. Its start is still inside
            // the source, since i < dw and j < dh. The pixel is copied whole, alpha byte included,
            // without averaging in the other direction.
            if (n == 0) {
                d[i] = srcRows[y0][x0];
                continue;
            }
            // 64 bits, because 255 times a block of more than about 16.8 million pixels no longer
            // fits in 32.
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int64_t y = y0; y < y1; ++y) {
                const uint32_t* s = srcRows[y];
                for (int64_t x = x0; x < x1; ++x) {
                    const uint32_t p = s[x];
                    sum[0] += p & 255;
                    sum[1] += (p >> 8) & 255;
                    sum[2] += (p >> 16) & 255;
                    sum[3] += p >> 24;
                }
            }
            const uint64_t nn = uint64_t(n);
            uint32_t v = uint32_t(sum[0] / nn) | uint32_t(sum[1] / nn) << 8 | uint32_t(sum[2] / nn) << 16;
            if (alpha) v |= uint32_t(sum[3] / nn) << 24;
            d[i] = v;
        }
    }
    *out = dst.Get();
    (*out)->AddRef();
    return QLIB_S_OK;
}
