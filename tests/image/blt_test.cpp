// IQBg::Blt: the worked values of each mode and a property test of random calls
// against the scalar model.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "blt_model.h"
#include "image/opaque_blt.h"
#include "pixel/rect_dispatch.h"

using namespace imagetest;

namespace {

// One source pixel blitted once onto one destination pixel.
struct PixelCase {
    // Printed when the case fails, as the loop gives no other hint of which row it was on.
    const char* name;
    bool dstAlpha, srcAlpha;
    int32_t mode;
    uint8_t opacity;
    // Raw pixel words with the top byte included, so a case also fixes what happens to that byte
    // in pictures without alpha.
    uint32_t d, s, expected;
};

TEST(Blt, WorkedPixelValues) {
    // The odd-looking results come from rounding down. White at alpha 128 over black is 255 * 128
    // >> 8 = 127. Opacity 128 over 0 gives 126 because 255 * 128 / 512 is cut to 63 and then
    // doubled; opacity 254 gives 2 * 126 = 252 the same way. Additive white over black is 255 *
    // 255 >> 8 = 254.
    const PixelCase cases[] = {
        // Over onto a destination with alpha.
        {"over half red on opaque blue", true, true, 0, 255, Pixel(255, 0, 0, 255), Pixel(0, 0, 255, 128),
         Pixel(127, 0, 128, 255)},
        {"over full alpha at 128 on empty", true, true, 0, 128, Pixel(9, 9, 9, 0), Pixel(10, 20, 30, 255),
         Pixel(10, 20, 30, 128)},
        {"over alpha 0 on alpha 0", true, true, 0, 77, Pixel(1, 2, 3, 0), Pixel(50, 60, 70, 0), Pixel(1, 2, 3, 0)},
        {"over opaque source", true, false, 0, 255, Pixel(1, 2, 3, 40), Pixel(50, 60, 70, 0), Pixel(50, 60, 70, 255)},
        {"mode 1 onto alpha is over", true, true, 1, 255, Pixel(255, 0, 0, 255), Pixel(0, 0, 255, 128),
         Pixel(127, 0, 128, 255)},
        {"mode 2 onto alpha is over", true, true, 2, 255, Pixel(255, 0, 0, 255), Pixel(0, 0, 255, 128),
         Pixel(127, 0, 128, 255)},
        // Onto a destination without alpha.
        {"alpha 128 white over black", false, true, 0, 255, Pixel(0, 0, 0, 0), Pixel(255, 255, 255, 128),
         Pixel(127, 127, 127, 0)},
        {"alpha 128 black over white", false, true, 0, 255, Pixel(255, 255, 255, 0), Pixel(0, 0, 0, 128),
         Pixel(127, 127, 127, 0)},
        {"alpha 255 copies colour, alpha 0", false, true, 0, 255, Pixel(1, 2, 3, 9), Pixel(4, 5, 6, 255),
         Pixel(4, 5, 6, 0)},
        {"alpha 0 leaves the pixel", false, true, 0, 255, Pixel(1, 2, 3, 9), Pixel(4, 5, 6, 0), Pixel(1, 2, 3, 9)},
        {"opacity 128 of 255 over 0", false, false, 0, 128, Pixel(0, 0, 0, 0), Pixel(255, 255, 255, 255),
         Pixel(126, 126, 126, 126)},
        {"opacity 254 of 255 over 0", false, false, 0, 254, Pixel(0, 0, 0, 0), Pixel(255, 255, 255, 0),
         Pixel(252, 252, 252, 0)},
        {"opaque copy at 255", false, false, 0, 255, Pixel(0, 0, 0, 0), Pixel(1, 2, 3, 4), Pixel(1, 2, 3, 4)},
        {"additive black lowers by one", false, false, 1, 255, Pixel(1, 128, 255, 0), Pixel(0, 0, 0, 0),
         Pixel(0, 127, 254, 0)},
        {"additive white over black", false, false, 1, 255, Pixel(0, 0, 0, 0), Pixel(255, 255, 255, 0),
         Pixel(254, 254, 254, 0)},
        {"additive with alpha 0 leaves", false, true, 1, 200, Pixel(7, 8, 9, 10), Pixel(255, 255, 255, 0),
         Pixel(7, 8, 9, 10)},
        {"mode 3 draws nothing", false, false, 3, 255, Pixel(7, 8, 9, 10), Pixel(255, 255, 255, 0), Pixel(7, 8, 9, 10)},
    };
    for (const PixelCase& c : cases) {
        // New pictures for every case, so no result can carry over into the next one.
        ref_ptr<IQBg> dst = NewBg(1, 1, c.dstAlpha), src = NewBg(1, 1, c.srcAlpha);
        Px(dst.Get(), 0, 0) = c.d;
        Px(src.Get(), 0, 0) = c.s;
        // Success is expected for every row, including those that draw nothing such as mode 3.
        EXPECT_EQ(dst->Blt(src.Get(), 0, 0, c.opacity, nullptr, nullptr, nullptr, c.mode), QLIB_S_OK);
        EXPECT_EQ(Px(dst.Get(), 0, 0), c.expected) << c.name;
    }
}

// Opacity 0 succeeds without drawing in each listed mode, while a null source is reported as a
// failure.
TEST(Blt, OpacityZeroAndMissingSource) {
    ref_ptr<IQBg> dst = NewBg(2, 2, false), src = NewBg(2, 2, false);
    // White on a zeroed destination makes any drawing visible in the single check after the loop.
    src->Fill(0xFFFFFF, nullptr);
    for (int mode : {0, 1, 2, 14}) EXPECT_EQ(dst->Blt(src.Get(), 0, 0, 0, nullptr, nullptr, nullptr, mode), QLIB_S_OK);
    EXPECT_EQ(Px(dst.Get(), 1, 1), 0u);
    EXPECT_EQ(dst->Blt(nullptr, 0, 0, 255, nullptr, nullptr, nullptr, 0), QLIB_E_FAIL);
}

TEST(Blt, ScaledNearestStepping) {
    // Onto pictures without alpha the source pixel is used before the advance
    // (2 -> 4 reads 0, 0, 0, 1); onto pictures with alpha the advance comes first
    // (0, 0, 1, 1).
    for (bool dstAlpha : {false, true}) {
        ref_ptr<IQBg> dst = NewBg(4, 1, dstAlpha), src = NewBg(2, 1, false);
        Px(src.Get(), 0, 0) = 0x000010;
        Px(src.Get(), 1, 0) = 0x000020;
        SIZE four{4, 1};
        dst->Blt(src.Get(), 0, 0, 255, nullptr, &four, nullptr, 0);
        // A source without alpha at opacity 255 writes alpha 255 onto a picture with alpha. Onto
        // one without, the source word is copied as it is, and its top byte is 0 here.
        const uint32_t a = dstAlpha ? 0xFF000000u : 0;
        const uint32_t expect[2][4] = {{0x10, 0x10, 0x10, 0x20}, {0x10, 0x10, 0x20, 0x20}};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Px(dst.Get(), i, 0), expect[dstAlpha][i] | a) << dstAlpha << " " << i;
    }
}

