// Bit-exact comparison of two row kernels that must give the same bytes: rows of
// every length 0-40 and a few long ones, every start offset 0-7 pixels, random
// pixels and runs of one kind, into a separate destination and in place.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace row_compare {

inline constexpr uint32_t kGuard = 0xDEADBEEFu;

// Random pixels, or runs (1-40 long) of one kind: transparent, opaque, alpha 1
// or 254, partial, or alpha 2-3 (the overlay's weight-1 edge).
inline std::vector<uint32_t> Pixels(std::mt19937& rng, size_t n, bool runs) {
    std::vector<uint32_t> v(n);
    size_t i = 0;
    while (i < n) {
        const uint32_t kind = rng() % 6;
        const size_t run = runs ? 1 + rng() % 40 : 1;
        for (size_t k = 0; k < run && i < n; ++k, ++i) {
            const uint32_t p = rng();
            switch (runs ? kind : 6) {
                case 0: v[i] = p & 0x00FFFFFFu; break;
                case 1: v[i] = p | 0xFF000000u; break;
                case 2: v[i] = (p & 0x00FFFFFFu) | ((rng() % 2 ? 1u : 254u) << 24); break;
                case 3: v[i] = (p & 0x00FFFFFFu) | ((2u + rng() % 2) << 24); break;
                default: v[i] = p; break;
            }
        }
    }
    return v;
}

// Runs both kernels over the same rows (lengths 0-40 and a few long ones, every
// start offset 0-7 pixels, guard words after the row) and compares every byte.
// call(first, dst, src, count) runs the first kernel when first is true, else
// the second.
template <class Call>
void Compare(Call call) {
    std::mt19937 rng(2024);
    std::vector<int> lengths;
    for (int n = 0; n <= 40; ++n) lengths.push_back(n);
    for (int n : {63, 64, 65, 127, 1600}) lengths.push_back(n);
    for (bool runs : {false, true})
        for (int n : lengths)
            for (int off = 0; off < 8; ++off)
                for (bool inPlace : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "n " << n << " offset " << off << " runs " << runs << " in place " << inPlace);
                    const std::vector<uint32_t> src = Pixels(rng, static_cast<size_t>(n), runs);
                    std::vector<uint32_t> a(static_cast<size_t>(n) + 16, kGuard);
                    const std::vector<uint32_t> d = Pixels(rng, static_cast<size_t>(n), false);
                    std::copy(d.begin(), d.end(), a.begin() + off);
                    std::vector<uint32_t> b = a;
                    if (inPlace) {
                        call(true, a.data() + off, a.data() + off, n);
                        call(false, b.data() + off, b.data() + off, n);
                    } else {
                        call(true, a.data() + off, src.data(), n);
                        call(false, b.data() + off, src.data(), n);
                    }
                    ASSERT_EQ(a, b);
                }
}

using Row = void (*)(uint32_t*, const uint32_t*, int32_t);
using RowOpacity = void (*)(uint32_t*, const uint32_t*, int32_t, uint32_t);

inline void SameBytes(Row a, Row b) {
    Compare([&](bool first, uint32_t* d, const uint32_t* s, int32_t n) { (first ? a : b)(d, s, n); });
}
// The same at a range of opacities (0 and 255 included where the kernels take them).
inline void SameBytesWithOpacity(RowOpacity a, RowOpacity b, std::initializer_list<uint32_t> opacities) {
    for (uint32_t o : opacities) {
        SCOPED_TRACE(o);
        Compare([&](bool first, uint32_t* d, const uint32_t* s, int32_t n) { (first ? a : b)(d, s, n, o); });
    }
}

}  // namespace row_compare
