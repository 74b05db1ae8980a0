// Per-pixel operations shared by the stretch and affine row kernels.
//
// Pixels are 32-bit words B,G,R,A from the lowest byte up. Every operation is
// exact per byte: products are floored by a shift of 8, never rounded. Two
// channels travel in one 32-bit word (masks 0x00ff00ff / 0x0000ff00); the lane
// sums stay below 2^16, so the packed forms give the per-byte results.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "pixel/blend_pixel.h"
#include "pixel/lookup_tables.h"

namespace geo_px {

constexpr uint32_t kRB = pixel_ops::kMaskRB;
constexpr uint32_t kG = pixel_ops::kMaskG;
constexpr uint32_t kA = pixel_ops::kMaskAlpha;

inline uint32_t Alpha(uint32_t p) { return pixel_ops::AlphaOf(p); }

// The arithmetic is the compositing rows' own (pixel_ops); these names keep the
// argument order the row operations below use.

// Colour bytes d + floor((s - d) * w / 256), alpha byte 0; w in 0..256.
inline uint32_t Lerp3(uint32_t d, uint32_t s, uint32_t w) { return pixel_ops::PixelLerpColour(d, s, w); }

// All four bytes d + floor((s - d) * w / 256); w in 0..256.
inline uint32_t Lerp4(uint32_t d, uint32_t s, uint32_t w) { return pixel_ops::PixelLerp(d, s, w); }

// All four bytes floor(byte * k / 256); k in 0..256.
inline uint32_t Scale4(uint32_t s, uint32_t k) { return pixel_ops::PixelScaleAll(s, k); }

// Colour bytes floor(c * a / 256) with alpha byte a.
inline uint32_t PremultiplyWith(uint32_t s, uint32_t a) { return pixel_ops::PixelScaleColour(s, a) | (a << 24); }

inline uint32_t Premultiply(uint32_t s) { return pixel_ops::PixelPremultiply(s); }

// Colour bytes min(255, sc + floor(dc * k / 256)) with alpha byte 0.
inline uint32_t ScaleAddColour(uint32_t d, uint32_t s, uint32_t k) { return pixel_ops::PremulOverColour(d, s, k); }

// Colour of the premultiplied over: min(255, sc + floor(dc * (255 - sa) / 256)).
inline uint32_t PremulOverColour(uint32_t d, uint32_t s) { return ScaleAddColour(d, s, 255u - Alpha(s)); }

// Union alpha min(255, sa + da - floor(sa * da / 256)).
inline uint32_t UnionAlpha(uint32_t sa, uint32_t da) { return pixel_ops::UnionAlpha(da, sa); }

inline uint32_t PremulOver(uint32_t d, uint32_t s) { return pixel_ops::PixelPremulOver(d, s); }

inline uint32_t PremulOverKeepAlpha(uint32_t d, uint32_t s) { return pixel_ops::PixelPremulOverKeepAlpha(d, s); }

inline uint32_t PremulOverPremul(uint32_t d, uint32_t s) { return pixel_ops::PixelPremulOverPremul(d, s); }

// Straight-alpha over through the lookup tables, with coverage k.
inline uint32_t TableOver(uint32_t d, uint32_t s, uint32_t k) { return pixel_ops::PixelTableOver(d, s, k); }

// ---- operations of the nearest rows: d' = op(d, s) ----

struct OpCopy {
    uint32_t operator()(uint32_t, uint32_t s) const { return s; }
};
struct OpCopyKeepAlpha {
    uint32_t operator()(uint32_t d, uint32_t s) const { return (s & ~kA) | (d & kA); }
};
struct OpCopyOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return Lerp3(d, s, o); }
};
struct OpCopyOpacityKeepAlpha {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return Lerp3(d, s, o) | (d & kA); }
};
struct OpOpaque {
    uint32_t operator()(uint32_t, uint32_t s) const { return s | kA; }
};
struct OpOpaqueToAlphaOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return TableOver(d, s, o); }
};
struct OpAlpha {
    uint32_t operator()(uint32_t d, uint32_t s) const { return Lerp3(d, s, Alpha(s)); }
};
struct OpAlphaKeepAlpha {
    uint32_t operator()(uint32_t d, uint32_t s) const { return Lerp3(d, s, Alpha(s)) | (d & kA); }
};
struct OpAlphaOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return Lerp3(d, s, (Alpha(s) * o) >> 8); }
};
struct OpAlphaOpacityKeepAlpha {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return Lerp3(d, s, (Alpha(s) * o) >> 8) | (d & kA); }
};
struct OpAlphaToAlpha {
    uint32_t operator()(uint32_t d, uint32_t s) const { return TableOver(d, s, Alpha(s)); }
};
struct OpAlphaToAlphaOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return TableOver(d, s, (Alpha(s) * o) >> 8); }
};
struct OpPremul {
    uint32_t operator()(uint32_t d, uint32_t s) const { return PremulOver(d, s); }
};
struct OpPremulKeepAlpha {
    uint32_t operator()(uint32_t d, uint32_t s) const { return PremulOverKeepAlpha(d, s); }
};
struct OpPremulOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return PremulOver(d, Scale4(s, o)); }
};
struct OpPremulOpacityKeepAlpha {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return PremulOverKeepAlpha(d, Scale4(s, o)); }
};
struct OpPremulToPremul {
    uint32_t operator()(uint32_t d, uint32_t s) const { return PremulOverPremul(d, s); }
};
struct OpPremulToPremulOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return PremulOverPremul(d, Scale4(s, o)); }
};
struct OpAlphaToPremul {
    uint32_t operator()(uint32_t d, uint32_t s) const { return PremulOverPremul(d, Premultiply(s)); }
};
struct OpAlphaToPremulOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const {
        return PremulOverPremul(d, PremultiplyWith(s, (Alpha(s) * o) >> 8));
    }
};
struct OpOpaqueToPremulOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const {
        return ScaleAddColour(d, s, 255u - o) | (UnionAlpha(o, Alpha(d)) << 24);
    }
};
// Four-byte mix used by the filtered copy rows and their edge pixels.
struct OpLerp4 {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return Lerp4(d, s, o); }
};
struct OpClear {
    uint32_t operator()(uint32_t, uint32_t) const { return 0u; }
};

