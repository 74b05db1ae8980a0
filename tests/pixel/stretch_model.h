// Scalar reference of the stretch and affine pixel operations, written per
// byte from their formulas (floors of exact products; no packed arithmetic),
// for the tests of the stretch and affine kernels and dispatchers.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "pixel/kernel_install.h"
#include "pixel/lookup_tables.h"
#include "pixel/pixel_surface.h"

namespace geo_model {

inline void TestFillRow(uint32_t* dst, int32_t count, uint32_t colour) {
    for (int32_t i = 0; i < count; ++i) dst[i] = colour;
}
inline void TestSetColorRow(uint32_t* dst, int32_t count, uint32_t colour) {
    for (int32_t i = 0; i < count; ++i) dst[i] = (dst[i] & 0xff000000u) | (colour & 0x00ffffffu);
}

// Starts the kernel library (tables and entries). The affine outside fill
// reads the FillRow and SetColorRow entries of the fill family; where that
// family is not installed in this build, the test stands in with its own rows.
// The models are those of the portable stretch and affine rows: those entries of
// the global table are set back to the portable kernels (the processor-specific
// rows round differently where their own tests say).
inline void EnsureGeoKernels() {
    InitPixelKernels();
    InstallStretchKernelsC(g_PixelKernelTable);
    InstallAffineKernelsC(g_PixelKernelTable);
    if (g_PixelKernelTable.FillRow == nullptr) g_PixelKernelTable.FillRow = TestFillRow;
    if (g_PixelKernelTable.SetColorRow == nullptr) g_PixelKernelTable.SetColorRow = TestSetColorRow;
}

inline int Byte(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 255u); }
inline uint32_t Pack(const int b[4]) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}
// Floor of x / 256, also for negative x.
inline int Floor256(int x) { return x >= 0 ? x / 256 : -((-x + 255) / 256); }
inline int Min255(int x) { return x > 255 ? 255 : x; }

// Colour bytes d + floor((s - d) w / 256); alpha byte 0 (lerp of the Parts).
inline uint32_t LerpColour(uint32_t d, uint32_t s, int w) {
    int o[4] = {0, 0, 0, 0};
    for (int c = 0; c < 3; ++c) o[c] = Byte(d, c) + Floor256((Byte(s, c) - Byte(d, c)) * w);
    return Pack(o);
}
inline uint32_t LerpAll(uint32_t d, uint32_t s, int w) {
    int o[4];
    for (int c = 0; c < 4; ++c) o[c] = Byte(d, c) + Floor256((Byte(s, c) - Byte(d, c)) * w);
    return Pack(o);
}
inline uint32_t WithAlpha(uint32_t p, int a) { return (p & 0x00ffffffu) | static_cast<uint32_t>(a) << 24; }
inline uint32_t Scale(uint32_t s, int k) {
    int o[4];
    for (int c = 0; c < 4; ++c) o[c] = Byte(s, c) * k / 256;
    return Pack(o);
}
inline uint32_t Premultiply(uint32_t s) {
    int o[4];
    const int a = Byte(s, 3);
    for (int c = 0; c < 3; ++c) o[c] = Byte(s, c) * a / 256;
    o[3] = a;
    return Pack(o);
}
inline uint32_t PremulOver(uint32_t d, uint32_t s) {
    int o[4];
    const int sa = Byte(s, 3);
    for (int c = 0; c < 3; ++c) o[c] = Min255(Byte(s, c) + Byte(d, c) * (255 - sa) / 256);
    o[3] = sa;
    return Pack(o);
}
inline uint32_t PremulOverPremul(uint32_t d, uint32_t s) {
    const int sa = Byte(s, 3), da = Byte(d, 3);
    return WithAlpha(PremulOver(d, s), Min255(sa + da - sa * da / 256));
}
inline uint32_t TableOver(uint32_t d, uint32_t s, int k) {
    const int da = Byte(d, 3);
    return WithAlpha(LerpColour(d, s, OverWeightTable[k * 256 + da]), OverAlphaTable[k * 256 + da]);
}

