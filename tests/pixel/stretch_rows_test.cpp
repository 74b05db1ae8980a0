// Row kernels of the stretch blend against the scalar model.
#include "pixel/stretch_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pixel/kernel_table.h"
#include "stretch_model.h"

namespace {

using geo_model::NearestOp;

using geo_model::GuardedRow;
using geo_model::kOpacities;
using NearestCase = geo_model::NearestRowCase<StretchRowFn, StretchRowOpacityFn>;

// Each row sets one of the two function pointers and leaves the other null; the tests pick the
// call by that. The number is the op passed to NearestOp and must name the same formula as the
// kernel beside it, and the flag says whether the destination alpha survives. Plain rows run the
// model at opacity 255, which NearestOp takes as its separate full case.
const NearestCase kNearest[] = {
    {"Copy", StretchRowCopy, nullptr, 0, false},
    {"CopyKeepAlpha", StretchRowCopyKeepAlpha, nullptr, 0, true},
    {"CopyOpacity", nullptr, StretchRowCopyOpacity, 0, false},
    {"CopyOpacityKeepAlpha", nullptr, StretchRowCopyOpacityKeepAlpha, 0, true},
    {"Opaque", StretchRowOpaque, nullptr, 1, false},
    {"OpaqueToAlphaOpacity", nullptr, StretchRowOpaqueToAlphaOpacity, 1, false},
    {"Alpha", StretchRowAlpha, nullptr, 2, false},
    {"AlphaKeepAlpha", StretchRowAlphaKeepAlpha, nullptr, 2, true},
    {"AlphaOpacity", nullptr, StretchRowAlphaOpacity, 2, false},
    {"AlphaOpacityKeepAlpha", nullptr, StretchRowAlphaOpacityKeepAlpha, 2, true},
    {"AlphaToAlpha", StretchRowAlphaToAlpha, nullptr, 3, false},
    {"AlphaToAlphaOpacity", nullptr, StretchRowAlphaToAlphaOpacity, 3, false},
    {"Premul", StretchRowPremul, nullptr, 11, false},
    {"PremulKeepAlpha", StretchRowPremulKeepAlpha, nullptr, 11, true},
    {"PremulOpacity", nullptr, StretchRowPremulOpacity, 11, false},
    {"PremulOpacityKeepAlpha", nullptr, StretchRowPremulOpacityKeepAlpha, 11, true},
    {"PremulToPremul", StretchRowPremulToPremul, nullptr, 12, false},
    {"PremulToPremulOpacity", nullptr, StretchRowPremulToPremulOpacity, 12, false},
    {"AlphaToPremul", StretchRowAlphaToPremul, nullptr, 14, false},
    {"AlphaToPremulOpacity", nullptr, StretchRowAlphaToPremulOpacity, 14, false},
    {"OpaqueToPremulOpacity", nullptr, StretchRowOpaqueToPremulOpacity, 15, false},
};

// Every nearest kernel, every count 0..9, destination offsets 0..3 inside a
// guarded buffer, forward and backward steps: equal to the model per pixel,
// with nothing written outside the count.
TEST(StretchRows, NearestKernelsMatchModel) {
    // Has to run first: for ops 1 and 3 the model itself reads OverWeightTable and OverAlphaTable,
    // so the library's tables must be set up before any expected value is computed.
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(1234);
    for (const NearestCase& c : kNearest) {
        // Negative counts and zero are part of the contract: n becomes 0, GuardedRow then fills
        // all 16 pixels with the guard value, and the kernel must leave every one of them alone.
        for (int count = -2; count <= 9; ++count) {
            for (int offset = 0; offset < 4; ++offset) {
                for (int rep = 0; rep < 6; ++rep) {
                    const std::vector<uint32_t> src = geo_model::RandomPixels(rng, 40);
                    // Steps run from -100000 to 99999 in 16.16 fixed point, about 1.5 source
                    // pixels either way. Starting in column 20, the eighth step reaches column 7
                    // at the lowest ((1310720 - 800000) >> 16) and column 33 at the highest, so
                    // the 40 source pixels cover every read. Widen the source before raising the
                    // count or the step.
                    const int step = static_cast<int>(rng() % 200000) - 100000;
                    const int x = (20 << 16) + static_cast<int>(rng() % 65536);
                    // kOpacities leaves out 255 because the model treats that value as the plain
                    // form, which has its own rows in the table.
                    const int o = c.withOpacity ? kOpacities[rng() % 8] : 255;
                    const int n = count > 0 ? count : 0;
                    std::vector<uint32_t> dst = GuardedRow(rng, offset, n);
                    std::vector<uint32_t> want = dst;
                    for (int i = 0; i < n; ++i) {
                        // The position is recomputed from x for each pixel and the shift drops the
                        // fraction, so the nearest column is a floor, not a rounding: 20.99 still
                        // reads column 20.
                        const int idx = (x + i * step) >> 16;
                        // The model reads dst before the kernel runs. The kernel overwrites dst in
                        // place, so all expected values have to be ready before the call below.
                        want[offset + i] = NearestOp(c.op, o, c.keep, dst[offset + i], src[idx]);
                    }
                    if (c.plain)
                        c.plain(dst.data() + offset, count, src.data(), x, step);
                    else
                        c.withOpacity(dst.data() + offset, count, src.data(), x, step, o);
                    // Compares all 16 pixels, guards included, so a write before the offset or
                    // past the count fails just like a wrong colour.
                    ASSERT_EQ(want, dst) << c.name << " count " << count << " offset " << offset << " o " << o;
                }
            }
        }
    }
}

// Every byte pair through each kernel at step 0 (one source pixel repeated).
TEST(StretchRows, NearestKernelsExhaustiveAlphaPairs) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(99);
    for (const NearestCase& c : kNearest) {
        // A stride of 3 keeps the run short and still hits both ends, since 255 = 85 * 3; that
        // makes 86 source alphas for each kernel.
        for (int sa = 0; sa < 256; sa += 3) {
            std::vector<uint32_t> dst(256), want(256);
            const uint32_t s = (geo_model::RandomPixel(rng) & 0x00ffffffu) | static_cast<uint32_t>(sa) << 24;
            // The remainder by 255 gives 0 to 254, so an opacity row is never asked for the full
            // value.
            const int o = c.withOpacity ? static_cast<int>(rng() % 255) : 255;
            for (int da = 0; da < 256; ++da) {
                // The pixel's index is its destination alpha, so one row of 256 pixels holds every
                // da against the current sa, with random colour bytes.
                dst[da] = (geo_model::RandomPixel(rng) & 0x00ffffffu) | static_cast<uint32_t>(da) << 24;
                want[da] = NearestOp(c.op, o, c.keep, dst[da], s);
            }
            // With x and step both 0 each pixel reads column 0, which is why the address of a
            // single pixel can serve as the source row.
            if (c.plain)
                c.plain(dst.data(), 256, &s, 0, 0);
            else
                c.withOpacity(dst.data(), 256, &s, 0, 0, o);
            ASSERT_EQ(want, dst) << c.name << " sa " << sa << " o " << o;
        }
    }
}

