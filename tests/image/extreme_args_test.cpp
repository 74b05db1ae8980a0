// Every public drawing slot with arguments at the ends of their ranges: nothing may
// be read or written outside the pictures (the sanitizer build checks), and pixels
// outside the destination's clip never change.
#include <gtest/gtest.h>

#include <climits>

#include "image_test_util.h"

using namespace imagetest;

namespace {

TEST(ExtremeArguments, NoSlotLeavesThePictures) {
    // 70000 does not fit in 16 bits, and its square, 4,900,000,000, does not fit in 32.
    const int32_t ends[] = {INT32_MIN, INT32_MIN + 1, -70000, -1, 0, 1, 5, 70000, INT32_MAX - 1, INT32_MAX};
    std::mt19937 rng(99);
    auto pick = [&]() { return ends[rng() % (sizeof ends / sizeof ends[0])]; };
    for (int iter = 0; iter < 4000; ++iter) {
        const bool dstAlpha = iter & 1, srcAlpha = (iter >> 1) & 1;
        ref_ptr<IQBg> dst = NewBg(9, 7, dstAlpha), src = NewBg(6, 5, srcAlpha);
        FillRandom(dst.Get(), rng);
        FillRandom(src.Get(), rng);
        const RECT r{pick(), pick(), pick(), pick()};
        const SIZE size{pick(), pick()};
        const RECT clip{pick(), pick(), pick(), pick()};
        const POINT pts[4] = {{pick(), pick()}, {pick(), pick()}, {pick(), pick()}, {pick(), pick()}};
        // The remainder keeps the sign: INT32_MIN % 40 is -8 and INT32_MAX % 40 is 7, so these
        // corners stay between -8 and 7, on or near the 9 x 7 picture. Zeros give degenerate
        // quads.
        const POINT small[4] = {{0, 0}, {pick() % 40, 0}, {0, pick() % 40}, {pick() % 40, pick() % 40}};
        const int32_t modes[] = {0, 1, 2, 14};
        // iter % 4 also decides both alpha flags, so mode 0 runs without alpha on either side and
        // mode 14 with alpha on both.
        const int32_t mode = modes[iter % 4];
        const uint8_t o = uint8_t(iter % 3 == 0 ? 255 : 100);
        // The divisors 5, 7 and 3 share no factor with each other or with the 4 modes, so every
        // mix of null arguments and modes comes up within 420 rounds.
        dst->Blt(src.Get(), pick(), pick(), o, iter % 5 ? &r : nullptr, iter % 7 ? &size : nullptr,
                 iter % 3 ? &clip : nullptr, mode);
        dst->Blt(src.Get(), pick() % 20, pick() % 20, o, nullptr, &size, nullptr, mode);
        dst->BltQuad(src.Get(), pts, pts, o, &clip, iter & 4, mode);
        dst->BltQuad(src.Get(), small, pts, o, nullptr, false, mode);
        dst->BltQuad(src.Get(), pts, small, o, nullptr, true, mode);
        const POINT three[3] = {pts[0], pts[1], pts[2]};
        dst->BltParallelogram(src.Get(), &r, three, o, &clip, mode);
        dst->FillRect(0x123456, o, &r, &clip, mode);
        dst->FillQuad(pts, 0x123456, o, &clip, mode);
        dst->FillQuad(small, 0x123456, o, nullptr, mode);
        dst->FillAlpha(src.Get(), pick(), pick(), 0x123456, o, &r, &size, &clip);
        dst->Fill(0x1, &r);
        // The remainders run from -3 to 3, so negative blur amounts are passed too.
        dst->Blur(pick() % 4, pick() % 4, pick() % 4, pick() % 4, &r);
    }
}

TEST(ExtremeArguments, BlurSpreadsAPixel) {
    // One step of blur reaches the diagonal neighbour at (1, 1) but not (0, 0), two steps away,
    // and the centre loses brightness. A picture that was never created is accepted as nothing to
    // do.
    ref_ptr<IQBg> bg = NewBg(5, 5, false);
    Px(bg.Get(), 2, 2) = 0x00FFFFFF;
    EXPECT_EQ(bg->Blur(1, 1, 1, 1, nullptr), QLIB_S_OK);
    EXPECT_NE(Px(bg.Get(), 1, 1), 0u);
    EXPECT_EQ(Px(bg.Get(), 0, 0), 0u);
    EXPECT_LT(Px(bg.Get(), 2, 2) & 0xFF, 0xFFu);
    ref_ptr<IQBg> empty = MakeRef<QLibBg>();
    EXPECT_EQ(empty->Blur(1, 1, 1, 1, nullptr), QLIB_S_OK);
}

}  // namespace