// ---- row loops shared by the kernels ----
//
// The rows run in blocks: a scalar pass gathers the source pixels the 16.16
// positions pick (an indexed load that SSE2 cannot vectorise), then a pass
// over contiguous arrays does the arithmetic, which the compiler vectorises.
// All reads of a block come before its writes: destination rows must not
// share memory with the source (the dispatchers copy such a source first).

constexpr int kBlock = 64;

// Positions accumulate in unsigned arithmetic so that the step past the last
// pixel cannot overflow; the index is the arithmetic shift of the signed value.
inline int32_t FixedIndex(uint32_t pos) { return static_cast<int32_t>(pos) >> 16; }

template <class Op>
inline void ApplyBlock(uint32_t* dst, const uint32_t* s, int n, Op op) {
    for (int i = 0; i < n; ++i) dst[i] = op(dst[i], s[i]);
}

template <class Op>
inline void NearestRow(uint32_t* dst, int count, const uint32_t* src, int x, int step, Op op) {
    uint32_t pos = static_cast<uint32_t>(x);
    const uint32_t st = static_cast<uint32_t>(step);
    if constexpr (std::is_same_v<Op, OpClear>) {  // reads nothing
        for (int i = 0; i < count; ++i) dst[i] = 0;
        return;
    }
    if constexpr (std::is_same_v<Op, OpCopy>) {  // nothing to compute: store as gathered
        for (int i = 0; i < count; ++i) {
            dst[i] = src[FixedIndex(pos)];
            pos += st;
        }
        return;
    }
    uint32_t s[kBlock];
    for (int base = 0; base < count; base += kBlock) {
        const int n = count - base < kBlock ? count - base : kBlock;
        for (int i = 0; i < n; ++i) {
            s[i] = src[FixedIndex(pos)];
            pos += st;
        }
        ApplyBlock(dst + base, s, n, op);
    }
}

// Taps of one block of bilinear samples, byte by byte: four taps, and the
// horizontal and vertical weights (0..256) repeated for each of the 4 bytes.
struct BilinearTaps {
    alignas(16) uint8_t p00[4 * kBlock], p10[4 * kBlock], p01[4 * kBlock], p11[4 * kBlock];
    alignas(16) uint16_t wx[4 * kBlock], wy[4 * kBlock];

    void Set(int i, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fx, uint32_t fy) {
        // Little-endian words: byte k of the word is channel k (B, G, R, A).
        std::memcpy(p00 + 4 * i, &a, 4);
        std::memcpy(p10 + 4 * i, &b, 4);
        std::memcpy(p01 + 4 * i, &c, 4);
        std::memcpy(p11 + 4 * i, &d, 4);
        const uint64_t x4 = fx * 0x0001000100010001ull, y4 = fy * 0x0001000100010001ull;
        std::memcpy(wx + 4 * i, &x4, 8);
        std::memcpy(wy + 4 * i, &y4, 8);
    }

    // out = lerp(lerp(p00, p10, wx), lerp(p01, p11, wx), wy), all four bytes;
    // p*(256-w) + q*w <= 65280 keeps every step in 16 bits.
    void Mix(uint32_t* out, int n) const {
        alignas(16) uint8_t bytes[4 * kBlock];
        for (int k = 0; k < 4 * n; ++k) {
            const uint16_t w = wx[k], v = wy[k];
            const uint16_t top = static_cast<uint16_t>(p00[k] * (256 - w) + p10[k] * w) >> 8;
            const uint16_t bottom = static_cast<uint16_t>(p01[k] * (256 - w) + p11[k] * w) >> 8;
            bytes[k] = static_cast<uint8_t>(static_cast<uint16_t>(top * (256 - v) + bottom * v) >> 8);
        }
        std::memcpy(out, bytes, 4 * static_cast<size_t>(n));
    }
};

// Bilinear sample of four words: horizontal weight wx, vertical weight wy
// (both 0..256), all four bytes. Used for single pixels.
inline uint32_t Bilinear(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t wx, uint32_t wy) {
    return Lerp4(Lerp4(p00, p10, wx), Lerp4(p01, p11, wx), wy);
}

// Stretch rows sample with the raw horizontal weight and the widened vertical one.
template <class Op>
inline void FilteredRow(uint32_t* dst, int count, const uint32_t* row0, const uint32_t* row1, int fy, int x, int step,
                        Op op) {
    const uint32_t wy = static_cast<uint32_t>(fy) + (static_cast<uint32_t>(fy) >> 7);
    uint32_t pos = static_cast<uint32_t>(x);
    const uint32_t st = static_cast<uint32_t>(step);
    BilinearTaps taps;
    uint32_t c[kBlock];
    for (int base = 0; base < count; base += kBlock) {
        const int n = count - base < kBlock ? count - base : kBlock;
        for (int i = 0; i < n; ++i) {
            const int32_t ix = FixedIndex(pos);
            taps.Set(i, row0[ix], row0[ix + 1], row1[ix], row1[ix + 1], (pos >> 8) & 255u, wy);
            pos += st;
        }
        taps.Mix(c, n);
        ApplyBlock(dst + base, c, n, op);
    }
}

}  // namespace geo_px
