// The kernels run their arithmetic in blocks over contiguous arrays; let GCC
// vectorise those loops at -O2 too.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif
#include "pixel/affine_rows.h"

#include <cstring>
#include <type_traits>

#include "pixel/stretch_pixel_ops.h"

using namespace geo_px;

namespace {

// The copy goes through memcpy because the address is a byte pointer: a cast to uint32_t* would
// break the aliasing rule and need 4-byte alignment. The value has the machine's own byte order,
// the same as the words written to dst.
inline uint32_t Load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Walks the source along a straight line and hands each pixel found to op. The op type picks one
// of three paths at compile time: clear ignores the source, copy stores directly, and the others
// gather a block into a buffer and then blend it. Gathering jumps around in memory, so keeping it
// out of the blend leaves ApplyBlock a plain loop over contiguous arrays.
template <class Op>
inline void AffineNearest(uint32_t* dst, int count, const uint8_t* bits, int u, int v, int du, int dv, int pitch,
                          Op op) {
    // Positions are stepped as unsigned because the last step goes one past the final pixel and
    // may leave the int range; unsigned wraps, where signed overflow would be undefined. Negative
    // steps still work: adding 0xFFFF8000 moves back by half a pixel. With u = 0x18000 and du =
    // 0x8000 the columns read are 1, 2, 2, 3.
    uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
    const uint32_t su = static_cast<uint32_t>(du), sv = static_cast<uint32_t>(dv);
    if constexpr (std::is_same_v<Op, OpClear>) {  // reads nothing
        for (int i = 0; i < count; ++i) dst[i] = 0;
        return;
    }
    if constexpr (std::is_same_v<Op, OpCopy>) {  // nothing to compute: store as gathered
        for (int i = 0; i < count; ++i) {
            // Row and column are widened to intptr_t before the multiplication, so a large surface
            // cannot overflow int, and a negative pitch still gives a correct signed byte offset.
            // The column counts 4 bytes per pixel.
            dst[i] =
                Load(bits + static_cast<intptr_t>(FixedIndex(vv)) * pitch + static_cast<intptr_t>(FixedIndex(uu)) * 4);
            uu += su;
            vv += sv;
        }
        return;
    }
    // The positions uu and vv live outside the block loop and run on from one block to the next;
    // resetting them per block would repeat the start of the span.
    uint32_t s[kBlock];
    for (int base = 0; base < count; base += kBlock) {
        // The last block takes what is left: a count of 2 * kBlock + 3 gives two full blocks and
        // one of 3. Only the first n entries of s are filled, so ApplyBlock must be given n and
        // not kBlock.
        const int n = count - base < kBlock ? count - base : kBlock;
        for (int i = 0; i < n; ++i) {
            s[i] =
                Load(bits + static_cast<intptr_t>(FixedIndex(vv)) * pitch + static_cast<intptr_t>(FixedIndex(uu)) * 4);
            uu += su;
            vv += sv;
        }
        ApplyBlock(dst + base, s, n, op);
    }
}

// Bilinear sample with both weights widened: f + (f >> 7).
template <class Op>
inline void AffineFiltered(uint32_t* dst, int count, const uint8_t* bits, int u, int v, int du, int dv, int pitch,
                           Op op) {
    // The same wrapping unsigned walk as in AffineNearest, but here the fraction bits matter too,
    // since they become the blend weights.
    uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
    const uint32_t su = static_cast<uint32_t>(du), sv = static_cast<uint32_t>(dv);
    // One set of taps serves the whole span. After a short last block, entries from n on still
    // hold the previous block's pixels, or nothing at all, which is why Mix and ApplyBlock both
    // take n.
    BilinearTaps taps;
    uint32_t c[kBlock];
    for (int base = 0; base < count; base += kBlock) {
        const int n = count - base < kBlock ? count - base : kBlock;
        for (int i = 0; i < n; ++i) {
            // Only the upper 8 of the 16 fraction bits are used. Adding f >> 7 stretches 0-255 to
            // 0-256, so the largest fraction reaches a full weight: 127 stays 127, 128 becomes 129
            // and 255 becomes 256. For uu = 0x28000 the column is 2 and the widened weight 129.
            const uint32_t fx = (uu >> 8) & 255u, fy = (vv >> 8) & 255u;
            const uint8_t* p0 =
                bits + static_cast<intptr_t>(FixedIndex(vv)) * pitch + static_cast<intptr_t>(FixedIndex(uu)) * 4;
            // The second row of taps is one pitch further on, which for a negative pitch lies at a
            // lower address. All four taps are loaded even when a weight is 0, so the caller must
            // keep the pixel to the right and the row below readable for every position of the
            // span.
            const uint8_t* p1 = p0 + pitch;
            taps.Set(i, Load(p0), Load(p0 + 4), Load(p1), Load(p1 + 4), fx + (fx >> 7), fy + (fy >> 7));
            uu += su;
            vv += sv;
        }
        // Sampling finishes for the whole block before op runs, so op sees interpolated pixels and
        // the destination takes no part in the filtering.
        taps.Mix(c, n);
        ApplyBlock(dst + base, c, n, op);
    }
}

}  // namespace