TEST(Blt, ClippedScaledBlitSamplesLikeTheUnclippedOne) {
    // Drawing a scaled picture piece by piece (as the sprites draw into dirty
    // rectangles) gives the same pixels as drawing it whole: 24 -> 36 columns clipped
    // at 3 used to start one source column further.
    for (bool dstAlpha : {false, true}) {
        ref_ptr<IQBg> src = NewBg(24, 18, true);
        // Each pixel stores its own column in the second byte and its row in the lowest, so a
        // mismatch tells directly which source pixel was read.
        for (int32_t y = 0; y < 18; ++y)
            for (int32_t x = 0; x < 24; ++x) Px(src.Get(), x, y) = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
        // The sizes mix enlarging and shrinking per axis, mostly at ratios that are not whole,
        // since that is where the error term of the walk matters. For 24 -> 36 onto a picture
        // without alpha the columns run 0, 0, 1, 1, 2, so a piece that starts at the fourth column
        // has to begin with source column 1.
        const SIZE sizes[] = {{36, 15}, {16, 40}, {48, 36}, {7, 5}};
        for (const SIZE& size : sizes) {
            // Even the largest extents, 5 + 48 columns and 3 + 40 rows, fit into 64, so the whole
            // blit is never cut by the picture's edge.
            ref_ptr<IQBg> whole = NewBg(64, 64, dstAlpha), pieces = NewBg(64, 64, dstAlpha);
            whole->Blt(src.Get(), 5, 3, 255, nullptr, &size, nullptr, 0);
            // Pieces of 5 x 7 cover every pixel exactly once. Neither 5 nor 7 divides 64, so the
            // last pieces reach beyond the picture and are cut by its edge as well as by the clip.
            for (int32_t top = 0; top < 64; top += 7)
                for (int32_t left = 0; left < 64; left += 5) {
                    const RECT clip{left, top, left + 5, top + 7};
                    pieces->Blt(src.Get(), 5, 3, 255, nullptr, &size, &clip, 0);
                }
            for (int32_t y = 0; y < 64; ++y)
                for (int32_t x = 0; x < 64; ++x)
                    ASSERT_EQ(Px(pieces.Get(), x, y), Px(whole.Get(), x, y))
                        << size.cx << "x" << size.cy << " at " << x << "," << y << " alpha " << dstAlpha;
        }
    }
}

