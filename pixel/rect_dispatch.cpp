/*
 * Copies or blends a rectangle between two surfaces by clipping it and then running a row function
 * on each remaining row. CopyRect and BlendRect follow the same path: reject unusable arguments,
 * clip with ClipBlit, call InitPixelKernels before reading the kernel table, and settle any
 * overlap of source and destination before the row loop. For an overlap CopyRect can reverse the
 * row order, whereas BlendRect reads from a copy of the source unless both rectangles are the same
 * pixels. Both return true only after drawing at least one row.
 */
#include "pixel/rect_dispatch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pixel/kernel_install.h"
#include "pixel/kernel_table.h"

namespace {

// The clipped blit: count x rows pixels from source (left, top) to destination (x, y).
struct ClippedBlit {
    // After a successful ClipBlit, count and rows are at least 1 and both rectangles lie inside
    // their surfaces. SpanOf and the bottom-up start in CopyRect rely on this.
    int32_t x, y, left, top, count, rows;
};

bool UsableSurface(const PixelSurface& s) { return s.bits != nullptr && s.width > 0 && s.height > 0; }

// Clips to the source surface first (moving the position with a negative left or
// top), then to the destination. 64-bit arithmetic: any 32-bit input is safe.
bool ClipBlit(const PixelSurface& dst, int32_t x, int32_t y, const PixelSurface& src, const PixelRect& r,
              ClippedBlit* out) {
    // Example across: x = -3, left = -2, right = 10, source width 8, destination width 4. The
    // source clip gives X = -1, L = 0, R = 8, so E = 7. The destination clip then moves L to 1 and
    // X to 0 and cuts R by 3 to 5, leaving 4 pixels from column 1 at x = 0.
    int64_t X = x, Y = y, L = r.left, T = r.top, R = r.right, B = r.bottom;
    if (L < 0) {
        X -= L;
        L = 0;
    }
    R = std::min<int64_t>(R, src.width);
    if (L >= R) return false;
    if (T < 0) {
        Y -= T;
        T = 0;
    }
    B = std::min<int64_t>(B, src.height);
    if (T >= B) return false;

    // E and F are the exclusive right and bottom edges in the destination. Trimming the left or
    // top below does not move them, so they stay valid for the later tests.
    const int64_t E = X + (R - L);
    const int64_t F = Y + (B - T);
    if (X < 0) {
        // X is negative here, so subtracting it advances the source past the columns that fall
        // left of the destination.
        L -= X;
        X = 0;
    }
    if (E > dst.width) R -= E - dst.width;
    // A rectangle wholly outside the destination ends up here with L at or past R, whether L was
    // pushed up or R pulled down.
    if (L >= R) return false;
    if (Y < 0) {
        T -= Y;
        Y = 0;
    }
    if (F > dst.height) B -= F - dst.height;
    if (T >= B) return false;

    *out = ClippedBlit{static_cast<int32_t>(X), static_cast<int32_t>(Y),     static_cast<int32_t>(L),
                       static_cast<int32_t>(T), static_cast<int32_t>(R - L), static_cast<int32_t>(B - T)};
    // out is written only on success. The narrowing casts lose nothing because the clipped values
    // are bounded by the surfaces' 32-bit sizes.
    return true;
}

// Address range [lo, hi) of count x rows pixels starting at first with a pitch.
struct Span {
    uintptr_t lo, hi;
};
// A negative pitch puts the last row at the lowest address, hence the min and max. The range
// includes the gaps between rows, so two rectangles side by side in one surface can count as
// overlapping without sharing a pixel; that costs at most an unneeded copy or row reversal.
Span SpanOf(const uint32_t* first, int32_t pitch, int32_t count, int32_t rows) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(first);
    const intptr_t last = static_cast<intptr_t>(pitch) * (rows - 1);
    const uintptr_t b = a + static_cast<uintptr_t>(last);
    return Span{std::min(a, b), std::max(a, b) + static_cast<uintptr_t>(count) * 4};
}
// The ranges are half-open, so spans that merely touch do not overlap.
bool Overlaps(const Span& a, const Span& b) { return a.lo < b.hi && b.lo < a.hi; }

// Pitches are in bytes and may be negative, so the step is made on a byte pointer with a signed
// offset.
inline uint32_t* Advance(uint32_t* p, intptr_t bytes) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(p) + bytes);
}
inline const uint32_t* Advance(const uint32_t* p, intptr_t bytes) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(p) + bytes);
}

// A private copy of the source rectangle, for overlaps that row order cannot settle.
std::vector<uint32_t> CopyOut(const uint32_t* srcRow, int32_t srcPitch, int32_t count, int32_t rows) {
    // Rows are packed without gaps, so callers must switch their source pitch to count * 4.
    std::vector<uint32_t> copy(static_cast<size_t>(count) * static_cast<size_t>(rows));
    for (int32_t r = 0; r < rows; ++r, srcRow = Advance(srcRow, srcPitch)) {
        std::memcpy(copy.data() + static_cast<size_t>(r) * count, srcRow, static_cast<size_t>(count) * 4);
    }
    return copy;
}