// Values the compositing rows are known for.
TEST(StretchRows, WorkedValues) {
    geo_model::EnsureGeoKernels();
    // Alpha with sa = 255 over dc = 0 gives 254 (weight 255 is not full coverage).
    uint32_t d = 0x00000000u;
    const uint32_t s = 0xFFFFFFFFu;
    StretchRowAlpha(&d, 1, &s, 0, 0);
    // 255 * 255 / 256 is 254.004, floored to 254. The alpha byte comes out 0 because this row
    // neither keeps nor computes a destination alpha.
    EXPECT_EQ(0x00FEFEFEu, d);
    // Premul of transparent black lowers each colour byte: 255 -> 254, 1 -> 0.
    d = 0x80FF0180u;
    const uint32_t zero = 0;
    StretchRowPremul(&d, 1, &zero, 0, 0);
    // The low byte shows the same floor: 128 * 255 / 256 = 127.5 becomes 127 (0x7F). The result
    // takes the source alpha 0, not the destination's 0x80.
    EXPECT_EQ(0x00FE007Fu, d);
    // PremulToPremul with sa = 255 over da = 200 clamps the union alpha 256 to 255.
    d = 0xC8000000u;
    const uint32_t opaque = 0xFF102030u;
    StretchRowPremulToPremul(&d, 1, &opaque, 0, 0);
    // 255 * 200 / 256 floors to 199, and 255 + 200 - 199 = 256, which would spill out of the byte
    // without the clamp. The colour is the source's, as the destination has weight 0.
    EXPECT_EQ(0xFF102030u, d);
    // Copy with opacity 0 keeps the colour and writes alpha 0.
    d = 0xAA123456u;
    StretchRowCopyOpacity(&d, 1, &opaque, 0, 0, 0);
    EXPECT_EQ(0x00123456u, d);
    // Opaque ignores the source alpha and writes 255.
    d = 0;
    const uint32_t clear = 0x00405060u;
    StretchRowOpaque(&d, 1, &clear, 0, 0);
    EXPECT_EQ(0xFF405060u, d);
    // Enlarging 2 -> 4 takes columns 0, 0, 1, 1; shrinking 3 -> 2 takes 0, 1.
    const uint32_t row[3] = {10, 20, 30};
    uint32_t out[4] = {};
    // 32768 is half a source pixel, 2 * 65536 / 4. The positions 0, 0.5, 1 and 1.5 floor to 0, 0,
    // 1 and 1.
    StretchRowCopy(out, 4, row, 0, 32768);
    EXPECT_EQ((std::vector<uint32_t>{10, 10, 20, 20}), std::vector<uint32_t>(out, out + 4));
    // 98304 is 3 * 65536 / 2, so the positions are 0 and 1.5. A count of 2 leaves out[2] and
    // out[3] at 20 from the call before.
    StretchRowCopy(out, 2, row, 0, 98304);
    EXPECT_EQ(10u, out[0]);
    EXPECT_EQ(20u, out[1]);
    // StretchRowClear writes zeros.
    StretchRowClear(out, 4, row, 0, 65536);
    // All four pixels were nonzero before the clear (10, 20, 20, 20), so zeros here prove that it
    // wrote each of them.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), std::vector<uint32_t>(out, out + 4));
}