// Four columns from two have a step of 0.5 and start at 0.5. The first pixel is therefore halfway,
// 100, and the other three sit at or past the last source column, 200.
TEST(Blt, SmoothStretchOfTwoPixels) {
    // The destination is wider than the stretch, so the columns at 0 and 5 show that nothing
    // spills over on either side.
    ref_ptr<IQBg> dst = NewBg(8, 3, false), src = NewBg(2, 1, false);
    Px(src.Get(), 0, 0) = Pixel(0, 0, 0, 0);
    Px(src.Get(), 1, 0) = Pixel(200, 200, 200, 0);
    SIZE four{4, 1};
    dst->Blt(src.Get(), 1, 1, 255, nullptr, &four, nullptr, 2);
    EXPECT_EQ(Px(dst.Get(), 1, 1), Pixel(100, 100, 100, 0));
    EXPECT_EQ(Px(dst.Get(), 2, 1), Pixel(200, 200, 200, 0));
    EXPECT_EQ(Px(dst.Get(), 3, 1), Pixel(200, 200, 200, 0));
    EXPECT_EQ(Px(dst.Get(), 4, 1), Pixel(200, 200, 200, 0));
    EXPECT_EQ(Px(dst.Get(), 5, 1), 0u);
    EXPECT_EQ(Px(dst.Get(), 0, 1), 0u);
}

TEST(Blt, SmoothStretchRepeatsTheBottomRow) {
    const int32_t h = 5;
    ref_ptr<IQBg> dst = NewBg(1, 2 * h, false), src = NewBg(1, h, false);
    // Two lanes with different slopes, 40 and 10 per row, give one step that halves evenly and one
    // that has to be rounded.
    for (int y = 0; y < h; ++y) Px(src.Get(), 0, y) = Pixel(uint32_t(40 * y), uint32_t(10 * y), 0, 0);
    SIZE size{1, 2 * h};
    dst->Blt(src.Get(), 0, 0, 255, nullptr, &size, nullptr, 2);
    // With twice the height the samples lie at (y + 1) / 2. For h = 5, rows 7, 8 and 9 sample at
    // 4, 4.5 and 5, all of which end on the last source row, 4.
    for (int y = 2 * h - 3; y < 2 * h; ++y) EXPECT_EQ(Px(dst.Get(), 0, y), Px(src.Get(), 0, h - 1)) << y;
    // The halfway value with the blit's rounding: 120 to 160 gives 140, but 30 to 40 gives 34 and
    // not 35, because 2.5 is cut to 2 before doubling.
    auto lerp = [](int32_t a, int32_t b) { return uint32_t(a + 2 * ((b - a) * 128 * 128 >> 16)); };
    EXPECT_EQ(Px(dst.Get(), 0, 2 * h - 4),
              Pixel(lerp(40 * (h - 2), 40 * (h - 1)), lerp(10 * (h - 2), 10 * (h - 1)), 0, 0));
}