// ChooseKernel sets at most one of the two; both null means there is nothing to draw with.
struct RowKernel {
    BlendRowFn plain = nullptr;
    BlendRowOpacityFn withOpacity = nullptr;
};

// The kernel of op for an opacity of exactly 255 (full) or 1-254, with or without
// keeping the destination alpha. Ops 1, 3, 12, 14 and 15 have no KeepAlpha variant.
RowKernel ChooseKernel(const PixelKernelTable& t, int32_t op, bool full, bool keep) {
    RowKernel k;
    auto pick = [&](BlendRowFn plain, BlendRowFn keepPlain, BlendRowOpacityFn opac, BlendRowOpacityFn keepOpac) {
        if (full) {
            k.plain = keep ? keepPlain : plain;
        } else {
            k.withOpacity = keep ? keepOpac : opac;
        }
    };
    switch (op) {
        case BlendOp::Copy:
            // Copy at full opacity without keeping alpha never gets this far, because BlendRect
            // hands it to CopyRect.
            pick(t.BlendRowCopyKeepAlpha, t.BlendRowCopyKeepAlpha, t.BlendRowCopyOpacity,
                 t.BlendRowCopyOpacityKeepAlpha);
            break;
        case BlendOp::OpaqueToAlpha:
            // OpaqueToAlpha and OpaqueToPremul share one kernel at full opacity and differ only
            // below it.
            pick(t.BlendRowOpaque, t.BlendRowOpaque, t.BlendRowOpaqueToAlphaOpacity, t.BlendRowOpaqueToAlphaOpacity);
            break;
        case BlendOp::Alpha:
            pick(t.BlendRowAlpha, t.BlendRowAlphaKeepAlpha, t.BlendRowAlphaOpacity, t.BlendRowAlphaOpacityKeepAlpha);
            break;
        case BlendOp::AlphaToAlpha:
            pick(t.BlendRowAlphaToAlpha, t.BlendRowAlphaToAlpha, t.BlendRowAlphaToAlphaOpacity,
                 t.BlendRowAlphaToAlphaOpacity);
            break;
// Builds the four table member names from the op name: Add picks BlendRowAdd,
// BlendRowAddKeepAlpha, BlendRowAddOpacity and BlendRowAddOpacityKeepAlpha. An op can use it only
// if the table has all four under that pattern.
#define QLIB_PICK4(Name)                                                               \
    case BlendOp::Name:                                                                \
        pick(t.BlendRow##Name, t.BlendRow##Name##KeepAlpha, t.BlendRow##Name##Opacity, \
             t.BlendRow##Name##OpacityKeepAlpha);                                      \
        break;
            QLIB_PICK4(Add)
            QLIB_PICK4(LinearBurn)
            QLIB_PICK4(Multiply)
            QLIB_PICK4(ColorDodge)
            QLIB_PICK4(Darken)
            QLIB_PICK4(Lighten)
            QLIB_PICK4(Screen)
            QLIB_PICK4(Premul)
            QLIB_PICK4(LayerNormal)
            QLIB_PICK4(LayerAdd)
            QLIB_PICK4(LayerLinearBurn)
            QLIB_PICK4(LayerMultiply)
            QLIB_PICK4(LayerScreen)
            QLIB_PICK4(LayerOverlay)
            QLIB_PICK4(LayerHardLight)
            QLIB_PICK4(LayerSoftLight)
            QLIB_PICK4(LayerColorDodge)
            QLIB_PICK4(LayerColorDodgePremul)
            QLIB_PICK4(LayerColorBurn)
            QLIB_PICK4(LayerLighten)
            QLIB_PICK4(LayerDarken)
            QLIB_PICK4(LayerDifference)
            QLIB_PICK4(LayerDifferencePremul)
            QLIB_PICK4(LayerExclusion)
#undef QLIB_PICK4
        case BlendOp::PremulToPremul:
            pick(t.BlendRowPremulToPremul, t.BlendRowPremulToPremul, t.BlendRowPremulToPremulOpacity,
                 t.BlendRowPremulToPremulOpacity);
            break;
        case BlendOp::AlphaToPremul:
            pick(t.BlendRowAlphaToPremul, t.BlendRowAlphaToPremul, t.BlendRowAlphaToPremulOpacity,
                 t.BlendRowAlphaToPremulOpacity);
            break;
        case BlendOp::OpaqueToPremul:
            pick(t.BlendRowOpaque, t.BlendRowOpaque, t.BlendRowOpaqueToPremulOpacity, t.BlendRowOpaqueToPremulOpacity);
            break;
        default: break;  // 13 and codes outside 0-31: no kernel
    }
    return k;
}

}  // namespace