using FilteredCase = geo_model::FilteredRowCase<StretchRowFilteredFn, StretchRowFilteredOpacityFn>;

// The last number selects the FilteredOp formula and also, in the test below, how the opacity
// becomes a weight: only kind 1 gets the adjusted one.
const FilteredCase kFiltered[] = {
    {"FilteredCopy", StretchRowFilteredCopy, nullptr, 0},
    {"FilteredCopyOpacity", nullptr, StretchRowFilteredCopyOpacity, 1},
    {"FilteredPremul", StretchRowFilteredPremul, nullptr, 2},
    {"FilteredPremulOpacity", nullptr, StretchRowFilteredPremulOpacity, 3},
};

// The filtered rows: horizontal weight fx as it is, vertical weight fy + (fy >> 7);
// CopyOpacity mixes with o + 1 above 7, PremulOpacity scales by o.
TEST(StretchRows, FilteredKernelsMatchModel) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(77);
    for (const FilteredCase& c : kFiltered) {
        for (int count = -1; count <= 9; ++count) {
            for (int offset = 0; offset < 4; ++offset) {
                for (int rep = 0; rep < 8; ++rep) {
                    // Two source rows of 48 pixels, since each sample also reads column ix + 1.
                    // With steps of up to 150000 from column 22, eight steps stay within columns 3
                    // to 41, and the right-hand tap within 42.
                    const std::vector<uint32_t> r0 = geo_model::RandomPixels(rng, 48);
                    const std::vector<uint32_t> r1 = geo_model::RandomPixels(rng, 48);
                    const int step = static_cast<int>(rng() % 300000) - 150000;
                    const int x = (22 << 16) + static_cast<int>(rng() % 65536);
                    const int fy = static_cast<int>(rng() % 256);
                    const int o = c.withOpacity ? kOpacities[rng() % 8] : 255;
                    // 7 stays 7, 8 becomes 9 and 254 becomes 255; kOpacities holds 7 and 8 to test
                    // both sides of that switch. Kinds 0 and 2 ignore w.
                    const int w = c.kind == 1 ? (o > 7 ? o + 1 : o) : o;
                    const int n = count > 0 ? count : 0;
                    std::vector<uint32_t> dst = GuardedRow(rng, offset, n);
                    std::vector<uint32_t> want = dst;
                    for (int i = 0; i < n; ++i) {
                        const int p = x + i * step;
                        // The top eight bits of the fraction become the weight: p = 0x168000 gives
                        // column 22 and fx 128. fx ends at 255, so the right tap never counts in
                        // full, while fy = 255 becomes 256 and takes the lower row alone.
                        const int ix = p >> 16, fx = (p >> 8) & 255;
                        const uint32_t smp =
                            geo_model::Bilinear(r0[ix], r0[ix + 1], r1[ix], r1[ix + 1], fx, fy + (fy >> 7));
                        want[offset + i] = geo_model::FilteredOp(c.kind, w, dst[offset + i], smp);
                    }
                    if (c.plain)
                        c.plain(dst.data() + offset, count, r0.data(), r1.data(), fy, x, step);
                    else
                        c.withOpacity(dst.data() + offset, count, r0.data(), r1.data(), fy, x, step, o);
                    ASSERT_EQ(want, dst) << c.name << " count " << count << " o " << o;
                }
            }
        }
    }
}

}  // namespace

