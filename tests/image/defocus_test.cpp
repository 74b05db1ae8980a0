/*
 * Checks the defocus filter against a slow, direct computation of the same rule. Random pictures
 * go through both the filter and Reference, and the two pixel lists must agree exactly. The tone
 * table has check values of its own, because Reference reads that same table and would follow a
 * wrong entry. Radius 0, a negative radius and missing pictures are tested without Reference,
 * which divides by a sample count that is above zero only from radius 1 up.
 */
#include "image/defocus.h"

#include <gtest/gtest.h>

#include <random>

#include "picture_file_test_util.h"

using namespace pftest;

namespace {

// The rule written out directly: average of T over the in-picture disc samples.
std::vector<uint32_t> Reference(IQBg* src, int r) {
    const auto t = BgFocusOutFilter::ToneTable();
    const int w = src->GetSizePtr()->cx, h = src->GetSizePtr()->cy;
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t s[3] = {0, 0, 0}, n = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    // The comparison is strict, so the rim is left out: radius 1 keeps the centre
                    // pixel alone, radius 2 keeps 9 samples and radius 3 keeps 25. The centre
                    // passes for every radius from 1 up, so n is at least 1 at the division.
                    if (dx * dx + dy * dy >= r * r) continue;
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    const uint32_t p = src->GetRows()[yy][xx];
                    for (int c = 0; c < 3; ++c) s[c] += uint32_t(t[(p >> (8 * c)) & 255]);
                    ++n;
                }
            uint32_t v = 0;
            // Table values above 255 enter the sum uncapped and the limit applies to the average:
            // samples of 255 and 0 give (366 + 0) / 2 = 183. The top byte of v stays 0.
            for (int c = 0; c < 3; ++c) v |= std::min<uint32_t>(255, s[c] / n) << (8 * c);
            out[size_t(y) * size_t(w) + size_t(x)] = v;
        }
    return out;
}

TEST(Defocus, ToneTableCheckValues) {
    const auto t = BgFocusOutFilter::ToneTable();
    for (int i = 0; i <= 27; ++i) EXPECT_EQ(t[i], 0) << i;
    const std::pair<int, int> checks[] = {{28, 2},    {40, 26},   {79, 82},   {80, 84},   {128, 135}, {159, 168},
                                          {160, 170}, {200, 230}, {212, 254}, {213, 256}, {255, 366}};
    for (auto [i, v] : checks) EXPECT_EQ(t[i], v) << i;
}

TEST(Defocus, MatchesTheDiscAverageOnRandomPictures) {
    std::mt19937 rng(7);
    // Some pictures are smaller than the disc: in 3 x 3 with radius 7 each disc covers the whole
    // picture, so every result is the average of the same nine pixels.
    const std::tuple<int, int, int> cases[] = {{40, 30, 7},   {17, 23, 3}, {3, 3, 7},    {16, 15, 7},
                                               {20, 20, 1},   {1, 9, 2},   {30, 2, 4},   {15, 16, 7},
                                               {203, 151, 7}, {97, 61, 5}, {64, 300, 11}};
    for (auto [w, h, r] : cases) {
        ref_ptr<IQBg> src = Pattern(w, h, true, rng());
        ref_ptr<IQBg> dst = MakeRef<QLibBg>();
        dst->Create(5, 5, true, false);  // re-created at the source's size
        BgFocusOutFilter f(src.Get(), r);
        f.Apply(dst.Get());
        EXPECT_FALSE(dst->HasAlpha());
        ASSERT_EQ(dst->GetSizePtr()->cx, w);
        ASSERT_EQ(dst->GetSizePtr()->cy, h);
        EXPECT_EQ(PixelsOf(dst.Get()), Reference(src.Get(), r)) << w << "x" << h << " r" << r;
    }
}

TEST(Defocus, UniformAndSpecialRadii) {
    const auto t = BgFocusOutFilter::ToneTable();
    for (uint32_t v : {0u, 27u, 128u, 212u, 255u}) {
        ref_ptr<IQBg> src = MakeRef<QLibBg>();
        src->Create(24, 19, false, false);
        src->Fill(v | v << 8 | v << 16, nullptr);
        ref_ptr<IQBg> dst = MakeRef<QLibBg>();
        BgFocusOutFilter(src.Get(), 7).Apply(dst.Get());
        const uint32_t e = std::min<uint32_t>(255, uint32_t(t[v]));
        for (uint32_t p : PixelsOf(dst.Get())) ASSERT_EQ(p, e | e << 8 | e << 16) << v;
    }
    // Radius 0 copies (opaque source), a negative radius leaves the destination cleared.
    ref_ptr<IQBg> src = Pattern(6, 4, false, 3);
    src->SetAlpha(true);
    ref_ptr<IQBg> dst = MakeRef<QLibBg>();
    BgFocusOutFilter(src.Get(), 0).Apply(dst.Get());
    // Radius 0 bypasses the tone table as well: the expected colours are the source's own, with
    // the top byte cleared.
    auto want = PixelsOf(src.Get());
    for (auto& p : want) p &= 0x00FFFFFF;
    EXPECT_EQ(PixelsOf(dst.Get()), want);
    BgFocusOutFilter(src.Get(), -3).Apply(dst.Get());
    for (uint32_t p : PixelsOf(dst.Get())) EXPECT_EQ(p, 0u);
    // No destination, no source: nothing happens.
    BgFocusOutFilter(src.Get(), 3).Apply(nullptr);
    ref_ptr<IQBg> untouched = Pattern(2, 2, false);
    const auto before = PixelsOf(untouched.Get());
    BgFocusOutFilter(nullptr, 3).Apply(untouched.Get());
    EXPECT_EQ(PixelsOf(untouched.Get()), before);
}

}  // namespace