bool CopyRect(const PixelSurface& dst, int32_t x, int32_t y, const PixelSurface* src, PixelRect srcRect, int32_t mode) {
    if (mode < 1 || mode > 3) return false;
    if (src == nullptr || !UsableSurface(*src) || !UsableSurface(dst)) return false;
    ClippedBlit c;
    if (!ClipBlit(dst, x, y, *src, srcRect, &c)) return false;
    InitPixelKernels();
    const PixelKernelTable& table = GetPixelKernelTable();

    const uint32_t* srcRow = src->PixelAddress(c.left, c.top);
    int32_t srcPitch = src->pitch;
    uint32_t* dstRow = dst.PixelAddress(c.x, c.y);
    int32_t dstPitch = dst.pitch;

    // Declared outside the overlap test because srcRow may point into it until the row loop ends.
    std::vector<uint32_t> copy;
    const Span srcSpan = SpanOf(srcRow, srcPitch, c.count, c.rows);
    const Span dstSpan = SpanOf(dstRow, dstPitch, c.count, c.rows);
    if (Overlaps(srcSpan, dstSpan)) {
        if (srcPitch == dstPitch && srcPitch > 0) {
            // Same row layout: rows that move to higher addresses go bottom-up; the
            // row copies handle an overlap within one row themselves.
            if (reinterpret_cast<uintptr_t>(dstRow) > reinterpret_cast<uintptr_t>(srcRow)) {
                // Moving a block down by one row top-down would overwrite source row 1 before it
                // is read. Starting at the last row and negating both pitches makes the shared
                // loop below run bottom-up.
                srcRow = Advance(srcRow, static_cast<intptr_t>(srcPitch) * (c.rows - 1));
                dstRow = Advance(dstRow, static_cast<intptr_t>(dstPitch) * (c.rows - 1));
                srcPitch = -srcPitch;
                dstPitch = -dstPitch;
            }
        } else {
            // With different or negative pitches no single row order is relied on, so the source
            // is saved first.
            copy = CopyOut(srcRow, srcPitch, c.count, c.rows);
            srcRow = copy.data();
            srcPitch = c.count * 4;
        }
    }

    for (int32_t r = 0; r < c.rows; ++r) {
        switch (mode) {
            case 1: table.BlendRowCopyKeepAlpha(dstRow, srcRow, c.count); break;
            case 2: table.CopyRowAlpha(dstRow, srcRow, c.count); break;
            // Mode 3 copies whole words, alpha included. memmove is needed because a sideways
            // shift within one row makes source and destination overlap.
            default: std::memmove(dstRow, srcRow, static_cast<size_t>(c.count) * 4); break;
        }
        dstRow = Advance(dstRow, dstPitch);
        srcRow = Advance(srcRow, srcPitch);
    }
    return true;
}

bool BlendRect(const PixelSurface& dst, int32_t x, int32_t y, const PixelSurface* src, PixelRect srcRect, int32_t op,
               int32_t opacity, bool keepDstAlpha) {
    if (opacity <= 0 || opacity > 255) return false;
    // A full copy needs no kernel choice, and CopyRect makes its own surface checks and handles
    // overlap without always copying the source.
    if (op == BlendOp::Copy && opacity == 255 && !keepDstAlpha) return CopyRect(dst, x, y, src, srcRect, 3);
    if (src == nullptr || !UsableSurface(*src) || !UsableSurface(dst)) return false;
    ClippedBlit c;
    if (!ClipBlit(dst, x, y, *src, srcRect, &c)) return false;

    InitPixelKernels();
    const RowKernel kernel = ChooseKernel(GetPixelKernelTable(), op, opacity == 255, keepDstAlpha);
    // Reached for codes without a kernel and for a table entry that is null; no pixel has been
    // touched yet.
    if (kernel.plain == nullptr && kernel.withOpacity == nullptr) return false;

    const uint32_t* srcRow = src->PixelAddress(c.left, c.top);
    int32_t srcPitch = src->pitch;
    uint32_t* dstRow = dst.PixelAddress(c.x, c.y);

    // The kernels take dst equal to src pixel for pixel; any other overlap reads
    // from a private copy of the source.
    std::vector<uint32_t> copy;
    // Start and pitch must both match: with equal starts but different pitches, later rows would
    // drift apart and could overwrite source pixels not yet read.
    const bool samePixels = srcRow == dstRow && srcPitch == dst.pitch;
    if (!samePixels &&
        Overlaps(SpanOf(srcRow, srcPitch, c.count, c.rows), SpanOf(dstRow, dst.pitch, c.count, c.rows))) {
        copy = CopyOut(srcRow, srcPitch, c.count, c.rows);
        srcRow = copy.data();
        srcPitch = c.count * 4;
    }

    const uint32_t o = static_cast<uint32_t>(opacity);
    for (int32_t r = 0; r < c.rows; ++r) {
        // The plain form is chosen only at opacity 255, so it takes no opacity argument; 1-254
        // goes to the other.
        if (kernel.plain) {
            kernel.plain(dstRow, srcRow, c.count);
        } else {
            kernel.withOpacity(dstRow, srcRow, c.count, o);
        }
        dstRow = Advance(dstRow, dst.pitch);
        srcRow = Advance(srcRow, srcPitch);
    }
    return true;
}