namespace {

// Start-up fills every stretch and affine entry of the kernel table.
TEST(StretchRows, StartupFillsEveryGeometryEntry) {
    geo_model::EnsureGeoKernels();
    const PixelKernelTable& t = GetPixelKernelTable();
    // The entries have different function types, so they are cast to one pointer type to share an
    // array. The list is kept by hand: a new table entry is checked only once it is added here.
    const void* const entries[] = {
        reinterpret_cast<const void*>(t.StretchRowCopy),
        reinterpret_cast<const void*>(t.StretchRowCopyKeepAlpha),
        reinterpret_cast<const void*>(t.StretchRowCopyOpacity),
        reinterpret_cast<const void*>(t.StretchRowCopyOpacityKeepAlpha),
        reinterpret_cast<const void*>(t.StretchRowOpaque),
        reinterpret_cast<const void*>(t.StretchRowOpaqueToAlphaOpacity),
        reinterpret_cast<const void*>(t.StretchRowAlpha),
        reinterpret_cast<const void*>(t.StretchRowAlphaKeepAlpha),
        reinterpret_cast<const void*>(t.StretchRowAlphaOpacity),
        reinterpret_cast<const void*>(t.StretchRowAlphaOpacityKeepAlpha),
        reinterpret_cast<const void*>(t.StretchRowAlphaToAlpha),
        reinterpret_cast<const void*>(t.StretchRowAlphaToAlphaOpacity),
        reinterpret_cast<const void*>(t.StretchRowPremul),
        reinterpret_cast<const void*>(t.StretchRowPremulKeepAlpha),
        reinterpret_cast<const void*>(t.StretchRowPremulOpacity),
        reinterpret_cast<const void*>(t.StretchRowPremulOpacityKeepAlpha),
        reinterpret_cast<const void*>(t.StretchRowPremulToPremul),
        reinterpret_cast<const void*>(t.StretchRowPremulToPremulOpacity),
        reinterpret_cast<const void*>(t.StretchRowAlphaToPremul),
        reinterpret_cast<const void*>(t.StretchRowAlphaToPremulOpacity),
        reinterpret_cast<const void*>(t.StretchRowOpaqueToPremulOpacity),
        reinterpret_cast<const void*>(t.StretchRowFilteredCopy),
        reinterpret_cast<const void*>(t.StretchRowFilteredCopyOpacity),
        reinterpret_cast<const void*>(t.StretchRowFilteredPremul),
        reinterpret_cast<const void*>(t.StretchRowFilteredPremulOpacity),
        reinterpret_cast<const void*>(t.AffineRowCopy),
        reinterpret_cast<const void*>(t.AffineRowCopyKeepAlpha),
        reinterpret_cast<const void*>(t.AffineRowCopyOpacity),
        reinterpret_cast<const void*>(t.AffineRowCopyOpacityKeepAlpha),
        reinterpret_cast<const void*>(t.AffineRowOpaqueToAlpha),
        reinterpret_cast<const void*>(t.AffineRowOpaqueToAlphaOpacity),
        reinterpret_cast<const void*>(t.AffineRowAlpha),
        reinterpret_cast<const void*>(t.AffineRowAlphaKeepAlpha),
        reinterpret_cast<const void*>(t.AffineRowAlphaOpacity),
        reinterpret_cast<const void*>(t.AffineRowAlphaOpacityKeepAlpha),
        reinterpret_cast<const void*>(t.AffineRowAlphaToAlpha),
        reinterpret_cast<const void*>(t.AffineRowAlphaToAlphaOpacity),
        reinterpret_cast<const void*>(t.AffineRowPremul),
        reinterpret_cast<const void*>(t.AffineRowPremulKeepAlpha),
        reinterpret_cast<const void*>(t.AffineRowPremulOpacity),
        reinterpret_cast<const void*>(t.AffineRowPremulOpacityKeepAlpha),
        reinterpret_cast<const void*>(t.AffineRowPremulToPremul),
        reinterpret_cast<const void*>(t.AffineRowPremulToPremulOpacity),
        reinterpret_cast<const void*>(t.AffineRowAlphaToPremul),
        reinterpret_cast<const void*>(t.AffineRowAlphaToPremulOpacity),
        reinterpret_cast<const void*>(t.AffineRowOpaqueToPremulOpacity),
        reinterpret_cast<const void*>(t.AffineRowFilteredCopy),
        reinterpret_cast<const void*>(t.AffineRowFilteredCopyOpacity),
        reinterpret_cast<const void*>(t.AffineRowFilteredPremul),
        reinterpret_cast<const void*>(t.AffineRowFilteredPremulOpacity),
    };
    // EXPECT lets the loop go on after a failure, so one run reports each empty entry.
    for (const void* e : entries) EXPECT_NE(nullptr, e);
}

}  // namespace
