// Helpers of the row-kernel tests: random rows with guard words around them,
// run for every length 0..9 at several start offsets.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace guarded_rows {

constexpr int kMaxCount = 9;
constexpr int kOffsets[] = {0, 1, 2, 3};
constexpr uint32_t kGuard = 0xDEADBEEFu;

inline std::mt19937& Rng() {
    static std::mt19937 rng(12345);
    return rng;
}

template <typename T>
std::vector<T> RandomVec(size_t n) {
    std::vector<T> v(n);
    for (auto& x : v) x = static_cast<T>(Rng()());
    return v;
}

// Random pixels with a bias toward alpha 0 and 255 and equal channels.
inline std::vector<uint32_t> RandomPixels(size_t n) {
    std::vector<uint32_t> v(n);
    for (auto& x : v) {
        uint32_t p = Rng()();
        switch (Rng()() % 6) {
            case 0: p &= 0x00FFFFFFu; break;
            case 1: p |= 0xFF000000u; break;
            case 2: p = 0; break;
            default: break;
        }
        x = p;
    }
    return v;
}

// Runs body(count, offset) for every count 0..kMaxCount and offset.
inline void ForEachShape(const std::function<void(int, int)>& body) {
    for (int count = 0; count <= kMaxCount; ++count)
        for (int off : kOffsets) {
            SCOPED_TRACE(::testing::Message() << "count " << count << " offset " << off);
            body(count, off);
        }
}

// Compares a destination row of a kernel run against the model: `before` is the
// buffer before the run, elements [off, off + count) must equal `expected` and
// every other element must be unchanged.
template <typename T>
void ExpectRow(const std::vector<T>& before, const std::vector<T>& after, const std::vector<T>& expected, int off,
               int count) {
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i) {
        const bool inside = static_cast<int>(i) >= off && static_cast<int>(i) < off + count;
        const T want = inside ? expected[i - off] : before[i];
        ASSERT_EQ(want, after[i]) << "element " << i << (inside ? " (row)" : " (guard)");
    }
}

inline uint32_t Ch(uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }
inline uint32_t Px(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return (b & 0xFF) | ((g & 0xFF) << 8) | ((r & 0xFF) << 16) | ((a & 0xFF) << 24);
}
// floor division by a power of two of a possibly negative value.
inline int FloorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

}  // namespace guarded_rows
