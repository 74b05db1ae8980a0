// Shared pieces of the processor-specific kernel tests: byte helpers, the pair
// grouping of the two-pixel kernels, and random rows biased toward the values
// where the kernels take shortcuts (alpha 0, 1, 254, 255, zero pixels).
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace simd_test {

inline uint32_t Byte(uint32_t p, int k) { return (p >> (8 * k)) & 0xFFu; }
inline uint32_t Alpha(uint32_t p) { return p >> 24; }
template <class F>
uint32_t PerByte(F f) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out |= (static_cast<uint32_t>(f(k)) & 0xFFu) << (8 * k);
    return out;
}
inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// L(d, s, w) = d + floor((s - d) * w / 256).
inline int Lerp(int d, int s, int w) { return d + (((s - d) * w) >> 8); }

// How a kernel takes the pixels of a row.
enum class Role { kAlone, kPairFirst, kPairSecond };
struct Grouping {
    int smallMax;  // rows up to this length go pixel by pixel
    int keep;      // pairs while more than this many pixels remain
    bool align;    // a destination not on 8 bytes has its first pixel done alone
};
inline std::vector<Role> Roles(int count, bool dstMisaligned, Grouping g) {
    std::vector<Role> roles(count > 0 ? count : 0, Role::kAlone);
    if (count <= g.smallMax) return roles;
    int i = (g.align && dstMisaligned) ? 1 : 0;
    for (; count - i > g.keep; i += 2) {
        roles[i] = Role::kPairFirst;
        roles[i + 1] = Role::kPairSecond;
    }
    return roles;
}

inline uint32_t RandomPixel(std::mt19937& rng) {
    uint32_t p = rng();
    switch (rng() % 9) {
        case 0: return 0;
        case 1:
        case 2: return p | 0xFF000000u;
        case 3: return p & 0x00FFFFFFu;
        case 4: return (p & 0x00FFFFFFu) | (static_cast<uint32_t>(rng() % 2 ? 1 : 254) << 24);
        case 5: return (p & 0xFF000000u) | (p >> 24) * 0x010101u;  // colour = alpha
        case 6: return (p & 0xFF000000u) | (rng() % 2 ? 0xFFFFFFu : 0u);
        default: return p;
    }
}

}  // namespace simd_test
