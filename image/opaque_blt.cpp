/*
 * Draws source pixels onto a surface whose alpha byte carries no coverage, by copying, blending,
 * adding or filling through a mask. The four Blt functions clip for themselves and then take one
 * of two routes: equal sizes go row by row to memmove or a row kernel, scaled regions go through
 * WalkRegion with a per-pixel lambda. The additive and mask loops expect a region that is already
 * clipped and use WalkRegion alone. Only the additive loop with alpha keeps state between calls,
 * in weight tables held per thread.
 */
#include "image/opaque_blt.h"

#include <cstring>

#include "image/opaque_rows.h"
#include "image/region_walk.h"

void AlphaWeightTables::Build(uint32_t newDstMul, uint32_t newSrcMul) {
    // The top byte is dropped first, so two pairs that differ only there count as the same and
    // cause no rebuild.
    newDstMul &= 0xFFFFFF;
    newSrcMul &= 0xFFFFFF;
    // built is tested too because the stored multipliers start as 0, 0: a first request for that
    // pair would otherwise match tables never filled.
    if (built && newDstMul == dstMul && newSrcMul == srcMul) return;
    for (uint32_t a = 0; a < 256; ++a) {
        uint32_t t = 0, u = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t sm = (newSrcMul >> shift) & 255, dm = (newDstMul >> shift) & 255;
            // Alpha 255 is a case of its own because hi(255 * 255) is 254, one short of the full
            // multiplier. With sm = 255 and dm = 0, alpha 128 gives tc = 127 and uc = 255 - 127 =
            // 128, while alpha 255 gives exactly 255 and 0.
            const uint32_t tc = a < 255 ? Hi8(a * sm) : sm;
            const uint32_t uc = a < 255 ? 255 - Hi8(a * (255 - dm)) : dm;
            t |= tc << shift;
            u |= uc << shift;
        }
        src[a] = t;
        dst[a] = u;
    }
    dstMul = newDstMul;
    srcMul = newSrcMul;
    built = true;
    ++builds;
}

// A later Build on the same thread with another pair overwrites the entries behind this reference.
AlphaWeightTables& AddBltAlphaWeights() {
    thread_local AlphaWeightTables tables;
    return tables;
}

namespace {

constexpr RegionStepping kAfter = RegionStepping::AfterPixel;

inline uint32_t Byte(uint32_t p, int shift) { return (p >> shift) & 255; }

// hi(s * m) + hi(d * n) per colour channel, capped at 255; alpha byte 0.
inline uint32_t AddPixel(uint32_t d, uint32_t s, uint32_t srcFactors, uint32_t dstFactors) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t v = Hi8(Byte(s, shift) * Byte(srcFactors, shift)) + Hi8(Byte(d, shift) * Byte(dstFactors, shift));
        out |= (v > 255 ? 255 : v) << shift;
    }
    return out;
}

}  // namespace

int32_t BltCopyToOpaque(const Surface<PixelXRGB>& dst, const SurfaceBase& src, int32_t x, int32_t y,
                        const RECT* srcRect, const SIZE* dstSize, const RECT* clip) {
    BltRegion r;
    if (!dst.ComputeClip(&r, src, x, y, srcRect, dstSize, clip, kAfter)) return 0;
    if (r.unscaled) {
        // The region counts pixels, memmove counts bytes. The source alpha byte is copied along
        // with the colour.
        const size_t bytes = size_t(r.dst.right - r.dst.left) * 4u;
        for (int32_t j = 0; j < r.dst.bottom - r.dst.top; ++j)
            std::memmove(dst.Row(r.dst.top + j) + r.dst.left, src.Row(r.src.top + j) + r.src.left, bytes);
        return 0;
    }
    WalkRegion<kAfter>(r, dst, src, [](uint32_t& d, uint32_t s) { d = s; });
    return 0;
}

int32_t BltOpacityToOpaque(const Surface<PixelXRGB>& dst, const SurfaceBase& src, int32_t x, int32_t y,
                           uint8_t opacity, const RECT* srcRect, const SIZE* dstSize, const RECT* clip) {
    BltRegion r;
    if (!dst.ComputeClip(&r, src, x, y, srcRect, dstSize, clip, kAfter)) return 0;
    const int32_t o = opacity;
    if (r.unscaled) {
        // By the row's formula opacity 255 is not a copy: d = 0 and s = 255 give 2 * floor(65025 /
        // 512) = 254.
        ForEachUnscaledRow(r, dst, src, [o](uint32_t* d, const uint32_t* s, int32_t n) { OpacityToOpaqueRow(d, s, n, uint32_t(o)); });
        return 0;
    }
    WalkRegion<kAfter>(r, dst, src, [o](uint32_t& d, uint32_t s) { d = OpacityBlendPixel(d, s, o); });
    return 0;
}

