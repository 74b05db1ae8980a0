/*
 * Applies one operation to a rectangle of a surface: Clip turns the requested corners into an
 * Area, Kernels supplies the function table, and ForRows hands the row kernel the first pixel of
 * each row. The row kernels see only a pointer and a width, so Clip is what keeps their writes
 * inside the surface. The pixel accessors bypass the table and test their position with Inside. A
 * const PixelSurface protects the description only; the pixels behind it are changed.
 */
#include "pixel/fill_surface.h"

#include <algorithm>

#include "pixel/convert_rows.h"
#include "pixel/kernel_install.h"

namespace {

// After a successful Clip, width and rows are at least 1 and the area lies wholly inside the
// surface.
struct Area {
    int32_t left, top, width, rows;
};

// Writes *a only on success. On a surface 8 pixels wide, x0 = -5 and x1 = 10 give left 0 and width
// 8. Reversed corners count as empty. The subtractions cannot overflow, since both ends then lie
// between 0 and the surface size.
bool Clip(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Area* a) {
    if (s.bits == nullptr || s.width <= 0 || s.height <= 0) return false;
    const int32_t l = std::max(x0, 0), t = std::max(y0, 0);
    const int32_t r = std::min(x1, s.width), b = std::min(y1, s.height);
    if (r <= l || b <= t) return false;
    *a = Area{l, t, r - l, b - t};
    return true;
}

// Runs InitPixelKernels before every fetch of the table. The operations call this only after
// clipping succeeds, so a rejected rectangle never gets here.
const PixelKernelTable& Kernels() {
    InitPixelKernels();
    return GetPixelKernelTable();
}

template <typename F>
void ForRows(const PixelSurface& s, const Area& a, F f) {
    for (int32_t y = a.top; y < a.top + a.rows; ++y) f(s.Row(y) + a.left);
}

// One table is built for the whole rectangle and shared by its rows; a null or identity tone
// leaves before that work starts.
void Tone(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const ToneParams* tone,
          bool premultiplied) {
    Area a;
    if (tone == nullptr || !Clip(s, x0, y0, x1, y1, &a) || IsIdentityTone(*tone)) return;
    const PixelKernelTable& k = Kernels();
    uint8_t table[768];
    k.BuildToneTable(table, tone);
    // Declared after BuildToneTable, so ToneTableDone runs only once the table has been built, and
    // while its array is still alive.
    struct Done {
        const PixelKernelTable& k;
        uint8_t* table;
        ~Done() { k.ToneTableDone(table); }
    } done{k, table};
    const ToneRowFn row = premultiplied ? k.ToneRowPremul : k.ToneRow;
    ForRows(s, a, [&](uint32_t* p) { row(p, a.width, table); });
}

bool Inside(const PixelSurface& s, int32_t x, int32_t y) {
    return s.bits != nullptr && x >= 0 && y >= 0 && x < s.width && y < s.height;
}

}  // namespace

bool FillSurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    Area a;
    if (!Clip(s, x0, y0, x1, y1, &a)) return false;
    const PixelKernelTable& k = Kernels();
    // The product is taken in 64 bits because large surfaces could overflow 32. An area of 128 by
    // 128 is exactly 16384 and takes the large fill.
    const FillRowFn fill = static_cast<int64_t>(a.width) * a.rows >= 16384 ? k.FillRowLarge : k.FillRow;
    ForRows(s, a, [&](uint32_t* p) { fill(p, a.width, colour); });
    return true;
}

bool TintSurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                     int32_t strength) {
    Area a;
    // Only an exact 0 is refused; a negative strength is clamped to 0 and still runs TintRow and
    // returns true.
    if (strength == 0 || !Clip(s, x0, y0, x1, y1, &a)) return false;
    strength = std::clamp(strength, 0, 255);
    const PixelKernelTable& k = Kernels();
    if (strength == 255)
        ForRows(s, a, [&](uint32_t* p) { k.SetColorRow(p, a.width, colour); });
    else
        ForRows(s, a, [&](uint32_t* p) { k.TintRow(p, a.width, colour, strength); });
    return true;
}

