// The picture blit rows onto pictures without alpha: worked values of the
// portable rows, the SSE2 and AVX2 rows against them byte for byte, and their
// installation by the feature word.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"
#include "pixel/picture_rows.h"
#include "row_compare_test_util.h"
#if defined(QLIB_PIXEL_SIMD)
#include "pixel/simd/simd_picture.h"
#endif

namespace {

using namespace row_compare;

TEST(PictureRows, WorkedValues) {
    // Transparent leaves all four bytes; opaque writes the colour with alpha 0.
    EXPECT_EQ(PictureAlphaToOpaquePixel(0x12345678u, 0x00FFFFFFu), 0x12345678u);
    EXPECT_EQ(PictureAlphaToOpaquePixel(0x12345678u, 0xFFABCDEFu), 0x00ABCDEFu);
    // A = 128: hi(200 * 128) + hi(100 * 128) = 100 + 50.
    EXPECT_EQ(PictureAlphaToOpaquePixel(0x00646464u, 0x80C8C8C8u), 0x00969696u);
    // Opacity 128, A = 255: t = 128; hi(200 * 128) + hi(100 * 127) = 100 + 49.
    EXPECT_EQ(PictureAlphaOpacityToOpaquePixel(0x00646464u, 0xFFC8C8C8u, 128), 0x00959595u);
    // d + 2 floor((s - d) * 64 / 256) = 100 + 2 * 25 for s - d = 100 at o = 128.
    EXPECT_EQ(PictureOpacityPixel(0x64646464u, 0xC8C8C8C8u, 128), 0x96969696u);
}

#if defined(QLIB_PIXEL_SIMD)

bool HasAvx2() { return (DetectCpuFeatures() & CPUF_AVX2) != 0; }

constexpr std::initializer_list<uint32_t> kOpacities = {0u, 1u, 127u, 128u, 254u, 255u};

TEST(PictureRows, Sse2RowsGiveThePortableBytes) {
    SameBytes(PictureAlphaToOpaqueRowSse2, PictureAlphaToOpaqueRow);
    SameBytesWithOpacity(PictureAlphaOpacityToOpaqueRowSse2, PictureAlphaOpacityToOpaqueRow, kOpacities);
    SameBytesWithOpacity(PictureOpacityToOpaqueRowSse2, PictureOpacityToOpaqueRow, kOpacities);
}

TEST(PictureRows, MixKeepingAlphaEveryByteAndOpacity) {
    // Every pair of source and destination bytes in every channel, at every opacity,
    // rows of every length up to 13 at the end (the partial lanes).
    std::vector<uint32_t> src(65536), a(65536), b(65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        src[i] = (i & 255) * 0x00010101u | (i >> 8) << 24;
        a[i] = (i >> 8) * 0x01010101u;
    }
    for (uint32_t o = 0; o < 256; ++o) {
        b = a;
        std::vector<uint32_t> c = a;
        PictureMixKeepAlphaRowSse2(b.data(), src.data(), 65536, o);
        PictureMixKeepAlphaRow(c.data(), src.data(), 65536, o);
        ASSERT_EQ(b, c) << "opacity " << o;
        for (uint32_t i = 0; i < 65536; i += 4099) {
            const uint32_t sc = i & 255, dc = i >> 8;
            ASSERT_EQ(c[i] & 255, o * sc / 255 + (255 - o) * dc / 255) << o << " " << i;
            ASSERT_EQ(c[i] >> 24, dc);  // the destination's alpha byte stays
        }
    }
    SameBytesWithOpacity(PictureMixKeepAlphaRowSse2, PictureMixKeepAlphaRow, kOpacities);
}

TEST(PictureRows, QuadAndSmoothRowsGiveThePortableBytes) {
    std::mt19937 rng(11);
    std::vector<uint32_t> source(64 * 48);
    for (auto& p : source) p = rng();
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(source.data());
    // The SSE2 forms, and the AVX2 ones where the processor has them (eight pixels a
    // step, the rest through the SSE2 forms: lengths up to 40 cover both).
    const bool avx2 = HasAvx2();
    for (int round = 0; round < 600; ++round) {
        const int32_t n = int32_t(rng() % 41);
        // A walk that stays inside the 64 x 48 source: start and step in 19-bit fixed
        // point, at most half a column and a quarter of a row a pixel.
        const int64_t du = int64_t(rng() % (1 << 19)) * (rng() % 2 ? 1 : -1) / 2;
        const int64_t dv = int64_t(rng() % (1 << 19)) * (rng() % 2 ? 1 : -1) / 4;
        const int64_t u = (int64_t(20 + rng() % 24) << 19) + rng() % (1 << 19);
        const int64_t v = (int64_t(12 + rng() % 24) << 19) + rng() % (1 << 19);
        const uint32_t o = rng() % 256;
        std::vector<uint32_t> d1(size_t(n) + 1), d2, d3;
        for (auto& p : d1) p = rng();
        d2 = d3 = d1;
        QuadRowMixKeepAlphaSse2(d1.data(), n, bits, 64 * 4, u, v, du, dv, o);
        QuadRowMixKeepAlphaC(d2.data(), n, bits, 64 * 4, u, v, du, dv, o);
        ASSERT_EQ(d1, d2) << "quad row " << round;
        if (avx2) {
            QuadRowMixKeepAlphaAvx2(d3.data(), n, bits, 64 * 4, u, v, du, dv, o);
            ASSERT_EQ(d3, d2) << "quad row, AVX2 " << round;
            std::vector<uint32_t> c1(size_t(n) + 1, 7u), c2 = c1;
            QuadRowCopyAvx2(c1.data(), n, bits, 64 * 4, u, v, du, dv);
            QuadRowCopyC(c2.data(), n, bits, 64 * 4, u, v, du, dv);
            ASSERT_EQ(c1, c2) << "quad copy row, AVX2 " << round;
        }

        std::vector<int32_t> c0(static_cast<size_t>(n)), c1(static_cast<size_t>(n));
        std::vector<int16_t> w(size_t(n) * 4);
        // Every other round the taps of a stretch: the second one the column after the
        // first, but for a few pixels (the right edge repeats its column).
        const bool adjacent = round % 2 == 0;
        for (int32_t i = 0; i < n; ++i) {
            c0[size_t(i)] = int32_t(rng() % (adjacent ? 63 : 64));
            c1[size_t(i)] = adjacent && rng() % 8 != 0 ? c0[size_t(i)] + 1 : int32_t(rng() % 64);
            const int16_t f = int16_t((rng() % 256) * 128);
            for (int k = 0; k < 4; ++k) w[size_t(i) * 4 + k] = f;
        }
        std::vector<int16_t> h1(size_t(n) * 4 + 4, 7), h2 = h1, h3 = h1, h4 = h1;
        SmoothRowHorizontalSse2(h1.data(), source.data(), c0.data(), c1.data(), w.data(), n);
        SmoothRowHorizontalC(h2.data(), source.data(), c0.data(), c1.data(), w.data(), n);
        ASSERT_EQ(h1, h2) << "horizontal " << round;
        if (avx2) {
            SmoothRowHorizontalAvx2(h4.data(), source.data(), c0.data(), c1.data(), w.data(), n);
            ASSERT_EQ(h4, h2) << "horizontal, AVX2 " << round;
        }
        SmoothRowHorizontalC(h3.data(), source.data() + 64, c0.data(), c1.data(), w.data(), n);
        const int32_t fy = int32_t(rng() % 256), opacity = rng() % 3 == 0 ? 255 : int32_t(rng() % 256);
        std::vector<uint32_t> e1(size_t(n) + 1), e2, e3;
        for (auto& p : e1) p = rng();
        e2 = e3 = e1;
        SmoothRowVerticalSse2(e1.data(), h2.data(), h3.data(), fy, opacity, n);
        SmoothRowVerticalC(e2.data(), h2.data(), h3.data(), fy, opacity, n);
        ASSERT_EQ(e1, e2) << "vertical " << round;
        if (avx2) {
            SmoothRowVerticalAvx2(e3.data(), h2.data(), h3.data(), fy, opacity, n);
            ASSERT_EQ(e3, e2) << "vertical, AVX2 " << round;
        }
    }
}

// Batches of quad runs (one kernel call for the rows of a quad or a tile) against
// the portable row kernel run by run: every opacity, runs of 0 to 40 pixels walking
// any direction (steps up to two pixels, so a chunk of eight spans sixteen columns
// or rows), runs side by side on one destination row as a quad's neighbours leave
// them, and steps beyond what the batch's 32-bit lanes take (those runs go through
// the row kernels).
TEST(PictureRows, QuadRunBatchesGiveThePortableRows) {
    std::mt19937 rng(23);
    constexpr int32_t kSw = 96, kSh = 80, kDw = 128, kDh = 24;
    std::vector<uint32_t> source(size_t(kSw) * kSh);
    for (auto& p : source) p = rng();
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(source.data());
    struct Tier {
        const char* name;
        QuadRunsMixFn mix;
        QuadRunsCopyFn copy;
    };
    std::vector<Tier> tiers = {{"portable", QuadRunsMixKeepAlphaC, QuadRunsCopyC},
                               {"SSE2", QuadRunsMixKeepAlphaSse2, QuadRunsCopyC}};
    if (HasAvx2()) tiers.push_back({"AVX2", QuadRunsMixKeepAlphaAvx2, QuadRunsCopyAvx2});
    auto step = [&](int64_t limit) { return int64_t(rng() % uint64_t(2 * limit + 1)) - limit; };
    for (int round = 0; round < 1500; ++round) {
        const uint32_t o = round < 256 ? uint32_t(round) : rng() % 256;
        std::vector<uint32_t> canvas(size_t(kDw) * kDh);
        for (auto& p : canvas) p = rng();
        std::vector<QuadRowRun> runs;
        int32_t x = 0, y = 0;
        while (runs.size() < 20 && y < kDh) {
            const int32_t n = int32_t(rng() % 41);
            if (x + n > kDw) {
                x = 0;
                ++y;
                continue;
            }
            // Steps: mostly within two pixels, a few huge (beyond the lanes' range).
            const bool huge = rng() % 16 == 0;
            const int64_t limit = huge ? (int64_t(1) << 24) : (int64_t(1) << 20);
            int64_t du = step(limit), dv = step(limit);
            if (rng() % 8 == 0) dv = 0;  // straight along a source row
            if (huge && n > 0) {
                // Keep the walk inside the source: from the middle, steps shrunk to fit.
                du = std::clamp<int64_t>(du, -(int64_t(40) << 19) / n, (int64_t(40) << 19) / n);
                dv = std::clamp<int64_t>(dv, -(int64_t(30) << 19) / n, (int64_t(30) << 19) / n);
                if (rng() % 2) du = (int64_t(1) << 23) + 5, dv = 0, x = std::min(x, kDw - 1);
            }
            // A start from which all n positions stay inside the source.
            const int64_t spanU = (n > 0 ? n - 1 : 0) * du, spanV = (n > 0 ? n - 1 : 0) * dv;
            const int64_t loU = std::max<int64_t>(0, -spanU),
                          hiU = (int64_t(kSw) << 19) - 1 - std::max<int64_t>(0, spanU);
            const int64_t loV = std::max<int64_t>(0, -spanV),
                          hiV = (int64_t(kSh) << 19) - 1 - std::max<int64_t>(0, spanV);
            if (hiU < loU || hiV < loV) continue;
            const int64_t u = loU + int64_t(rng() % uint64_t(hiU - loU + 1));
            const int64_t v = loV + int64_t(rng() % uint64_t(hiV - loV + 1));
            runs.push_back(QuadRowRun{canvas.data() + size_t(y) * kDw + x, u, v, du, dv, n});
            x += n;
            if (rng() % 3 == 0) ++y, x = 0;
        }
        // The expected rows from the portable row kernels, run after run.
        std::vector<uint32_t> mixed = canvas, copied = canvas;
        auto moved = [&](const QuadRowRun& r, std::vector<uint32_t>& to) {
            QuadRowRun m = r;
            m.dst = to.data() + (r.dst - canvas.data());
            return m;
        };
        for (const QuadRowRun& r : runs) {
            const QuadRowRun m = moved(r, mixed), c = moved(r, copied);
            QuadRowMixKeepAlphaC(m.dst, m.count, bits, kSw * 4, m.u, m.v, m.du, m.dv, o);
            QuadRowCopyC(c.dst, c.count, bits, kSw * 4, c.u, c.v, c.du, c.dv);
        }
        for (const Tier& t : tiers) {
            std::vector<uint32_t> a = canvas, b = canvas;
            std::vector<QuadRowRun> ra, rb;
            for (const QuadRowRun& r : runs) ra.push_back(moved(r, a)), rb.push_back(moved(r, b));
            t.mix(ra.data(), int32_t(ra.size()), bits, kSw * 4, o);
            t.copy(rb.data(), int32_t(rb.size()), bits, kSw * 4);
            ASSERT_EQ(a, mixed) << t.name << " mix, round " << round << ", opacity " << o;
            ASSERT_EQ(b, copied) << t.name << " copy, round " << round;
        }
    }
}

// The piece kernels of every tier the processor has.
struct PieceTier {
    const char* name;
    QuadPiecesMixFn mix;
};
std::vector<PieceTier> PieceTiers() {
    std::vector<PieceTier> tiers = {{"portable", QuadPiecesMixKeepAlphaC}, {"SSE2", QuadPiecesMixKeepAlphaSse2}};
    if (HasAvx2()) tiers.push_back({"AVX2", QuadPiecesMixKeepAlphaAvx2});
    return tiers;
}

// Batches of quad pieces (the rows of a quad between two corners' rows, stepped by
// the kernel itself) against the rows stepped here one by one with integer
// divisions, each drawn by the portable row kernel. A table of shapes: rows of 1 to
// 33 pixels around the lanes' steps of eight and four (8, 9, 12, 16, 17), pieces of
// 1 to 9 rows whose widths grow or shrink, steps of exactly two pixels (2^20, a quad
// shrunk to half its size), steps just within and just beyond the lanes' limit of
// four pixels (2^21) both ways, rows just within and just beyond their limit of 240
// pixels, quotients rounded toward zero from either side, clips that cut the rows
// on the left (the position stepped over the cut) or on the right; both spans,
// opacities 1 to 254 (the lanes) and 0 and 255 (the row kernel). The pieces of a
// batch overlap: a later one's pixels lie over an earlier one's.
TEST(PictureRows, QuadPieceBatchesGiveTheRowsSteppedOneByOne) {
    constexpr int32_t kSw = 160, kSh = 160, kDw = 272, kDh = 24;
    constexpr int64_t kOne = int64_t(1) << 19, kStepLimit = int64_t(1) << 21;
    std::mt19937 rng(31);
    std::vector<uint32_t> source(size_t(kSw) * kSh);
    for (auto& p : source) p = rng();
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(source.data());
    const std::vector<PieceTier> tiers = PieceTiers();
    struct Shape {
        int32_t width;  // of the first row
        int32_t rows;
        int64_t grow;    // change of the width a row, in 1/2^19 pixel (left and right edges apart)
        int64_t du, dv;  // the step a pixel of the first row
        int32_t cut;     // 0 none, 1 clip on the left, 2 on the right, 3 both
    };
    const int64_t kHalf = kOne / 2;
    const Shape shapes[] = {
        {1, 1, 0, 0, 0, 0},
        {2, 2, 0, kOne, 0, 0},
        {3, 3, kHalf, kOne, kHalf, 0},
        {4, 1, 0, -kOne, kOne, 0},
        {5, 2, 0, kOne + 7, -kHalf, 0},
        {8, 3, 0, kOne, kOne / 3, 0},
        {9, 1, 0, -kOne / 3, kOne, 0},
        {10, 4, kOne, kOne * 9 / 10, kOne / 2, 0},
        {11, 5, -kHalf, kOne, -kOne / 5, 0},
        {12, 3, 0, kOne, kOne / 7, 0},
        {13, 2, 0, -kOne, -kOne / 9, 0},
        {16, 9, -kOne, kOne, kOne / 4, 0},
        {17, 3, 0, kOne / 2, kOne, 0},
        {24, 2, 0, kOne, 0, 0},
        {33, 2, 0, kOne, kOne / 11, 0},
        // Steps of two pixels, and at the lanes' limit, both ways, just within and
        // just beyond.
        {9, 2, 0, 2 * kOne, 0, 0},
        {10, 3, 0, -2 * kOne, kOne, 0},
        {12, 2, 0, kOne / 2, 2 * kOne, 0},
        {11, 2, 0, 0, -2 * kOne, 0},
        {9, 2, 0, kStepLimit, 0, 0},
        {9, 2, 0, -kStepLimit, 0, 0},
        {12, 2, 0, 0, kStepLimit, 0},
        {12, 2, 0, 0, -kStepLimit, 0},
        {5, 3, 0, kStepLimit - 1, -(kStepLimit - 1), 0},
        {5, 3, 0, kStepLimit + 1, 0, 0},
        {17, 2, 0, -(kStepLimit + 1), kOne, 0},
        {10, 2, 0, kOne, kStepLimit + 1, 0},
        // Rows at the lanes' limit of pixels.
        {240, 2, 0, kOne / 2, kOne / 9, 0},
        {241, 2, 0, -kOne / 2, kOne / 7, 0},
        // Clips cutting the rows.
        {12, 4, 0, kOne, kOne / 3, 1},
        {17, 3, kHalf, -kOne, kOne / 5, 2},
        {20, 5, -kHalf, kOne, -kOne / 4, 3},
        {9, 9, kOne / 4, kOne * 3 / 4, kOne / 2, 1},
    };
    // The rows as a piece's rows are defined (kernel_table.h), divided as integers.
    auto expect = [&](const QuadPiece& p, uint32_t* dst, int64_t dstPitch, bool* inside) {
        int64_t lx = p.lx, lu = p.lu, lv = p.lv, rx = p.rx, ru = p.ru, rv = p.rv;
        uint8_t* line = reinterpret_cast<uint8_t*>(dst);
        for (int32_t r = 0; r < p.rows; ++r, line += dstPitch) {
            lx += p.ldx, lu += p.ldu, lv += p.ldv, rx += p.rdx, ru += p.rdu, rv += p.rdv;
            const int64_t xl = lx >> 19, xr = rx >> 19;
            if (xr <= xl) continue;
            const int64_t count = xr - xl, div = p.halfOpen ? count : count - 1;
            const int64_t du = count >= 2 ? (ru - lu) / div : 0, dv = count >= 2 ? (rv - lv) / div : 0;
            const int64_t x = std::max<int64_t>(xl, p.clipLeft), end = std::min<int64_t>(xr, p.clipRight);
            if (end <= x) continue;
            const int64_t u = lu + (x - xl) * du, v = lv + (x - xl) * dv;
            for (int64_t i = 0; i < end - x; ++i) {
                const int64_t c = (u + i * du) >> 19, w = (v + i * dv) >> 19;
                if (c < 0 || c >= kSw || w < 0 || w >= kSh) *inside = false;
            }
            if (*inside && dst)
                QuadRowMixKeepAlphaC(reinterpret_cast<uint32_t*>(line) + x, int32_t(end - x), bits, kSw * 4, u, v, du,
                                     dv, p.opacity);
        }
    };
    auto below = [&](int64_t n) { return int64_t(rng() % uint64_t(n)); };
    for (int round = 0; round < 400; ++round) {
        std::vector<uint32_t> canvas(size_t(kDw) * kDh);
        for (auto& px : canvas) px = rng();
        std::vector<QuadPiece> pieces;
        std::vector<int32_t> tops;
        for (size_t k = 0; k < std::size(shapes); ++k) {
            const Shape& s = shapes[(size_t(round) + k) % std::size(shapes)];
            if (pieces.size() >= 6) break;
            for (int attempt = 0; attempt < 50; ++attempt) {
                QuadPiece p{};
                const int32_t top = int32_t(below(kDh - s.rows + 1));
                p.dst = nullptr;
                p.halfOpen = rng() % 2 == 0;
                const int64_t div = p.halfOpen ? s.width : s.width - 1;
                const int64_t x0 = 8 + below(kDw - 16 - s.width);
                // The edges before the first row: that row steps them once.
                p.ldx = below(2 * kOne + 1) - kOne;
                p.rdx = p.ldx + s.grow;
                p.lx = (x0 << 19) + below(kOne) - p.ldx;
                p.rx = p.lx + (int64_t(s.width) << 19);
                // The source: the first row steps by du, dv exactly (or a remainder
                // below the divisor on top, rounded away), later rows as they come.
                p.ldu = below(2 * kOne + 1) - kOne;
                p.ldv = below(2 * kOne + 1) - kOne;
                p.rdu = p.ldu + below(kOne / 4 + 1) - kOne / 8;
                p.rdv = p.ldv + below(kOne / 4 + 1) - kOne / 8;
                const int64_t lu = (int64_t(kSw / 2) << 19) + below(kOne) - s.du * s.width / 2;
                const int64_t lv = (int64_t(kSh / 2) << 19) + below(kOne) - s.dv * s.width / 2;
                const int64_t remU = div > 1 ? below(div) * (s.du < 0 ? -1 : 1) : 0;
                const int64_t remV = div > 1 ? below(div) * (s.dv < 0 ? -1 : 1) : 0;
                p.lu = lu - p.ldu;
                p.lv = lv - p.ldv;
                p.ru = lu + s.du * div + remU - p.rdu;
                p.rv = lv + s.dv * div + remV - p.rdv;
                p.rows = s.rows;
                p.clipLeft = s.cut & 1 ? int32_t(x0 + 1 + below(s.width)) : int32_t(below(x0));
                p.clipRight = s.cut & 2 ? int32_t(x0 + below(s.width)) : kDw;
                const uint32_t opacities[] = {1, 128, 254, 77, 200, 0, 255};
                p.opacity = opacities[(size_t(round) + k) % std::size(opacities)];
                bool inside = true;
                expect(p, nullptr, 0, &inside);
                if (!inside) continue;
                pieces.push_back(p);
                tops.push_back(top);
                break;
            }
        }
        ASSERT_FALSE(pieces.empty()) << round;
        std::vector<uint32_t> want = canvas;
        for (size_t k = 0; k < pieces.size(); ++k) {
            bool inside = true;
            expect(pieces[k], want.data() + size_t(tops[k]) * kDw, kDw * 4, &inside);
        }
        // Opacity 0 keeps every pixel: the batch changes nothing only then.
        const bool changes =
            std::any_of(pieces.begin(), pieces.end(), [](const QuadPiece& p) { return p.opacity != 0; });
        ASSERT_EQ(want != canvas, changes) << round;
        for (const PieceTier& t : tiers) {
            std::vector<uint32_t> got = canvas;
            std::vector<QuadPiece> batch = pieces;
            for (size_t k = 0; k < batch.size(); ++k) batch[k].dst = got.data() + size_t(tops[k]) * kDw;
            t.mix(batch.data(), int32_t(batch.size()), bits, kSw * 4, kDw * 4);
            ASSERT_EQ(got, want) << t.name << ", round " << round;
        }
    }
}

// Rows whose lanes would reach beyond 32 bits: long rows with steps of many columns,
// or of nearly the lanes' limit (four columns) and many pixels, along a wide source
// only a few rows high (the lanes take no such row; the row kernel draws them),
// against the portable row kernel.
TEST(PictureRows, QuadPieceRowsBeyondTheLanesReachGiveThePortableRows) {
    constexpr int32_t kSw = 8192, kSh = 3, kDw = 1200;
    constexpr int64_t kOne = int64_t(1) << 19;
    std::mt19937 rng(37);
    std::vector<uint32_t> source(size_t(kSw) * kSh);
    for (auto& p : source) p = rng();
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(source.data());
    struct Case {
        int32_t width;
        int64_t du;  // a pixel, along the source's middle row
    };
    const Case cases[] = {{240, 34 * kOne}, {240, -34 * kOne},    {200, 40 * kOne},        {241, 33 * kOne + 5},
                          {100, 80 * kOne}, {1100, 4 * kOne - 1}, {1090, -(4 * kOne - 1)}, {241, 4 * kOne - 1}};
    const std::vector<PieceTier> tiers = PieceTiers();
    for (const Case& c : cases) {
        std::vector<uint32_t> canvas(size_t(kDw) * 2);
        for (auto& px : canvas) px = rng();
        QuadPiece p{};
        p.halfOpen = true;
        p.lx = int64_t(4) << 19;
        p.rx = int64_t(4 + c.width) << 19;
        p.lu = c.du > 0 ? kOne / 3 : (int64_t(kSw) << 19) - kOne / 3 + c.du;
        p.lv = kOne + kOne / 2;
        p.ru = p.lu + c.du * c.width;
        p.rv = p.lv;
        p.rows = 2;  // two equal rows: the edges do not move
        p.clipLeft = 0;
        p.clipRight = kDw;
        p.opacity = 100;
        std::vector<uint32_t> want = canvas;
        for (int32_t r = 0; r < 2; ++r)
            QuadRowMixKeepAlphaC(want.data() + size_t(r) * kDw + 4, c.width, bits, kSw * 4, p.lu, p.lv, c.du, 0, 100);
        for (const PieceTier& t : tiers) {
            std::vector<uint32_t> got = canvas;
            QuadPiece q = p;
            q.dst = got.data();
            t.mix(&q, 1, bits, kSw * 4, kDw * 4);
            ASSERT_EQ(got, want) << t.name << ", " << c.width << " pixels, step " << c.du;
        }
    }
}

TEST(PictureRows, Avx2RowsGiveTheSse2Bytes) {
    if (!HasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    SameBytes(PictureAlphaToOpaqueRowAvx2, PictureAlphaToOpaqueRowSse2);
    SameBytesWithOpacity(PictureAlphaOpacityToOpaqueRowAvx2, PictureAlphaOpacityToOpaqueRowSse2, kOpacities);
    SameBytesWithOpacity(PictureOpacityToOpaqueRowAvx2, PictureOpacityToOpaqueRowSse2, kOpacities);
}

TEST(PictureRows, TheWordChoosesTheRows) {
    struct Case {
        uint32_t word;
        Row alpha;
    };
    const Case cases[] = {
        {0, PictureAlphaToOpaqueRow},
        {CPUF_MMX | CPUF_MMXEXT | CPUF_SSE, PictureAlphaToOpaqueRow},
        {CPUF_SSE2, PictureAlphaToOpaqueRowSse2},
        {CPUF_SSE2 | CPUF_AVX2, PictureAlphaToOpaqueRowAvx2},
    };
    for (const Case& c : cases) {
        PixelKernelTable t{};
        InstallPixelKernelsC(t);
        InstallPixelKernelsAsm(t, c.word);
        EXPECT_EQ(t.PictureAlphaToOpaque, c.alpha) << std::hex << c.word;
    }
}

#endif  // QLIB_PIXEL_SIMD

}  // namespace