int32_t BltAlphaToOpaque(const Surface<PixelXRGB>& dst, const SurfaceBase& src, int32_t x, int32_t y,
                         const RECT* srcRect, const SIZE* dstSize, const RECT* clip) {
    BltRegion r;
    if (!dst.ComputeClip(&r, src, x, y, srcRect, dstSize, clip, kAfter)) return 0;
    if (r.unscaled) {
        ForEachUnscaledRow(r, dst, src, AlphaToOpaqueRow);
        return 0;
    }
    WalkRegion<kAfter>(r, dst, src, [](uint32_t& d, uint32_t s) { d = AlphaToOpaquePixel(d, s); });
    return 0;
}

// The weight t(A) = hi(A * o) (o at A = 255) is computed per pixel; it equals the
// source entry of the weight tables built for (255 - o, o).
int32_t BltAlphaOpacityToOpaque(const Surface<PixelXRGB>& dst, const SurfaceBase& src, int32_t x, int32_t y,
                                uint8_t opacity, const RECT* srcRect, const SIZE* dstSize, const RECT* clip) {
    BltRegion r;
    if (!dst.ComputeClip(&r, src, x, y, srcRect, dstSize, clip, kAfter)) return 0;
    const uint32_t o = opacity;
    if (r.unscaled) {
        ForEachUnscaledRow(r, dst, src, [o](uint32_t* d, const uint32_t* s, int32_t n) { AlphaOpacityToOpaqueRow(d, s, n, o); });
        return 0;
    }
    WalkRegion<kAfter>(r, dst, src, [o](uint32_t& d, uint32_t s) { d = AlphaOpacityToOpaquePixel(d, s, o); });
    return 0;
}

void AddRowsOpaque(const BltRegion& region, const SurfaceBase& dst, const SurfaceBase& src, uint32_t dstMul,
                   uint32_t srcMul) {
    // AddPixel takes the source factors before the destination factors, the reverse of this
    // function's parameters.
    WalkRegion<kAfter>(region, dst, src,
                       [dstMul, srcMul](uint32_t& d, uint32_t s) { d = AddPixel(d, s, srcMul, dstMul); });
}

void AddRowsAlpha(const BltRegion& region, const SurfaceBase& dst, const SurfaceBase& src, uint32_t dstMul,
                  uint32_t srcMul) {
    AlphaWeightTables& tables = AddBltAlphaWeights();
    // Must run before the walk, since the thread's tables may still hold the pair of an earlier
    // call.
    tables.Build(dstMul, srcMul);
    const uint32_t* t = tables.src;
    const uint32_t* u = tables.dst;
    WalkRegion<kAfter>(region, dst, src, [t, u](uint32_t& d, uint32_t s) {
        const uint32_t a = s >> 24;
        // Skipping keeps all four bytes of d. Blending would darken it, as u[0] is 255: a byte of
        // 200 would become hi(200 * 255) = 199.
        if (a == 0) return;
        d = AddPixel(d, s, t[a], u[a]);
    });
}

void FillAlphaMaskRows(const BltRegion& region, const SurfaceBase& dst, const SurfaceBase& mask, uint32_t colour,
                       uint8_t opacity) {
    const uint32_t o = opacity;
    WalkRegion<kAfter>(region, dst, mask, [colour, o](uint32_t& d, uint32_t m) {
        // Only the mask's alpha counts. Alpha 255 at opacity 255 gives t = 254, so white over
        // black ends at hi(255 * 254) = 253.
        uint32_t t = Hi8((m >> 24) * o);
        if (t > 254) t = 254;
        uint32_t out = 0;
        // The two weights sum to 256, so a channel cannot pass 255 and needs no cap. With t = 0
        // the colour bytes stay as they are, because hi(d * 256) = d, but the alpha byte still
        // becomes 0.
        for (int shift = 0; shift < 24; shift += 8)
            out |= (Hi8(Byte(colour, shift) * t) + Hi8(Byte(d, shift) * (256 - t))) << shift;
        d = out;
    });
}