void AffineRowCopy(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv, int srcPitch) {
    // OpCopy selects the direct store path, so no block buffer is used and the old destination is
    // not read.
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpCopy{});
}

void AffineRowCopyKeepAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                            int srcPitch) {
    // Unlike the plain copy this goes through the block path, because the result depends on the
    // destination as well.
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpCopyKeepAlpha{});
}

void AffineRowCopyOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv, int srcPitch,
                          int opacity) {
    // The nearest rows pass opacity on as given, without the o + (o >> 7) widening of the filtered
    // rows. It must not be negative, as the cast would turn it into a huge factor.
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpCopyOpacity{static_cast<uint32_t>(opacity)});
}

void AffineRowCopyOpacityKeepAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                   int srcPitch, int opacity) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpCopyOpacityKeepAlpha{static_cast<uint32_t>(opacity)});
}

void AffineRowOpaqueToAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                            int srcPitch) {
    // The op is named OpOpaque here, matching StretchRowOpaque rather than the name of this row.
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpOpaque{});
}

void AffineRowOpaqueToAlphaOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                   int srcPitch, int opacity) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpOpaqueToAlphaOpacity{static_cast<uint32_t>(opacity)});
}

void AffineRowAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv, int srcPitch) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpAlpha{});
}

void AffineRowAlphaKeepAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                             int srcPitch) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpAlphaKeepAlpha{});
}

void AffineRowAlphaOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv, int srcPitch,
                           int opacity) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpAlphaOpacity{static_cast<uint32_t>(opacity)});
}

void AffineRowAlphaOpacityKeepAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                    int srcPitch, int opacity) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpAlphaOpacityKeepAlpha{static_cast<uint32_t>(opacity)});
}

void AffineRowAlphaToAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                           int srcPitch) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpAlphaToAlpha{});
}

void AffineRowAlphaToAlphaOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                  int srcPitch, int opacity) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpAlphaToAlphaOpacity{static_cast<uint32_t>(opacity)});
}

void AffineRowPremul(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv, int srcPitch) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpPremul{});
}

void AffineRowPremulKeepAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                              int srcPitch) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpPremulKeepAlpha{});
}

void AffineRowPremulOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                            int srcPitch, int opacity) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpPremulOpacity{static_cast<uint32_t>(opacity)});
}

void AffineRowPremulOpacityKeepAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                     int srcPitch, int opacity) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch,
                  OpPremulOpacityKeepAlpha{static_cast<uint32_t>(opacity)});
}

void AffineRowPremulToPremul(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                             int srcPitch) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpPremulToPremul{});
}

void AffineRowPremulToPremulOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                    int srcPitch, int opacity) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpPremulToPremulOpacity{static_cast<uint32_t>(opacity)});
}

void AffineRowAlphaToPremul(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                            int srcPitch) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpAlphaToPremul{});
}

void AffineRowAlphaToPremulOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                   int srcPitch, int opacity) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpAlphaToPremulOpacity{static_cast<uint32_t>(opacity)});
}

void AffineRowOpaqueToPremulOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                    int srcPitch, int opacity) {
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpOpaqueToPremulOpacity{static_cast<uint32_t>(opacity)});
}

void AffineRowClear(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv, int srcPitch) {
    // The source arguments only keep the signature equal to the other rows; the clear path uses
    // neither the pointer nor the position.
    AffineNearest(dst, count, srcBits, u, v, du, dv, srcPitch, OpClear{});
}

void AffineRowFilteredCopy(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                           int srcPitch) {
    // AffineFiltered has no shortcut for OpCopy: the samples are mixed into the block buffer first
    // and then stored by ApplyBlock.
    AffineFiltered(dst, count, srcBits, u, v, du, dv, srcPitch, OpCopy{});
}

void AffineRowFilteredCopyOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                  int srcPitch, int opacity) {
    // Widening maps 0-255 to 0-256, so 255 becomes 256 and full opacity takes the sample whole.
    const uint32_t o = static_cast<uint32_t>(opacity);
    AffineFiltered(dst, count, srcBits, u, v, du, dv, srcPitch, OpLerp4{o + (o >> 7)});
}

void AffineRowFilteredPremul(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                             int srcPitch) {
    // All four bytes are interpolated before the blend. That suits premultiplied pixels, where a
    // transparent neighbour adds no colour of its own.
    AffineFiltered(dst, count, srcBits, u, v, du, dv, srcPitch, OpPremul{});
}

void AffineRowFilteredPremulOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                    int srcPitch, int opacity) {
    // AffineRowPremulOpacity uses this same op with the raw opacity, so 200 acts as 201 here but
    // as 200 there.
    const uint32_t o = static_cast<uint32_t>(opacity);
    AffineFiltered(dst, count, srcBits, u, v, du, dv, srcPitch, OpPremulOpacity{o + (o >> 7)});
}