// The per-pixel result of the nearest rows for op (0-3, 11, 12, 14, 15), an
// opacity (255 = full) and the keep choice: the kernel tables of the stretch
// and affine blits.
inline uint32_t NearestOp(int op, int o, bool keep, uint32_t d, uint32_t s) {
    const bool full = o == 255;
    const int sa = Byte(s, 3), da = Byte(d, 3);
    switch (op) {
        case 0:
            if (full) return keep ? WithAlpha(s, da) : s;
            return keep ? WithAlpha(LerpColour(d, s, o), da) : LerpColour(d, s, o);
        case 1: return full ? WithAlpha(s, 255) : TableOver(d, s, o);
        case 2: {
            const int w = full ? sa : sa * o / 256;
            return keep ? WithAlpha(LerpColour(d, s, w), da) : LerpColour(d, s, w);
        }
        case 3: return TableOver(d, s, full ? sa : sa * o / 256);
        case 11: {
            const uint32_t r = PremulOver(d, full ? s : Scale(s, o));
            return keep ? WithAlpha(r, da) : r;
        }
        case 12: return PremulOverPremul(d, full ? s : Scale(s, o));
        case 14: {
            if (full) return PremulOverPremul(d, Premultiply(s));
            const int a2 = sa * o / 256;
            return PremulOverPremul(d, Premultiply(WithAlpha(s, a2)));
        }
        case 15: return full ? WithAlpha(s, 255) : PremulOverPremul(d, WithAlpha(s, o));
    }
    return d;
}

// Filtered ops: 0 copy, 1 copy with opacity, 2 premul, 3 premul with opacity;
// w is the opacity weight the row uses.
inline uint32_t FilteredOp(int kind, int w, uint32_t d, uint32_t c) {
    switch (kind) {
        case 0: return c;
        case 1: return LerpAll(d, c, w);
        case 2: return PremulOver(d, c);
        default: return PremulOver(d, Scale(c, w));
    }
}

// Bilinear sample of four taps with weights wx, wy in 0..256.
inline uint32_t Bilinear(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int wx, int wy) {
    return LerpAll(LerpAll(p00, p10, wx), LerpAll(p01, p11, wx), wy);
}

// Pixels that cover the interesting byte values: extremes and random ones.
inline uint32_t RandomPixel(std::mt19937& rng) {
    static const uint8_t kEdge[] = {0, 1, 7, 127, 128, 129, 254, 255};
    uint32_t p = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t b = (rng() & 3) == 0 ? kEdge[rng() % 8] : rng() & 255u;
        p |= b << (8 * c);
    }
    return p;
}

inline std::vector<uint32_t> RandomPixels(std::mt19937& rng, size_t n) {
    std::vector<uint32_t> v(n);
    for (auto& p : v) p = RandomPixel(rng);
    return v;
}

// A surface inside a guarded buffer: rows padded, a margin on every side.
struct TestSurface {
    int width, height, stride, margin;
    std::vector<uint32_t> buf;
    TestSurface(int w, int h, std::mt19937& rng, int pad = 3, int m = 2)
        : width(w), height(h), stride(w + pad), margin(m), buf(static_cast<size_t>(stride) * (h + 2 * m) + 2 * m) {
        for (auto& p : buf) p = geo_model::RandomPixel(rng);
    }
    uint32_t* Origin() { return buf.data() + margin * stride + margin; }
    uint32_t& At(int x, int y) { return Origin()[y * stride + x]; }
    PixelSurface View() { return PixelSurface{Origin(), stride * 4, width, height}; }
};

// ---- shared by the stretch and affine row tests ----

// One row kernel under test: the plain form or the opacity form (the other is
// null), and the model operation it must match.
template <class Plain, class WithOpacity>
struct NearestRowCase {
    const char* name;
    Plain plain;
    WithOpacity withOpacity;
    int op;  // NearestOp
    bool keep;
};

template <class Plain, class WithOpacity>
struct FilteredRowCase {
    const char* name;
    Plain plain;
    WithOpacity withOpacity;
    int kind;  // FilteredOp
};

inline constexpr int kOpacities[] = {0, 1, 7, 8, 127, 128, 200, 254};
inline constexpr uint32_t kGuard = 0xDEADBEEFu;

// 16 random destination pixels with kGuard outside [offset, offset + n), so a
// kernel that writes past its count shows.
inline std::vector<uint32_t> GuardedRow(std::mt19937& rng, int offset, int n) {
    std::vector<uint32_t> dst = RandomPixels(rng, 16);
    for (int i = 0; i < offset; ++i) dst[i] = kGuard;
    for (int i = offset + n; i < 16; ++i) dst[i] = kGuard;
    return dst;
}

}  // namespace geo_model