TEST(Blt, SmoothAtEqualSizeIsModeZero) {
    std::mt19937 rng(5);
    for (bool srcAlpha : {false, true})
        for (uint8_t o : {uint8_t(255), uint8_t(77)}) {
            ref_ptr<IQBg> a = NewBg(6, 5, false), b = NewBg(6, 5, false), src = NewBg(4, 3, srcAlpha);
            FillRandom(a.Get(), rng);
            // Both destinations must start out identical, otherwise pixels outside the 4 x 3 area
            // would already differ.
            b->CopyFrom(a.Get());
            FillRandom(src.Get(), rng);
            SIZE same{4, 3};
            // The size has to be passed: without one, mode 2 would stretch the source over the
            // whole 6 x 5 destination.
            a->Blt(src.Get(), 1, 1, o, nullptr, &same, nullptr, 2);
            b->Blt(src.Get(), 1, 1, o, nullptr, nullptr, nullptr, 0);
            EXPECT_EQ(Snapshot(a.Get()), Snapshot(b.Get()));
        }
}

TEST(Blt, OverlayGoesThroughTheLayerBlend) {
    std::mt19937 rng(9);
    for (bool dstAlpha : {false, true}) {
        // ref starts as a copy of dst and takes the direct BlendRect call, which makes that
        // function the yardstick for mode 14. The scalar model has no rule for it.
        ref_ptr<IQBg> dst = NewBg(5, 4, dstAlpha), src = NewBg(5, 4, true), ref = NewBg(5, 4, dstAlpha);
        FillRandom(dst.Get(), rng);
        FillRandom(src.Get(), rng);
        ref->CopyFrom(dst.Get());
        ref->SetAlpha(dstAlpha);
        // Smaller than the pictures on all sides, so the comparison also covers the untouched
        // border.
        RECT clip{1, 1, 4, 3};
        dst->Blt(src.Get(), 0, 0, 200, nullptr, nullptr, &clip, 14);
        PixelSurface r{ref->GetPixels(), ref->GetPitch(), 5, 4};
        PixelSurface s{src->GetPixels(), src->GetPitch(), 5, 4};
        // The blit is placed at 0, 0, so source and destination coordinates agree and the clip
        // serves as the source rectangle, with its corner as the target position.
        BlendRect(r, 1, 1, &s, PixelRect{1, 1, 4, 3}, BlendOp::LayerOverlay, 200, dstAlpha);
        EXPECT_EQ(Snapshot(dst.Get()), Snapshot(ref.Get()));
        // Different sizes draw nothing.
        auto before = Snapshot(dst.Get());
        SIZE other{3, 3};
        dst->Blt(src.Get(), 0, 0, 200, nullptr, &other, nullptr, 14);
        EXPECT_EQ(Snapshot(dst.Get()), before);
    }
}

