// The two-scale Lanczos stretch: with one scale it is the one-scale resampler byte for
// byte; with two it follows a separable model of the same weights per axis, fills the
// whole destination, and puts each edge of the picture where its own axis's scale does.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "image/lanczos.h"
#include "image/lanczos_stretch.h"
#include "image_test_util.h"

using namespace imagetest;

namespace {

// Weights of destination index i along an axis (first source index, weights), from
// the formula in double precision.
std::vector<std::pair<int32_t, double>> ModelTaps(int32_t src, int32_t dst, int32_t i) {
    const float r = float(src) / float(dst);
    const double rd = r;
    const bool enlarge = src < dst;
    const int32_t t0 = enlarge ? -2 : int32_t(std::trunc(-2.0f * r));
    const int32_t t1 = enlarge ? 2 : int32_t(std::trunc(2.0f * r));
    const double c = (i + 0.5) * rd;
    const int32_t b = int32_t(std::floor(c));
    std::vector<std::pair<int32_t, double>> out;
    for (int32_t t = t0; t <= t1; ++t) {
        if (b + t < 0 || b + t >= src) continue;
        const double d =
            enlarge ? std::fabs(b + t + 0.5 - c) : std::fabs((b + t + 0.5) / rd - (std::floor((b + 0.5) / rd) + 0.5));
        out.push_back({b + t, LanczosWeight(d)});
    }
    return out;
}

void ExpectSeparableModel(IQBg* src, IQBg* dst) {
    const int32_t sw = src->GetSizePtr()->cx, sh = src->GetSizePtr()->cy;
    const int32_t dw = dst->GetSizePtr()->cx, dh = dst->GetSizePtr()->cy;
    int worst = 0;
    for (int32_t y = 0; y < dh; ++y) {
        const auto wy = ModelTaps(sh, dh, y);
        for (int32_t x = 0; x < dw; ++x) {
            const auto wx = ModelTaps(sw, dw, x);
            double sum[3] = {}, weight = 0;
            for (auto [sy, a] : wy)
                for (auto [sx, b] : wx) {
                    const uint32_t p = Px(src, sx, sy);
                    for (int i = 0; i < 3; ++i) sum[i] += a * b * Ch(p, i);
                    weight += a * b;
                }
            const uint32_t got = Px(dst, x, y);
            ASSERT_EQ(Ch(got, 3), 0u);
            for (int i = 0; i < 3; ++i) {
                const double want = weight != 0 ? std::clamp(sum[i] / weight, 0.0, 255.0) : 0.0;
                worst = std::max(worst, int(std::lround(std::fabs(want - Ch(got, i)))));
            }
        }
    }
    EXPECT_LE(worst, 1);
}

}  // namespace

// Sizes whose two scales are equal: the stretch is the one-scale resampler, byte for
// byte (alpha included), so the pictures it already made do not change.
TEST(LanczosStretch, OneScaleIsTheOneScaleResamplerExactly) {
    std::mt19937 rng(5109);
    struct Case {
        int32_t sw, sh, dw, dh;
    } cases[] = {{40, 30, 80, 60}, {64, 48, 16, 12}, {30, 30, 45, 45}, {320, 240, 800, 600}, {25, 17, 25, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        ref_ptr<IQBg> src = NewBg(c.sw, c.sh, true), one = NewBg(c.dw, c.dh, false), two = NewBg(c.dw, c.dh, false);
        FillRandom(src.Get(), rng);
        FillRandom(two.Get(), rng);  // every byte must be written over
        ASSERT_EQ(LanczosResizeBg(src.Get(), one.Get(), 3), QLIB_S_OK);
        ASSERT_EQ(LanczosStretchBg(src.Get(), two.Get(), 3), QLIB_S_OK);
        EXPECT_EQ(Snapshot(one.Get()), Snapshot(two.Get()));
    }
}

TEST(LanczosStretch, TwoScalesFollowTheSeparableModel) {
    std::mt19937 rng(2);
    struct Case {
        int32_t sw, sh, dw, dh;
    } cases[] = {
        {16, 8, 40, 40},   // both up, by 2.5 and 5
        {40, 10, 20, 30},  // across down, down up
        {9, 30, 27, 10},   // across up, down down
        {20, 20, 20, 33},  // one axis keeps its length
        {64, 48, 30, 7},   // both down, by other factors
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        ref_ptr<IQBg> src = NewBg(c.sw, c.sh, true), dst = NewBg(c.dw, c.dh, false);
        FillRandom(src.Get(), rng);
        ASSERT_EQ(LanczosStretchBg(src.Get(), dst.Get()), QLIB_S_OK);
        ExpectSeparableModel(src.Get(), dst.Get());
    }
}

// A wide, flat picture on a 4:3 screen: the one-scale resampler leaves the rows below
// the scaled source black; the stretch fills them, and the picture's halves meet at the
// middle of each axis.
TEST(LanczosStretch, TheWholePictureFillsTheDestination) {
    const int32_t sw = 100, sh = 40, dw = 200, dh = 200;
    ref_ptr<IQBg> src = NewBg(sw, sh, false), dst = NewBg(dw, dh, false), one = NewBg(dw, dh, false);
    // Quarters: red, green above; blue, white below.
    const uint32_t colours[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu};
    for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x) Px(src.Get(), x, y) = colours[(y >= sh / 2) * 2 + (x >= sw / 2)];
    ASSERT_EQ(LanczosResizeBg(src.Get(), one.Get()), QLIB_S_OK);
    EXPECT_EQ(Px(one.Get(), 50, dh - 1), 0u);  // the fault this fixes
    ASSERT_EQ(LanczosStretchBg(src.Get(), dst.Get()), QLIB_S_OK);
    // Away from the seams (within the kernel's reach of 3 source pixels: 6 across, 15
    // down) every pixel is its quarter's colour.
    for (int32_t y = 0; y < dh; ++y) {
        if (std::abs(y - dh / 2) < 15) continue;
        for (int32_t x = 0; x < dw; ++x) {
            if (std::abs(x - dw / 2) < 6) continue;
            ASSERT_EQ(Px(dst.Get(), x, y), colours[(y >= dh / 2) * 2 + (x >= dw / 2)]) << x << "," << y;
        }
    }
}

TEST(LanczosStretch, FailuresAreReported) {
    ref_ptr<IQBg> a = NewBg(8, 8, false);
    EXPECT_EQ(LanczosStretchBg(nullptr, a.Get()), QLIB_E_FAIL);
    EXPECT_EQ(LanczosStretchBg(a.Get(), nullptr), QLIB_E_FAIL);
}