bool ColorFillSurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                          int32_t opacity, bool premultiplied) {
    Area a;
    if (opacity <= 0 || !Clip(s, x0, y0, x1, y1, &a)) return false;
    const PixelKernelTable& k = Kernels();
    if (opacity >= 255) {
        // At full opacity the old pixel no longer matters, and at alpha 255 premultiplied and
        // straight colours are the same, so one fill serves both forms.
        ForRows(s, a, [&](uint32_t* p) { k.FillRow(p, a.width, colour | 0xFF000000u); });
    } else {
        const ColorFillRowFn row = premultiplied ? k.ColorFillRowPremul : k.ColorFillRowAlpha;
        ForRows(s, a, [&](uint32_t* p) { row(p, a.width, colour, opacity); });
    }
    return true;
}

bool FadeAlphaSurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t strength) {
    Area a;
    if (strength == 0 || !Clip(s, x0, y0, x1, y1, &a)) return false;
    strength = std::clamp(strength, 0, 255);
    const PixelKernelTable& k = Kernels();
    // Full strength needs no scaling: alpha becomes 0, while SetAlphaRow leaves the colour bytes
    // as they were.
    if (strength == 255)
        ForRows(s, a, [&](uint32_t* p) { k.SetAlphaRow(p, a.width, 0); });
    else
        ForRows(s, a, [&](uint32_t* p) { k.FadeAlphaRow(p, a.width, strength); });
    return true;
}

bool SetAlphaSurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t alpha) {
    Area a;
    if (!Clip(s, x0, y0, x1, y1, &a)) return false;
    const PixelKernelTable& k = Kernels();
    // Alpha is passed on unmasked; the portable SetAlphaRow keeps its low byte, so 0x1FF stores
    // 255.
    ForRows(s, a, [&](uint32_t* p) { k.SetAlphaRow(p, a.width, alpha); });
    return true;
}

void GreySurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Area a;
    if (!Clip(s, x0, y0, x1, y1, &a)) return;
    const PixelKernelTable& k = Kernels();
    ForRows(s, a, [&](uint32_t* p) { k.GreyRow(p, a.width); });
}

void ToneSurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const ToneParams* tone) {
    Tone(s, x0, y0, x1, y1, tone, false);
}

void ToneSurfaceRectPremul(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           const ToneParams* tone) {
    Tone(s, x0, y0, x1, y1, tone, true);
}

void FlipSurfaceRect(const PixelSurface& s, const PixelRect* rect) {
    Area a;
    if (rect == nullptr || !Clip(s, rect->left, rect->top, rect->right, rect->bottom, &a)) return;
    const PixelKernelTable& k = Kernels();
    // Swaps rows from the outside inwards; five rows need two swaps and the middle one stays. The
    // centre is that of the clipped area, not of the requested rectangle.
    for (int32_t i = 0; i < a.rows / 2; ++i)
        k.SwapRows(s.Row(a.top + i) + a.left, s.Row(a.top + a.rows - 1 - i) + a.left, a.width);
}

void MirrorSurfaceRect(const PixelSurface& s, const PixelRect* rect) {
    Area a;
    if (rect == nullptr || !Clip(s, rect->left, rect->top, rect->right, rect->bottom, &a)) return;
    const PixelKernelTable& k = Kernels();
    ForRows(s, a, [&](uint32_t* p) { k.ReverseRow(p, a.width); });
}

// A result of 0 can also be a stored pixel value, so it does not prove that the position was
// outside.
uint32_t GetSurfacePixel(const PixelSurface& s, int32_t x, int32_t y) {
    return Inside(s, x, y) ? *s.PixelAddress(x, y) : 0;
}

bool SetSurfacePixel(const PixelSurface& s, int32_t x, int32_t y, uint32_t colour) {
    if (!Inside(s, x, y)) return false;
    *s.PixelAddress(x, y) = colour;
    return true;
}

// Replaces the colour bytes and keeps the stored alpha; the top byte of colour is ignored.
bool SetSurfacePixelColor(const PixelSurface& s, int32_t x, int32_t y, uint32_t colour) {
    if (!Inside(s, x, y)) return false;
    uint32_t* p = s.PixelAddress(x, y);
    *p = (*p & 0xFF000000u) | (colour & 0x00FFFFFFu);
    return true;
}

bool SetSurfacePixelAlpha(const PixelSurface& s, int32_t x, int32_t y, uint32_t alpha) {
    if (!Inside(s, x, y)) return false;
    uint32_t* p = s.PixelAddress(x, y);
    *p = (*p & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24);
    return true;
}