// Watches the rebuild counter of the additive blit's weight tables: a repeated opacity must reuse
// them and a new one must rebuild them once.
TEST(Blt, AdditiveWeightTablesRebuildOnlyForNewOpacity) {
    // The source needs alpha, because the table looked at here is indexed by the source's alpha.
    ref_ptr<IQBg> dst = NewBg(2, 2, false), src = NewBg(2, 2, true);
    src->Fill(0x80FFFFFF, nullptr);
    AlphaWeightTables& tables = AddBltAlphaWeights();
    dst->Blt(src.Get(), 0, 0, 100, nullptr, nullptr, nullptr, 1);
    // Read after a first blit, since whether that one builds depends on the opacity an earlier
    // test left behind.
    const uint32_t builds = tables.builds;
    dst->Blt(src.Get(), 0, 0, 100, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(tables.builds, builds);
    dst->Blt(src.Get(), 0, 0, 101, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(tables.builds, builds + 1);
    // Entries: t = hi(a * o) (o at 255), u = 255.
    EXPECT_EQ(tables.src[128] & 255, (128u * 101) >> 8);
    EXPECT_EQ(tables.src[255] & 255, 101u);
    EXPECT_EQ(tables.dst[17], 0xFFFFFFu);
}

// Covers the sizes, position and rectangles of a failing call; mode, opacity and alpha are printed
// by the caller.
std::string Describe(const BltCall& c, const PictureData& d, const PictureData& s) {
    auto r = [](const std::optional<RECT>& o) {
        return o ? "{" + std::to_string(o->left) + "," + std::to_string(o->top) + "," + std::to_string(o->right) + "," +
                       std::to_string(o->bottom) + "}"
                 : std::string("null");
    };
    return "dst " + std::to_string(d.w) + "x" + std::to_string(d.h) + " src " + std::to_string(s.w) + "x" +
           std::to_string(s.h) + " at " + std::to_string(c.x) + "," + std::to_string(c.y) + " srcRect " + r(c.srcRect) +
           " size " + (c.dstSize ? std::to_string(c.dstSize->cx) + "x" + std::to_string(c.dstSize->cy) : "null") +
           " clip " + r(c.clip);
}

// Random calls, including rectangles outside both pictures, against the model.
TEST(BltProperty, RandomCallsMatchTheModel) {
    // The fixed seed makes a failing iteration come back on the next run of the same build.
    std::mt19937 rng(20261214);
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    // The right and bottom edges are drawn independently of left and top, so empty and inverted
    // rectangles turn up too.
    auto rect = [&]() { return RECT{uni(-6, 12), uni(-6, 12), uni(-6, 16), uni(-6, 16)}; };
    // Repeated entries make modes 0 and 2 more frequent. Mode 3 stands for the modes that draw
    // nothing without alpha, and 14 gets only the clip check unless its opacity is 0.
    const int32_t modes[] = {0, 0, 1, 2, 2, 3, 14};
    int modelled = 0;
    for (int iter = 0; iter < 6000; ++iter) {
        ref_ptr<IQBg> dst = NewBg(uni(1, 12), uni(1, 12), uni(0, 1) == 1);
        ref_ptr<IQBg> src = NewBg(uni(1, 10), uni(1, 10), uni(0, 1) == 1);
        FillRandom(dst.Get(), rng);
        FillRandom(src.Get(), rng);
        BltCall c;
        c.x = uni(-14, 14);
        c.y = uni(-14, 14);
        const int op = uni(0, 3);
        // A quarter of the calls use 255 and a quarter 0, because both take paths of their own; an
        // even draw would rarely hit them.
        c.opacity = uint8_t(op == 0 ? 255 : op == 1 ? 0 : uni(1, 254));
        if (uni(0, 2) > 0) c.srcRect = rect();
        // Zero and negative sizes are included: the nearest modes draw nothing for them, and
        // mirrored smooth stretches are left out by the model.
        if (uni(0, 2) > 0) c.dstSize = SIZE{uni(-3, 24), uni(-3, 24)};
        if (uni(0, 1) > 0) c.clip = rect();
        c.mode = modes[uni(0, 6)];
        // Both copies are taken before the call, as the model needs the destination pixels that
        // the blit is about to overwrite.
        const PictureData before = Data(dst.Get()), source = Data(src.Get());
        ASSERT_EQ(RunBlt(dst.Get(), src.Get(), c), QLIB_S_OK);
        const auto after = Snapshot(dst.Get());
        // Never outside the clip.
        for (int32_t y = 0; y < before.h; ++y)
            for (int32_t x = 0; x < before.w; ++x)
                if (c.clip && (x < c.clip->left || x >= c.clip->right || y < c.clip->top || y >= c.clip->bottom)) {
                    // Runs before the model is asked, so calls it does not cover are still held to
                    // their clip.
                    ASSERT_EQ(after[size_t(y * before.w + x)], before.At(x, y)) << iter;
                }
        auto expected = ModelBlt(before, source, c);
        if (!expected) continue;
        ++modelled;
        ASSERT_EQ(after, *expected) << "iteration " << iter << " mode " << c.mode << " opacity " << int(c.opacity)
                                    << " dst alpha " << before.alpha << " src alpha " << source.alpha << "\n"
                                    << Describe(c, before, source);
    }
    // Guards against a model that declines too much, which would let the loop pass while comparing
    // little.
    EXPECT_GT(modelled, 4000);
}

}  // namespace

namespace {

// The four-pixel row loops against the pixel formulas on long random rows.
TEST(FourPixelRows, MatchTheModelOnLongRows) {
    std::mt19937 rng(11);
    for (int variant = 0; variant < 8; ++variant) {
        // Variants 0 to 3 draw onto a picture without alpha and 4 to 7 onto one with it. The
        // opacity repeats every four, so each kind of destination meets all four values.
        const bool dstAlpha = variant >= 4;
        const uint8_t o = std::array<uint8_t, 4>{255, 1, 128, 254}[size_t(variant % 4)];
        // 1003 is 4 * 250 + 3, so an unscaled row ends with three pixels left over after the
        // groups of four.
        ref_ptr<IQBg> src = NewBg(1003, 2, true), dst = NewBg(1503, 2, dstAlpha);
        FillRandom(src.Get(), rng);
        FillRandom(dst.Get(), rng);
        for (int mode : {0, 1})
            for (bool srcAlpha : {true, false}) {
                FillRandom(src.Get(), rng);
                // Set after the refill and before Data is taken, so the model and the blit see the
                // same alpha state.
                src->SetAlpha(srcAlpha);
                // The destination is not refilled between rounds; each blit draws on the previous
                // result, so its state has to be copied anew.
                const PictureData before = Data(dst.Get());
                BltCall c;
                c.opacity = o;
                c.mode = mode;
                // Odd variants give widths of 1500, 1498, 1496 and 1494, so some scaled rows end
                // on a full group of four and some have two pixels left.
                if (variant % 2) c.dstSize = SIZE{1501 - variant, 2};  // scaled: gathered rows
                auto expected = ModelBlt(before, Data(src.Get()), c);
                ASSERT_TRUE(expected);
                RunBlt(dst.Get(), src.Get(), c);
                EXPECT_EQ(Snapshot(dst.Get()), *expected)
                    << int(o) << " " << srcAlpha << " " << dstAlpha << " " << mode;
            }
    }
}

}  // namespace

namespace {

// Blits whose loops keep weight tables run on several threads at once, each with
// its own opacities, and give the same pixels as on one thread.
TEST(BltThreads, ConcurrentBlitsKeepTheirOwnWeights) {
    std::mt19937 rng(21);
    ref_ptr<IQBg> src = NewBg(64, 64, true);
    FillRandom(src.Get(), rng);
    // The threads share only the source, which is read but not written. Destination and result
    // vector belong to one run alone.
    auto run = [&](int seed, std::vector<uint32_t>* out) {
        ref_ptr<IQBg> dst = NewBg(64, 64, false);
        dst->Fill(0x00404040, nullptr);
        for (int i = 0; i < 200; ++i) {
            // Stays within 1 to 254, so no blit takes the shortcut for 0 or the separate path for
            // 255. The seed shifts the sequence: run 0 starts at 1 and run 1 at 38, so threads
            // running together ask for different weights.
            const uint8_t o = uint8_t(1 + (seed * 37 + i * 11) % 254);
            dst->Blt(src.Get(), 0, 0, o, nullptr, nullptr, nullptr, i % 2);  // opacity blend, additive
        }
        *out = Snapshot(dst.Get());
    };
    std::vector<uint32_t> expected[4], actual[4];
    // The reference results are made one after another before any thread starts.
    for (int t = 0; t < 4; ++t) run(t, &expected[t]);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(run, t, &actual[t]);
    // All threads must be joined before actual is read, since each writes its vector at the very
    // end.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(actual[t], expected[t]) << t;
}

}  // namespace
