// Differential tests of the processor-specific blur, fill, conversion and decoder
// kernels: under every forced feature word the table's entries run on random rows
// (fixed seeds, lengths 0-9 and longer, every start alignment) against the
// portable kernels, and differ only where the kernels' rounding is meant to
// differ (then they are checked against a model of that rounding). Worked values
// of the same kernels follow.
#include <gtest/gtest.h>

#if defined(QLIB_PIXEL_SIMD)

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "pixel/affine_rows.h"
#include "pixel/blur_box.h"
#include "pixel/convert_rows.h"
#include "pixel/cpu_features.h"
#include "pixel/decode_rows.h"
#include "pixel/fill_rows.h"
#include "pixel/kernel_install.h"
#include "pixel/lookup_tables.h"
#include "pixel/mask_rows.h"
#include "pixel/simd/install_simd.h"
#include "pixel/simd/simd_geo_blur_fill_decode.h"
#include "pixel/stretch_rows.h"

namespace {

constexpr uint32_t kGuard = 0xDEADBEEFu;
// Besides the short rows, the lengths sit at and around 16, 32 and 64 pixels, so block loops are
// met with no rest, with one pixel over and with one missing.
constexpr int kLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 100};
constexpr uint32_t kFull = CPUF_FPU | CPUF_MMX | CPUF_SSE | CPUF_CMOV | CPUF_MMXEXT | CPUF_SSE2 | CPUF_TSC;
// Word 0 keeps the processor-specific features out, and SSE and CMOV also appear without MMX.
// Those two words show which entries depend on a single feature bit and which need MMX beside it.
constexpr uint32_t kWords[] = {0,         CPUF_MMX, CPUF_MMX | CPUF_MMXEXT, CPUF_MMX | CPUF_MMXEXT | CPUF_SSE, CPUF_SSE,
                               CPUF_CMOV, kFull};

inline uint32_t Ch(uint32_t p, int k) { return (p >> (8 * k)) & 0xFFu; }

uint32_t RandomPixel(std::mt19937& rng) {
    // Half of the pixels are unrestricted; the rest are transparent with leftover colour, opaque
    // or entirely 0. Purely random alpha would meet 0 and 255 too rarely to exercise the shortcuts
    // for them.
    const uint32_t p = rng();
    switch (rng() % 6) {
        case 0: return p & 0x00FFFFFFu;
        case 1: return p | 0xFF000000u;
        case 2: return 0;
        default: return p;
    }
}

// A row at a chosen offset (in pixels) from a 64-byte boundary, guard words
// around it: every row kernel is checked on the whole buffer.
struct Row {
    // This is declared before p on purpose. The copy constructor computes p from the new storage
    // in its initialiser list, and members are initialised in the order of their declaration.
    std::vector<uint32_t> storage;
    uint32_t* p;
    // Rounding up from word 16 can skip 15 words and the offset can add 15 more, so the row starts
    // at word 46 at the latest. With count + 48 words there are still two guard words behind the
    // row, and at least 16 before it. Larger offsets need a larger reserve.
    Row(std::mt19937& rng, int count, int offset) : storage(static_cast<size_t>(count) + 48, kGuard) {
        uintptr_t a = reinterpret_cast<uintptr_t>(storage.data() + 16);
        a = (a + 63) & ~uintptr_t{63};
        p = reinterpret_cast<uint32_t*>(a) + offset;
        for (int i = 0; i < count; ++i) p[i] = RandomPixel(rng);
    }
    // A default copy would leave p pointing into the other object's storage, and two kernels meant
    // to be compared would then write the same row. This one keeps the start index and moves p
    // into its own buffer.
    Row(const Row& o) : storage(o.storage), p(storage.data() + (o.p - o.storage.data())) {}
};

// Runs body(count, offset) for every length and start offset 0-15 pixels (every
// position within a 64-byte line, so both 8-byte alignments).
template <typename Body>
void ForShapes(Body body) {
    for (int count : kLengths)
        for (int off = 0; off < 16; ++off) {
            SCOPED_TRACE(::testing::Message() << "count " << count << " offset " << off);
            body(count, off);
        }
}

class SimdOtherTest : public ::testing::Test {
protected:
    void SetUp() override { InitPixelKernels(); }
    void TearDown() override {
        ClearForcedCpuFeatures();
        RestartPixelKernels();
    }
    // Runs check(table, word) under every forced word.
    template <typename Check>
    void ForWords(Check check) {
        // Each check receives the table after the restart for its word. Kernels must be called
        // through that reference, because the names without t. are the portable functions or one
        // fixed variant whatever the word says.
        for (uint32_t word : kWords) {
            SCOPED_TRACE(::testing::Message() << "word 0x" << std::hex << word);
            SetForcedCpuFeatures(word);
            RestartPixelKernels();
            check(GetPixelKernelTable(), word);
        }
    }
};

// ---- installer ---------------------------------------------------------------

TEST_F(SimdOtherTest, EntriesChosenByTheWord) {
    PixelKernelTable portable{};
    InstallPixelKernelsC(portable);
    ForWords([&](const PixelKernelTable& t, uint32_t word) {
        // MMXEXT counts when MMX is present too, while SSE is judged by itself. So the word with
        // SSE alone must replace the fills but leave the blur rows portable, as the expectations
        // below spell out.
        const bool mmx = word & CPUF_MMX, ext = mmx && (word & CPUF_MMXEXT), sse = word & CPUF_SSE;
        EXPECT_EQ(t.BoxBlurColumnSum16 == portable.BoxBlurColumnSum16, !mmx);
        EXPECT_EQ(t.BoxBlurColumnSum16,
                  !mmx ? portable.BoxBlurColumnSum16 : (ext ? BoxBlurColumnSum16MmxExt : BoxBlurColumnSum16Mmx));
        // The SSE row average needs all three features. The full word qualifies, and so does the
        // one made of MMX, MMXEXT and SSE.
        EXPECT_EQ(
            t.BoxBlurRowAverage16,
            !mmx ? portable.BoxBlurRowAverage16
                 : (ext && sse ? BoxBlurRowAverage16Sse : (ext ? BoxBlurRowAverage16MmxExt : BoxBlurRowAverage16Mmx)));
        EXPECT_EQ(t.BoxBlurRowAverage32Alpha,
                  !mmx ? portable.BoxBlurRowAverage32Alpha
                       : (ext ? BoxBlurRowAverage32AlphaMmxExt : BoxBlurRowAverage32AlphaMmx));
        // SSE takes precedence over MMX for the ordinary fill. The large fill has no MMX choice
        // and stays portable without SSE.
        EXPECT_EQ(t.FillRow, sse ? FillRowSse : (mmx ? FillRowMmx : portable.FillRow));
        EXPECT_EQ(t.FillRowLarge, sse ? FillRowSse : portable.FillRowLarge);
        EXPECT_EQ(t.MaskColorRow64Premul,
                  !mmx ? portable.MaskColorRow64Premul : (ext ? MaskFillRowToPremulMmxExt : MaskFillRowToPremulMmx));
        EXPECT_EQ(t.ColorKeyRow, (word & CPUF_CMOV) ? ColorKeyToAlphaRowCmov : portable.ColorKeyRow);
        EXPECT_EQ(t.Pixel24ToPixelRow, t.Pixel24ToPixelRow2);
        // The LZSS and residual decoders are replaced whatever the word.
        EXPECT_NE(t.LzssDecodeRing, portable.LzssDecodeRing);
        EXPECT_NE(t.RiceRunDecodeWords, portable.RiceRunDecodeWords);
        EXPECT_NE(t.RiceRunDecodePlane, portable.RiceRunDecodePlane);
        EXPECT_EQ(t.ReconstructRow == portable.ReconstructRow, !mmx);
        EXPECT_EQ(t.ReconstructRowBlocks, portable.ReconstructRowBlocks);
    });
    // Word 0 changes exactly those three decoder entries among this file's families.
    PixelKernelTable t = portable;
    // The installer is run on a copy of the portable table here, without the restart, so that
    // changes made by other installers cannot enter the count.
    InstallSimdGeoBlurFillDecodeKernels(t, 0);
    // Both tables are viewed as plain arrays of kPixelKernelSlotCount pointers, which makes it
    // possible to count differences without naming the slots. An installer that touched a further
    // entry at word 0 would be found although no expectation mentions that entry.
    const auto* a = reinterpret_cast<const void* const*>(&t);
    const auto* b = reinterpret_cast<const void* const*>(&portable);
    int changed = 0;
    for (size_t i = 0; i < kPixelKernelSlotCount; ++i) changed += a[i] != b[i];
    EXPECT_EQ(changed, 3);
}

// ---- box blur ------------------------------------------------------------------

// The 32-bit row average of the processor-specific kernels: high half of
// (s + half) * floor(2^32 / n) for n >= 3.
uint32_t ReciprocalAverage32(uint32_t s, uint32_t n) {
    // The reciprocal is rounded down, so a quotient that is exact can come out one too low. With s
    // = 150 and n = 300 the numerator is 300 and the reciprocal 14316557; their product is just
    // below 2^32, so the high half is 0 instead of 1. For n below 3 the model divides exactly.
    const uint32_t x = s + (n >> 1);
    if (n < 3) return x / n;
    return static_cast<uint32_t>((static_cast<uint64_t>(x) * ((uint64_t{1} << 32) / n)) >> 32);
}

uint32_t ModelRowPixel32(const uint32_t s[4], uint32_t n, bool alpha) {
    uint32_t v[4];
    // All four averages are needed before the colours are converted, because the averaged A
    // selects the row of the table and the averaged colour the column. Both must lie in 0-255,
    // which holds for sums that ValidWalk produces.
    for (int c = 0; c < 4; ++c) v[c] = ReciprocalAverage32(s[c], n);
    if (alpha)
        for (int c = 0; c < 3; ++c) v[c] = UnpremultiplyTable[v[3] * 256 + v[c]];
    return v[0] | v[1] << 8 | v[2] << 16 | v[3] << 24;
}

// Running sums that stay valid for a window of n pixels (every sum at most
// 255 n): a random walk, with the entering and leaving records that make it.
template <typename Sums>
void ValidWalk(std::mt19937& rng, uint32_t n, int count, Sums* running, std::vector<Sums>& in, std::vector<Sums>& out) {
    using E = BoxBlurSumElem<Sums>;
    // No sum of n bytes exceeds this, so an average of it is at most 255. The walk starts on and
    // steps to the two ends more often than chance would, since rounding and saturation matter
    // there.
    const uint64_t top = uint64_t{255} * n;
    in.assign(static_cast<size_t>(count) + 1, Sums{});
    out.assign(static_cast<size_t>(count) + 1, Sums{});
    uint64_t s[4];
    for (int c = 0; c < 4; ++c) {
        s[c] = rng() % (top + 1);
        if (rng() % 5 == 0) s[c] = rng() % 2 ? top : 0;
        running->sum[c] = static_cast<E>(s[c]);
    }
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c) {
            const uint64_t next = rng() % 4 == 0 ? (rng() % 2 ? top : 0) : rng() % (top + 1);
            const E leave = static_cast<E>(rng());
            out[i].sum[c] = leave;
            // The entering record is the random leaving record plus the wanted change, modulo the
            // width of the element. For 16 bits, going from 100 to 40 with a leaving value of 10
            // stores 65486, and 100 + 65486 - 10 wraps to 40. Kernels must therefore add and
            // subtract with wraparound and not saturate.
            in[i].sum[c] = static_cast<E>(leave + static_cast<E>(next - s[c]));
            s[c] = next;
        }
}

TEST_F(SimdOtherTest, BlurColumnSumsMatchThePortableKernels) {
    std::mt19937 rng(101);
    ForWords([&](const PixelKernelTable& t, uint32_t) {
        for (int count : kLengths) {
            std::vector<uint32_t> e(count + 1), l(count + 1);
            for (int i = 0; i < count; ++i) e[i] = RandomPixel(rng), l[i] = RandomPixel(rng);
            // Two records more than count are filled and later compared, so a kernel that steps
            // past its last pixel is noticed.
            std::vector<BoxBlurSums16> s16(count + 2), w16;
            std::vector<BoxBlurSums32> s32(count + 2), w32;
            for (auto& r : s16)
                for (auto& v : r.sum) v = static_cast<uint16_t>(rng());
            for (auto& r : s32)
                for (auto& v : r.sum) v = rng();
            w16 = s16;
            w32 = s32;
            t.BoxBlurColumnSum16(s16.data(), e.data(), l.data(), count);
            BoxBlurColumnSum16(w16.data(), e.data(), l.data(), count);
            EXPECT_EQ(0, std::memcmp(s16.data(), w16.data(), s16.size() * sizeof s16[0]));
            // The alpha kernels continue on the sums left by the plain ones, and both copies have
            // been shown equal at that point. The random start values let the sums wrap, so the
            // modular behaviour is compared too.
            t.BoxBlurColumnSum16Alpha(s16.data(), e.data(), l.data(), count);
            BoxBlurColumnSum16Alpha(w16.data(), e.data(), l.data(), count);
            EXPECT_EQ(0, std::memcmp(s16.data(), w16.data(), s16.size() * sizeof s16[0]));
            t.BoxBlurColumnSum32(s32.data(), e.data(), l.data(), count);
            BoxBlurColumnSum32(w32.data(), e.data(), l.data(), count);
            EXPECT_EQ(0, std::memcmp(s32.data(), w32.data(), s32.size() * sizeof s32[0]));
            t.BoxBlurColumnSum32Alpha(s32.data(), e.data(), l.data(), count);
            BoxBlurColumnSum32Alpha(w32.data(), e.data(), l.data(), count);
            EXPECT_EQ(0, std::memcmp(s32.data(), w32.data(), s32.size() * sizeof s32[0]));
        }
    });
}

TEST_F(SimdOtherTest, BlurRowAverages16MatchThePortableKernels) {
    std::mt19937 rng(102);
    ForWords([&](const PixelKernelTable& t, uint32_t) {
        // The window sizes include 1 and 2, powers of two, the neighbours of 128 and 255, the
        // largest n that the 16-bit sums are tested with. At n = 255 the largest sum is 65025, and
        // adding half of n still fits in 16 bits.
        for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 9u, 25u, 127u, 128u, 129u, 200u, 255u})
            for (int count : kLengths)
                for (int alpha = 0; alpha < 2; ++alpha) {
                    SCOPED_TRACE(::testing::Message() << "n " << n << " count " << count << " alpha " << alpha);
                    BoxBlurSums16 run{};
                    std::vector<BoxBlurSums16> in, out;
                    ValidWalk(rng, n, count, &run, in, out);
                    // The row kernels advance the running record in place, so each side gets its
                    // own copy. The final comparison of the two records catches a kernel that
                    // writes the right pixels but leaves the wrong state for its caller.
                    BoxBlurSums16 run2 = run;
                    std::vector<uint32_t> got(count + 1, kGuard), want(count + 1, kGuard);
                    (alpha ? t.BoxBlurRowAverage16Alpha : t.BoxBlurRowAverage16)(got.data(), &run, in.data(),
                                                                                 out.data(), n, count);
                    (alpha ? BoxBlurRowAverage16Alpha : BoxBlurRowAverage16)(want.data(), &run2, in.data(), out.data(),
                                                                             n, count);
                    ASSERT_EQ(got, want);
                    ASSERT_EQ(0, std::memcmp(&run, &run2, sizeof run));
                }
    });
}

// The SSE members' contract is the portable kernels' bytes: every n of the
// 16-bit sweep, also for sums past the valid range.
TEST_F(SimdOtherTest, SseRowAverages16GiveThePortableBytes) {
    std::mt19937 rng(103);
    for (uint32_t n = 1; n < 256; ++n)
        for (int alpha = 0; alpha < 2; ++alpha) {
            // A length of 37 leaves a rest after steps of two, four or eight pixels. The SSE
            // kernels are called by name here, which covers every window size independently of the
            // forced word.
            const int count = 37;
            BoxBlurSums16 run{};
            std::vector<BoxBlurSums16> in, out;
            ValidWalk(rng, n, count, &run, in, out);
            BoxBlurSums16 run2 = run;
            std::vector<uint32_t> got(count), want(count);
            (alpha ? BoxBlurRowAverage16AlphaSse : BoxBlurRowAverage16Sse)(got.data(), &run, in.data(), out.data(), n,
                                                                           count);
            (alpha ? BoxBlurRowAverage16Alpha : BoxBlurRowAverage16)(want.data(), &run2, in.data(), out.data(), n,
                                                                     count);
            ASSERT_EQ(got, want) << "n " << n;
        }
    // Sums that are not those of a window: still the portable bytes (no alpha).
    for (uint32_t n : {2u, 3u, 100u, 255u}) {
        // With n = 2 the sum 65535 averages to 32768, far too large for a byte. The comparison
        // thus covers how each kernel brings an oversized quotient into its byte, not merely the
        // division.
        BoxBlurSums16 run{{65535, 65500, 0, 32768}}, run2 = run;
        std::vector<BoxBlurSums16> in(9), out(9);
        for (size_t i = 0; i < in.size(); ++i)
            for (int c = 0; c < 4; ++c) in[i].sum[c] = static_cast<uint16_t>(rng()), out[i].sum[c] = 0;
        std::vector<uint32_t> got(9), want(9);
        BoxBlurRowAverage16Sse(got.data(), &run, in.data(), out.data(), n, 9);
        BoxBlurRowAverage16(want.data(), &run2, in.data(), out.data(), n, 9);
        EXPECT_EQ(got, want) << "n " << n;
    }
}

TEST_F(SimdOtherTest, BlurRowAverages32RoundThroughTheReciprocal) {
    std::mt19937 rng(104);
    ForWords([&](const PixelKernelTable& t, uint32_t word) {
        const bool simd = word & CPUF_MMX;
        // The largest n still fits the 32-bit arithmetic: 255 * n plus half of n is 4286578432,
        // below 2^32. Beyond this range the numerator could wrap and the model would no longer
        // describe an average.
        for (uint32_t n : {1u, 2u, 3u, 7u, 256u, 300u, 1000u, 4097u, 65535u, 1u << 20, (1u << 24) - 1})
            for (int count : kLengths)
                for (int alpha = 0; alpha < 2; ++alpha) {
                    SCOPED_TRACE(::testing::Message() << "n " << n << " count " << count << " alpha " << alpha);
                    BoxBlurSums32 run{};
                    std::vector<BoxBlurSums32> in, out;
                    ValidWalk(rng, n, count, &run, in, out);
                    BoxBlurSums32 run2 = run;
                    std::vector<uint32_t> got(count + 1, kGuard), want(count + 1, kGuard);
                    (alpha ? t.BoxBlurRowAverage32Alpha : t.BoxBlurRowAverage32)(got.data(), &run, in.data(),
                                                                                 out.data(), n, count);
                    if (simd) {
                        uint32_t s[4];
                        // The model works on its own copy of the sums and writes it back into run2
                        // at the end, so the running record can be compared in the same way for
                        // both branches.
                        std::memcpy(s, run2.sum, sizeof s);
                        for (int i = 0; i < count; ++i) {
                            want[i] = ModelRowPixel32(s, n, alpha);
                            // The step follows the output, so pixel i shows the sums as they were
                            // before record i was applied. After the last pixel one more step is
                            // still taken, and the kernel must do the same for the records to
                            // match.
                            for (int c = 0; c < 4; ++c) s[c] += in[i].sum[c] - out[i].sum[c];
                        }
                        std::memcpy(run2.sum, s, sizeof s);
                    } else {
                        (alpha ? BoxBlurRowAverage32Alpha : BoxBlurRowAverage32)(want.data(), &run2, in.data(),
                                                                                 out.data(), n, count);
                    }
                    ASSERT_EQ(got, want);
                    ASSERT_EQ(0, std::memcmp(&run, &run2, sizeof run));
                }
    });
}

TEST_F(SimdOtherTest, BlurWorkedValues) {
    // n = 300, every running sum 150: the reciprocal gives 0, the exact quotient 1.
    BoxBlurSums32 run{{150, 150, 150, 150}}, run2 = run;
    BoxBlurSums32 zero{};
    uint32_t got = kGuard, want = kGuard;
    BoxBlurRowAverage32Mmx(&got, &run, &zero, &zero, 300, 1);
    BoxBlurRowAverage32(&want, &run2, &zero, &zero, 300, 1);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(want, 0x01010101u);
    // n = 256: the reciprocal equals the exact quotient for every sum.
    for (uint32_t s = 0; s <= 255 * 256; s += 7) {
        // The reciprocal of 256 is 2^24 without remainder, so the high half of the product is a
        // plain shift by 8 and both methods agree. The fourth sum is held at its maximum, which
        // makes A equal to 255 throughout.
        BoxBlurSums32 r{{s, s, s, 255 * 256}}, r2 = r;
        BoxBlurRowAverage32MmxExt(&got, &r, &zero, &zero, 256, 1);
        BoxBlurRowAverage32(&want, &r2, &zero, &zero, 256, 1);
        ASSERT_EQ(got, want) << s;
    }
    // n = 1 and n = 2 in the 16-bit average: the sum itself, (s + 1) >> 1.
    BoxBlurSums16 z16{};
    BoxBlurSums16 r1{{7, 200, 255, 0}};
    BoxBlurRowAverage16Mmx(&got, &r1, &z16, &z16, 1, 1);
    EXPECT_EQ(got, 0x00FFC807u);
    // With n = 2 the averages are (7 + 1) >> 1 = 4, 201 >> 1 = 100, 510 >> 1 = 255 and 2 >> 1 = 1.
    // Halves are rounded up, and the bytes appear in the expected word from the lowest upwards.
    BoxBlurSums16 r2{{7, 200, 509, 1}};
    BoxBlurRowAverage16Mmx(&got, &r2, &z16, &z16, 2, 1);
    EXPECT_EQ(got, 0x01FF6404u);
    // Alpha average of 0 writes 0 in all four bytes.
    BoxBlurSums16 ra{{90, 90, 90, 0}};
    BoxBlurRowAverage16AlphaMmx(&got, &ra, &z16, &z16, 200, 1);
    EXPECT_EQ(got, 0u);
    // A count of 0 changes neither the output nor the running record.
    BoxBlurSums16 keep{{1, 2, 3, 4}};
    got = kGuard;
    BoxBlurRowAverage16AlphaSse(&got, &keep, &z16, &z16, 5, 0);
    EXPECT_EQ(got, kGuard);
    EXPECT_EQ(keep.sum[3], 4);
    // Alpha column sums: alpha 255 adds the bytes unchanged, alpha 127 c * 127 >> 8.
    BoxBlurSums16 cs{};
    // The two words differ in alpha alone. The plain bytes are weighted with alpha before they are
    // added, so 0x80 at alpha 127 adds 128 * 127 >> 8 = 63 and 0x20 adds 15, while alpha 255 is
    // treated as full weight and not as 255 / 256.
    const uint32_t in[2] = {0xFF204080u, 0x7F204080u}, none[2] = {0, 0};
    BoxBlurColumnSum16AlphaMmx(&cs, in, none, 1);
    EXPECT_EQ(cs.sum[0], 0x80);
    // The fourth sum takes the alpha itself and not a weighted value; it is what the row average
    // later uses as A.
    EXPECT_EQ(cs.sum[3], 255);
    BoxBlurSums16 cs2{};
    BoxBlurColumnSum16AlphaMmxExt(&cs2, in + 1, none, 1);
    EXPECT_EQ(cs2.sum[0], 0x80 * 127 >> 8);
    EXPECT_EQ(cs2.sum[2], 0x20 * 127 >> 8);
}

// ---- fills -----------------------------------------------------------------------

uint32_t ModelBlend(uint32_t d, uint32_t c, uint32_t o) {  // FillRowBlendMmx
    // Both tables are indexed by the opacity times 256 plus the old alpha. The weight depends on
    // the alpha of the destination, so a colour fills a transparent pixel much more strongly than
    // an opaque one at the same opacity. The A byte of the colour is not used.
    const uint32_t da = d >> 24, w = OverWeightTable[o * 256 + da];
    uint32_t out = static_cast<uint32_t>(OverAlphaTable[o * 256 + da]) << 24;
    for (int k = 0; k < 3; ++k) {
        const int dd = static_cast<int>(Ch(d, k)), cc = static_cast<int>(Ch(c, k));
        out |= static_cast<uint32_t>(dd + (((cc - dd) * static_cast<int>(w)) >> 8)) << (8 * k);
    }
    return out;
}

uint32_t ModelBlendPremul(uint32_t d, uint32_t c, uint32_t o) {  // FillRowBlendPremulMmx
    const uint32_t ow = o + (o >> 7);
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        // For A the source is the adjusted opacity itself, as if the colour were opaque. Black at
        // 128 over opaque white has ow = 129: a colour byte becomes 255 - 128 + 0 = 127 and A
        // becomes 127 + 129 = 256, which the minimum brings back to 255.
        const uint32_t p = k == 3 ? ow : (Ch(c, k) * ow) >> 8;
        out |= std::min(255u, Ch(d, k) - ((Ch(d, k) * ow) >> 8) + p) << (8 * k);
    }
    return out;
}

uint32_t ModelMaskFill(uint32_t d, uint32_t c, uint32_t m) {  // MaskFillRowMmx: A too
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const int dd = static_cast<int>(Ch(d, k)), cc = static_cast<int>(Ch(c, k));
        // Mask levels run from 0 to 64, hence the shift by 6. Level 64 gives the colour exactly
        // and level 0 leaves the pixel, with no loss at either end. The A byte is mixed like the
        // colours.
        out |= static_cast<uint32_t>(dd + (((cc - dd) * static_cast<int>(m)) >> 6)) << (8 * k);
    }
    return out;
}

uint32_t ModelMaskFillPremul(uint32_t d, uint32_t c, uint32_t m) {  // MaskFillRowToPremulMmx
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        // The A of the source is four times the level, so full coverage gives 256 and depends on
        // the minimum below to become 255. A byte table or a narrower type would turn it into 0.
        const uint32_t p = k == 3 ? 4 * m : (Ch(c, k) * m) >> 6;
        out |= std::min(255u, Ch(d, k) - ((Ch(d, k) * m) >> 6) + p) << (8 * k);
    }
    return out;
}

std::vector<uint8_t> RandomMask(std::mt19937& rng, int count) {
    // One byte more than count keeps the buffer non-empty when count is 0. Levels 0 and 64 are
    // each favoured, so that adjacent pairs of equal extremes occur often enough to reach the pair
    // shortcut.
    std::vector<uint8_t> m(static_cast<size_t>(count) + 1);
    for (auto& v : m) {
        const uint32_t r = rng() % 4;
        v = static_cast<uint8_t>(r == 0 ? 0 : (r == 1 ? 64 : rng() % 65));
    }
    return m;
}

TEST_F(SimdOtherTest, FillsMatchThePortableKernelsOrTheirStatedRounding) {
    std::mt19937 rng(201);
    ForWords([&](const PixelKernelTable& t, uint32_t word) {
        const bool mmx = word & CPUF_MMX;
        ForShapes([&](int count, int off) {
            const uint32_t colour = RandomPixel(rng);
            const int32_t o = static_cast<int32_t>(rng() % 255);
            // Both helpers below start each kernel from a fresh copy of this row, so an earlier
            // fill cannot hide or cause a difference in a later one.
            const Row base(rng, count, off);
            auto same = [&](auto simdCall, auto portableCall) {
                Row a(base), b(base);
                simdCall(a.p);
                portableCall(b.p);
                EXPECT_EQ(a.storage, b.storage);
            };
            auto modelled = [&](auto simdCall, auto model) {
                Row a(base), b(base);
                simdCall(a.p);
                // The model is applied to the pixels of the row alone and the whole storage is
                // compared afterwards, so writes into the guard words fail here as well.
                for (int i = 0; i < count; ++i) b.p[i] = model(i, b.p[i]);
                EXPECT_EQ(a.storage, b.storage);
            };
            same([&](uint32_t* p) { t.FillRow(p, count, colour); }, [&](uint32_t* p) { FillRow(p, count, colour); });
            same([&](uint32_t* p) { t.FillRowLarge(p, count, colour); },
                 [&](uint32_t* p) { FillRow(p, count, colour); });
            same([&](uint32_t* p) { t.SetColorRow(p, count, colour); },
                 [&](uint32_t* p) { SetColorRow(p, count, colour); });
            same([&](uint32_t* p) { t.TintRow(p, count, colour, o); },
                 [&](uint32_t* p) { TintRow(p, count, colour, o); });
            const auto mask = RandomMask(rng, count);
            // The mask kernels leave a pair of pixels whose levels are both 0 alone;
            // the table rule at level 0 gives a transparent pixel the colour (A
            // staying 0), so that pair shortcut shows there.
            same([&](uint32_t* p) { t.MaskColorRow64Alpha(p, mask.data(), count, colour); },
                 [&](uint32_t* p) {
                     MaskColorRow64Alpha(p, mask.data(), count, colour);
                     // Pairs are counted from the first pixel of the row, whatever its alignment.
                     // With an odd count the last pixel has no partner and follows the table rule
                     // even at level 0.
                     for (int i = 0; mmx && count - i >= 2; i += 2)
                         if (mask[i] == 0 && mask[i + 1] == 0) p[i] = base.p[i], p[i + 1] = base.p[i + 1];
                 });
            // Without MMX these four entries round in the portable way, which the models below do
            // not describe.
            if (!mmx) return;
            modelled([&](uint32_t* p) { t.ColorFillRowAlpha(p, count, colour, o); },
                     [&](int, uint32_t d) { return ModelBlend(d, colour, static_cast<uint32_t>(o)); });
            modelled([&](uint32_t* p) { t.ColorFillRowPremul(p, count, colour, o); },
                     [&](int, uint32_t d) { return ModelBlendPremul(d, colour, static_cast<uint32_t>(o)); });
            modelled([&](uint32_t* p) { t.MaskColorRow64(p, mask.data(), count, colour); },
                     [&](int i, uint32_t d) { return ModelMaskFill(d, colour, mask[i]); });
            modelled([&](uint32_t* p) { t.MaskColorRow64Premul(p, mask.data(), count, colour); },
                     [&](int i, uint32_t d) { return ModelMaskFillPremul(d, colour, mask[i]); });
        });
    });
}

// The literal contract of the SSE fills, called directly: the portable bytes.
TEST_F(SimdOtherTest, SseFillsWriteThePortableBytes) {
    std::mt19937 rng(202);
    // The lengths lie around multiples of 16 pixels, and each is combined with 16 start offsets.
    // That brings in rows too short for a full block as well as rows with a rest on one or both
    // sides.
    for (int count : {0, 1, 15, 16, 17, 31, 32, 47, 48, 100, 1000})
        for (int off = 0; off < 16; ++off) {
            const uint32_t colour = rng();
            // All four rows start with equal contents, the guards included, so comparing complete
            // buffers shows both missing pixels and writes outside the row.
            Row a(rng, count, off), b(a), c(a), d(a);
            FillRowSse(a.p, count, colour);
            FillRowStreamingSse(b.p, count, colour);
            FillRowMmx(c.p, count, colour);
            FillRow(d.p, count, colour);
            ASSERT_EQ(a.storage, d.storage) << count << " " << off;
            ASSERT_EQ(b.storage, d.storage) << count << " " << off;
            ASSERT_EQ(c.storage, d.storage) << count << " " << off;
        }
}

TEST_F(SimdOtherTest, FillWorkedValues) {
    // Tint: 255 over 0 at opacity 254 gives 253; opacity 0 lowers a byte by one.
    uint32_t p = 0xFF000000u;
    // The top byte of the colour is 0 and the pixel still keeps its A of 255, so the tint touches
    // the three colour bytes alone.
    FillRowColourOpacityMmx(&p, 1, 0x00FFFFFFu, 254);
    EXPECT_EQ(p, 0xFFFDFDFDu);
    p = 0x80C80100u;
    FillRowColourOpacityMmx(&p, 1, 0x00FFFFFFu, 0);
    // At opacity 0 the bytes 200 and 1 become 199 and 0, while the byte that is already 0 stays
    // there. The loss does not wrap below zero.
    EXPECT_EQ(p, 0x80C70000u);
    // Premultiplied fill at opacity 0 leaves the pixel; black at 128 over opaque
    // white gives 127 and A = 255.
    p = 0x12345678u;
    FillRowBlendPremulMmx(&p, 1, 0xFF00FF00u, 0);
    EXPECT_EQ(p, 0x12345678u);
    p = 0xFFFFFFFFu;
    FillRowBlendPremulMmx(&p, 1, 0x00000000u, 128);
    EXPECT_EQ(p, 0xFF7F7F7Fu);
    // Straight-alpha fill at 128 over a transparent pixel: A = 128, colour weight 255.
    p = 0x00000000u;
    FillRowBlendMmx(&p, 1, 0x00FFFFFFu, 128);
    EXPECT_EQ(p >> 24, OverAlphaTable[128 * 256]);
    EXPECT_EQ(p & 0xFF, (255u * OverWeightTable[128 * 256]) >> 8);
    // Mask level 64 gives the colour (A = 255 in the premultiplied form); a pair
    // of 0 and 64 changes only the second pixel.
    uint32_t row[2] = {0x11223344u, 0x55667788u};
    // Levels 0 and 64 in one pair make sure that the shortcut for empty pairs is not taken when
    // just one of the two is empty.
    const uint8_t m[2] = {0, 64};
    MaskFillRowMmx(row, m, 2, 0xA0B0C0D0u);
    EXPECT_EQ(row[0], 0x11223344u);
    EXPECT_EQ(row[1], 0xA0B0C0D0u);
    uint32_t row2[2] = {0x11223344u, 0x55667788u};
    MaskFillRowToPremulMmxExt(row2, m, 2, 0x00B0C0D0u);
    EXPECT_EQ(row2[0], 0x11223344u);
    // The A byte of the colour passed in is 0, yet the result is opaque: in the premultiplied form
    // A comes from the mask level.
    EXPECT_EQ(row2[1], 0xFFB0C0D0u);
}

// ---- conversions -----------------------------------------------------------------

uint16_t ModelDither(uint32_t p, const uint8_t* q5, bool is565) {
    // In the 5-6-5 format green has its own table 256 bytes further on, because it keeps six bits;
    // otherwise it shares the five-bit table. Red moves up by one bit for the same reason, from 10
    // to 11.
    const uint8_t* qg = is565 ? q5 + 256 : q5;
    return static_cast<uint16_t>((q5[Ch(p, 2)] << (is565 ? 11 : 10)) | (qg[Ch(p, 1)] << 5) | q5[Ch(p, 0)]);
}

TEST_F(SimdOtherTest, ConversionsMatchThePortableKernelsOrTheirStatedPhases) {
    std::mt19937 rng(301);
    ForWords([&](const PixelKernelTable& t, uint32_t word) {
        const bool mmx = word & CPUF_MMX, cmov = word & CPUF_CMOV;
        ForShapes([&](int count, int off) {
            // The spare bytes cover the shifted start of up to two bytes. Three-byte pixels have
            // no natural alignment, so the source start is varied independently of their size.
            std::vector<uint8_t> src24(3 * static_cast<size_t>(count) + 8);
            for (auto& b : src24) b = static_cast<uint8_t>(rng());
            for (auto entry : {t.Pixel24ToPixelRow, t.Pixel24ToPixelRow2}) {
                Row a(rng, count, off), b(a);
                entry(a.p, src24.data() + off % 3, count);
                Pixel24ToPixelRow(b.p, src24.data() + off % 3, count);
                EXPECT_EQ(a.storage, b.storage);
            }
            const Row px(rng, count, off);
            const int x = static_cast<int>(rng() % 9), y = static_cast<int>(rng() % 9);
            for (int is565 = 0; is565 < 2; ++is565) {
                // The output begins at the second word, which leaves one marker before it and one
                // behind it. Both are part of the comparison.
                std::vector<uint16_t> got(count + 2, 0xBEEF), want(count + 2, 0xBEEF);
                (is565 ? t.PixelTo565DitherRow : t.PixelTo555DitherRow)(got.data() + 1, px.p, count, x, y);
                if (mmx) {
                    const uint8_t* row = DitherTable565 + (y & 3) * 2048;
                    const int full = count / 4 * 4;
                    for (int i = 0; i < count; ++i) {
                        // Full groups of four add the pixel's place in the group to x & 3 without
                        // wrapping, so the phase can reach 6 and run into the next dither row.
                        // With x = 1 the fourth pixel uses phase 4, which is phase 0 of row y + 1.
                        // The pixels after the last full group wrap as the portable kernel does.
                        const int phase = i < full ? (x & 3) + i % 4 : (x + i) & 3;
                        want[i + 1] = ModelDither(px.p[i], row + phase * 512, is565);
                    }
                } else {
                    (is565 ? PixelTo565DitherRow : PixelTo555DitherRow)(want.data() + 1, px.p, count, x, y);
                }
                EXPECT_EQ(got, want) << "565 " << is565 << " x " << x << " y " << y;
            }
            // Colour keys: some pixels carry the key's colour; the key's A is random.
            const uint32_t key = (rng() % 2 ? 0u : rng() << 24) | (rng() & 0x00FFFFFFu);
            Row a(rng, count, off);
            // A random colour would practically never equal the key, so about a third of the
            // pixels receive it. They keep their own A, since the match must not depend on that
            // byte.
            for (int i = 0; i < count; ++i)
                if (rng() % 3 == 0) a.p[i] = (a.p[i] & 0xFF000000u) | (key & 0x00FFFFFFu);
            Row b(a);
            t.ColorKeyRow(a.p, count, key);
            // The CMOV kernel compares colours alone and then sets A to 0 for a match and to 255
            // for all other pixels, whatever it was before. Other words use the portable function,
            // which is compared directly because its treatment of the key's A may differ.
            if (cmov) {
                for (int i = 0; i < count; ++i)
                    b.p[i] =
                        (b.p[i] & 0x00FFFFFFu) == (key & 0x00FFFFFFu) ? b.p[i] & 0x00FFFFFFu : b.p[i] | 0xFF000000u;
            } else {
                ColorKeyRow(b.p, count, key);
            }
            EXPECT_EQ(a.storage, b.storage);
        });
    });
}

TEST_F(SimdOtherTest, ConversionWorkedValues) {
    // x a multiple of 4: the portable words.
    std::mt19937 rng(302);
    std::vector<uint32_t> src(11);
    for (auto& v : src) v = rng();
    std::vector<uint16_t> a(11), b(11);
    // With x = 8 the start phase is 0, so a group runs through phases 0 to 3 without crossing into
    // another row. The count of 11 adds three pixels after the full groups.
    ConvertRowTo565DitherMmx(a.data(), src.data(), 11, 8, 5);
    PixelTo565DitherRow(b.data(), src.data(), 11, 8, 5);
    EXPECT_EQ(a, b);
    // x = 1: the fourth pixel of each step (phase 0) reads dither row (y + 1) & 3.
    ConvertRowTo555DitherMmx(a.data(), src.data(), 8, 1, 2);
    // Here y is 2 and x is 1, so pixels 3 and 7 reach phase 4 and read row 3 instead of row 2.
    for (int i : {3, 7}) EXPECT_EQ(a[i], ModelDither(src[i], DitherTable565 + 3 * 2048, false)) << i;
    ConvertRowTo565DitherMmx(a.data(), src.data(), 4, 1, 3);  // row 3 runs into the repeated row 0
    EXPECT_EQ(a[3], ModelDither(src[3], DitherTable565 + 0 * 2048, true));
    // The colour key ignores the key's A byte.
    for (uint32_t keyA : {0u, 255u}) {
        uint32_t row[3] = {0x00FF00FFu, 0x12FF00FFu, 0x00FF00FEu};
        ColorKeyToAlphaRowCmov(row, 3, (keyA << 24) | 0xFF00FFu);
        EXPECT_EQ(row[0], 0x00FF00FFu);
        EXPECT_EQ(row[1], 0x00FF00FFu);
        // The third pixel differs from the key by one in its lowest byte, which is enough to make
        // it opaque.
        EXPECT_EQ(row[2], 0xFFFF00FEu);
    }
}

// ---- decoders ----------------------------------------------------------------------

TEST_F(SimdOtherTest, LzssMatchesThePortableDecoderOnAnyStream) {
    std::mt19937 rng(401);
    for (int round = 0; round < 3000; ++round) {
        const uint32_t len = rng() % 64;
        std::vector<uint8_t> src(len + 1);
        // A third of the bytes are 0x00, 0x55, 0xAA or 0xFF, which gives flag bytes with long or
        // regular patterns of literals and matches. Streams may end in the middle of a group or of
        // a match.
        for (auto& b : src) b = static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 4 * 0x55 : rng());
        std::vector<uint8_t> ring(4096);
        for (auto& b : ring) b = static_cast<uint8_t>(rng());
        // Half of the rounds start within eight bytes of the end of the ring, where even a short
        // copy wraps. The value 4096 itself can occur, so the decoders must also agree on a start
        // just past the last index.
        const uint32_t pos = rng() % 2 ? rng() % 4096 : 4096 - rng() % 8;
        // With no effective cap the output still fits: a stream has at most 63 bytes, and even a
        // match of 273 bytes takes several of them, so the 20000 bytes are not reached. The small
        // caps test a stop in the middle of a copy.
        const uint32_t cap = rng() % 2 ? UINT32_MAX : rng() % 200;
        std::vector<uint8_t> d1(20000, 0xCC), d2(d1), r1(ring), r2(ring);
        uint32_t w1 = 0, w2 = 0;
        // The decoder reports the new ring position and the number of bytes written, and also
        // changes the ring. All of these are compared with the output, because decoding of a
        // following stream depends on the ring and the position.
        const uint32_t p1 = LzssDecodeX86(d1.data(), cap, src.data(), len, r1.data(), pos, &w1);
        const uint32_t p2 = LzssDecodeRing(d2.data(), cap, src.data(), len, r2.data(), pos, &w2);
        ASSERT_EQ(p1, p2) << round;
        ASSERT_EQ(w1, w2) << round;
        ASSERT_EQ(d1, d2) << round;
        ASSERT_EQ(r1, r2) << round;
    }
}

TEST_F(SimdOtherTest, LzssWorkedValues) {
    std::vector<uint8_t> ring(4096, 0), out(600, 0);
    // Literal 'A', then a match one behind the position of length 18 (b1 = 0xF0, e = 0).
    ring[4095] = 0;
    const uint8_t s1[] = {0x02, 'A', 0x01, 0xF0, 0x00};
    // The literal goes to position 1 and the match then reads the byte just before its own write
    // position. It therefore copies bytes that it has itself written, and 19 letters come out; the
    // end position is 1 + 19 = 20. A block copy that reads ahead would break this.
    const uint32_t end = LzssDecodeX86(out.data(), 600, s1, sizeof s1, ring.data(), 1, nullptr);
    EXPECT_EQ(end, 20u);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(out[i], 'A') << i;
    // e = 255 gives 273 bytes; the position wraps from 4095 to 0 inside the match.
    std::vector<uint8_t> ring2(4096, 7);
    uint32_t written = 0;
    const uint8_t s2[] = {0x01, 0x00, 0xF0, 0xFF};
    // The position ends at 4273 - 4096 = 177, so both the reading and the writing index have to
    // wrap during the copy.
    EXPECT_EQ(LzssDecodeX86(out.data(), 600, s2, sizeof s2, ring2.data(), 4000, &written), (4000u + 273) & 4095);
    EXPECT_EQ(written, 273u);
    // A stream ending after the third item of a group stops there.
    const uint8_t s3[] = {0x00, 'x', 'y', 'z'};
    EXPECT_EQ(LzssDecodeX86(out.data(), 600, s3, sizeof s3, ring.data(), 0, &written), 3u);
    EXPECT_EQ(written, 3u);
}

// Writes a residual stream for the given bytes (runs of zeros and of non-zero
// values); escapes are taken where they must be and sometimes where they may.
class StreamWriter {
public:
    // The generator is shared with the test and not copied, so the choice of optional escapes goes
    // on varying from one stream to the next.
    explicit StreamWriter(std::mt19937& rng) : rng_(rng) {}
    void Bit(uint32_t b) {
        // A byte is appended when its first bit is written, not when the previous one is full. An
        // empty input therefore gives an empty stream, and bits fill each byte from the lowest
        // upwards.
        if (bit_ == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<uint8_t>(b << bit_);
        bit_ = (bit_ + 1) & 7;
    }
    void Field(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) Bit((v >> i) & 1);
    }
    void Gamma(uint32_t len) {
        // The code has as many zeros as there are bits below the highest one, then a 1, then those
        // lower bits. Length 5 is written as 0 0 1 1 0. The length must be at least 1, because
        // __builtin_clz is undefined for 0; Encode passes non-empty runs.
        int z = 31 - __builtin_clz(len);
        for (int i = 0; i < z; ++i) Bit(0);
        Bit(1);
        Field(len - (1u << z), z);
    }
    void Value(uint8_t b) {
        // Values near zero in either direction get small codes: 255 becomes 0, 1 becomes 1, 254
        // becomes 2 and 2 becomes 3. There is no code for 0, which is carried by the run lengths,
        // so this must not be called with it.
        const uint32_t m = b <= 128 ? (b == 128 && rng_() % 2 ? 255u : 2u * b - 1) : 2u * (255 - b);
        const int k = DistributionTable[a_ * 4 + static_cast<uint32_t>(n_)];
        const uint32_t q = m >> k;
        // The unary part needs q zeros and a 1 within the 32 bits counted from the start of the
        // current byte. At bit 3 there are 29 left, so q = 29 no longer fits and the escape is
        // required. One value in sixteen uses it without need.
        if (q + 1 > static_cast<uint32_t>(32 - bit_) || rng_() % 16 == 0) {
            // The number is fixed before the loop because Bit moves bit_ with each zero it writes.
            const int zeros = 32 - bit_;
            for (int i = 0; i < zeros; ++i) Bit(0);
            Field(q, 8);
        } else {
            for (uint32_t i = 0; i < q; ++i) Bit(0);
            Bit(1);
        }
        Field(m & ((1u << k) - 1), k);
        // The running measure adapts k to the size of recent values, and it is halved after every
        // fourth one. Since a value adds at most 127, it stays below 1016 and the table index
        // stays bounded. A decoder has to make the same updates in the same order or it will read
        // later values with the wrong k.
        a_ += m >> 1;
        if (--n_ < 0) {
            a_ >>= 1;
            n_ = 3;
        }
    }
    std::vector<uint8_t> Encode(const std::vector<uint8_t>& values) {
        size_t i = 0;
        bool first = true;
        while (i < values.size()) {
            const bool nonzero = values[i] != 0;
            size_t j = i;
            while (j < values.size() && (values[j] != 0) == nonzero) ++j;
            // The kind is written for the first run alone, since runs of zeros and non-zero values
            // alternate from there on. This works because each run is extended as far as possible
            // before it is written.
            if (first) Bit(nonzero);
            first = false;
            Gamma(static_cast<uint32_t>(j - i));
            if (nonzero)
                for (size_t k = i; k < j; ++k) Value(values[k]);
            i = j;
        }
        return bytes_;
    }

private:
    std::mt19937& rng_;
    std::vector<uint8_t> bytes_;
    int bit_ = 0;
    // The two counters are not reset between runs, so the adaptation carries on across the zeros
    // that lie between them.
    uint32_t a_ = 0;
    int n_ = 3;
};

TEST_F(SimdOtherTest, ResidualDecodersMatchThePortableDecoders) {
    std::mt19937 rng(402);
    ForWords([&](const PixelKernelTable& t, uint32_t) {
        for (int round = 0; round < 200; ++round) {
            const int count = static_cast<int>(rng() % 70);
            std::vector<uint8_t> values(count);
            // Zeros and values below 5 dominate, which produces many short runs and small codes,
            // while an occasional arbitrary byte forces large ones.
            for (auto& v : values) v = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng() % 4 == 0 ? rng() : rng() % 5);
            StreamWriter w(rng);
            std::vector<uint8_t> stream = w.Encode(values);
            // The table entries receive no stream length, so the padding gives them room to read
            // ahead past the last code.
            stream.resize(stream.size() + 8, 0);
            std::vector<uint32_t> got(count + 1, kGuard), want(count + 1, kGuard);
            const int r1 = t.RiceRunDecodeWords(got.data(), count, stream.data());
            const int r2 = RiceRunDecodeWords(want.data(), count, stream.data(), stream.size());
            ASSERT_EQ(r1, r2);
            ASSERT_EQ(got, want);
            for (int i = 0; i < count; ++i) ASSERT_EQ(got[i], values[i]) << i;
            // Bytes into byte 2 of the words: only value positions change.
            std::vector<uint32_t> words = got, words2 = got;
            t.RiceRunDecodePlane(reinterpret_cast<uint8_t*>(words.data()) + 2, count, stream.data());
            RiceRunDecodePlane(reinterpret_cast<uint8_t*>(words2.data()) + 2, count, stream.data(), stream.size());
            ASSERT_EQ(words, words2);
        }
    });
}

// Any bytes and any length: the bounded kernels give the portable decoders'
// results, failures and partial output.
TEST_F(SimdOtherTest, ResidualDecodersMatchOnArbitraryStreams) {
    std::mt19937 rng(403);
    using Words = int (*)(uint32_t*, int, const uint8_t*, size_t);
    using Bytes = int (*)(uint8_t*, int, const uint8_t*, size_t);
    for (int round = 0; round < 4000; ++round) {
        const size_t len = rng() % 24;
        std::vector<uint8_t> src(len + 1);
        for (auto& b : src) b = static_cast<uint8_t>(rng() % 2 ? rng() % 3 : rng());
        // Counts from -2 to 37 are used, so empty and negative requests are covered. The buffers
        // hold 42 words and 170 bytes, which leaves room behind the longest output for stray
        // writes to show.
        const int count = static_cast<int>(rng() % 40) - 2;
        std::vector<uint32_t> want(42, kGuard);
        const int r = RiceRunDecodeWords(want.data(), count, src.data(), len);
        for (Words f : {DecodeResidualWordsX86, DecodeResidualWordsMmx, DecodeResidualWordsMmxExt}) {
            std::vector<uint32_t> got(42, kGuard);
            // Success or failure has to match the portable return value, and the output is
            // compared in both cases. A kernel may therefore not store fewer or more values than
            // the portable one before it gives up.
            ASSERT_EQ(f(got.data(), count, src.data(), len), r) << round;
            ASSERT_EQ(got, want) << round;
        }
        std::vector<uint8_t> wantB(170, 0);
        const int rb = RiceRunDecodePlane(wantB.data(), count, src.data(), len);
        ASSERT_EQ(rb, r);
        for (Bytes f : {DecodeResidualBytesX86, DecodeResidualBytesMmx, DecodeResidualBytesMmxExt}) {
            std::vector<uint8_t> got(170, 0);
            ASSERT_EQ(f(got.data(), count, src.data(), len), r) << round;
            ASSERT_EQ(got, wantB) << round;
        }
    }
}

TEST_F(SimdOtherTest, ResidualWorkedValues) {
    // Read from the lowest bit, the stream starts with a 1 for a value run and 0 1 1 for length 3.
    // The value codes 0 1, then 1, then 0 0 0 1 have one, no and three leading zeros, which stand
    // for the codes 1, 0 and 3 and so for the bytes 1, 255 and 2.
    const uint8_t s[] = {0x6D, 0x04, 0, 0, 0};
    uint32_t out[4] = {kGuard, kGuard, kGuard, kGuard};
    EXPECT_GE(DecodeResidualWordsMmxExt(out, 3, s, sizeof s), 0);
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(out[1], 255u);
    EXPECT_EQ(out[2], 2u);
    EXPECT_EQ(out[3], kGuard);
    // Zero runs are skipped by the Bytes kernels: bit 0 = 0, gamma L = 1 (a single
    // 1 bit), then a value run of 1 (a 1 bit) with value code 1 (m = 0): 0xFF.
    const uint8_t z[] = {0x0E, 0, 0, 0, 0};
    uint8_t bytes[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_GE(DecodeResidualBytesX86(bytes, 2, z, sizeof z), 0);
    // The zero run skips its place without storing a 0, so the old 9 remains. The next value
    // belongs to the second pixel and lands four bytes further on.
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(bytes[4], 0xFF);
    // Escape: at bit 0 of a byte four zero bytes and then 5 give q = 5.
    const uint8_t e[] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x05, 0, 0, 0};
    // bit 0 = 1, gamma 1 = L 1, then from bit 2: the escape needs the 30 bits of
    // byte 0 and bytes 1-3 to be zero, which bits 0-1 of byte 0 are not; so the
    // value code starts at byte 0 bit 2: all zero up to byte 3 -> escape, q = byte 4.
    uint32_t w1 = 0;
    EXPECT_GE(DecodeResidualWordsMmx(&w1, 1, e, sizeof e), 0);
    uint32_t w2 = 0;
    RiceRunDecodeWords(&w2, 1, e, sizeof e);
    EXPECT_EQ(w1, w2);
}

TEST_F(SimdOtherTest, PlaneGradientsMatchThePortableKernels) {
    std::mt19937 rng(404);
    ForWords([&](const PixelKernelTable& t, uint32_t) {
        ForShapes([&](int count, int off) {
            std::vector<uint8_t> planes[4];
            for (auto& p : planes) {
                p.resize(static_cast<size_t>(count) + 1);
                for (auto& b : p) b = static_cast<uint8_t>(rng());
            }
            // All four planes are passed in both rounds, so that the three-plane and the
            // four-plane kernels can be called with the same arguments.
            const uint8_t* ptr[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
            const Row above(rng, count, off);
            for (int alpha = 0; alpha < 2; ++alpha) {
                Row a(rng, count, off), b(a);
                // The previous row is read as bytes and is not written by either call, so one copy
                // serves both kernels.
                const auto* up = reinterpret_cast<const uint8_t*>(above.p);
                (alpha ? t.DeltaDecodeRow4 : t.DeltaDecodeRow3)(a.p, up, ptr, count);
                (alpha ? DeltaDecodeRow4 : DeltaDecodeRow3)(b.p, up, ptr, count);
                EXPECT_EQ(a.storage, b.storage);
            }
        });
    });
}

TEST_F(SimdOtherTest, BlockRowsMatchThePortableReconstructor) {
    std::mt19937 rng(405);
    ForWords([&](const PixelKernelTable& t, uint32_t) {
        for (int round = 0; round < 300; ++round) {
            const int blocks = static_cast<int>(rng() % 6);
            // The width can exceed the whole blocks by up to seven pixels, but endBlock does not
            // count that rest. The pixels behind the last requested block must keep their guard
            // value.
            const int width = 8 * blocks + static_cast<int>(rng() % 8);
            const int endBlock = blocks == 0 ? 0 : static_cast<int>(rng() % (blocks + 1));
            const int stride = 8 * static_cast<int>(1 + rng() % 3);
            const int oddShift = static_cast<int>(rng() % 3);
            const uint32_t flags = rng() % 2;
            std::vector<uint32_t> prev(width + 1), res(static_cast<size_t>(stride) * 6 + 8 * oddShift + 8);
            for (auto& v : prev) v = rng();
            for (auto& v : res) v = rng() % 3 == 0 ? rng() % 4 * 0x01010101u : rng();
            std::vector<uint8_t> modes(blocks + 1);
            // About one mode in twelve is 32 or more, beyond the range of ordinary filter bytes,
            // and can occur in any block. It tests that the kernels stop at the same block with
            // the same last pixel.
            for (auto& m : modes) m = static_cast<uint8_t>(rng() % 12 == 0 ? 32 + rng() % 200 : rng() % 32);
            const uint32_t start = rng();
            std::vector<uint32_t> got(width + 1, kGuard), want(got);
            // The table entry returns the last pixel and takes no residual size, while the
            // portable function takes the size and stores the last pixel through a pointer. The
            // residual buffer is therefore made large enough for every drawn combination.
            const uint32_t l1 = t.ReconstructRow(prev.data(), got.data(), width, endBlock, modes.data(), stride,
                                                 res.data(), start, oddShift, flags);
            uint32_t l2 = 0;
            ReconstructRow(prev.data(), want.data(), width, endBlock, modes.data(), stride, res.data(), res.size(),
                           start, oddShift, flags, &l2);
            ASSERT_EQ(got, want) << round;
            ASSERT_EQ(l1, l2) << round;
        }
    });
}

// Partial last blocks, residuals past the buffer, odd arguments: the bounded
// kernels give the portable result, failures included.
TEST_F(SimdOtherTest, BlockRowsMatchOnArbitraryArguments) {
    std::mt19937 rng(406);
    using Fn = bool (*)(const uint32_t*, uint32_t*, int, int, const uint8_t*, int, const uint32_t*, size_t, uint32_t,
                        int, uint32_t, uint32_t*);
    for (int round = 0; round < 3000; ++round) {
        // Width, end block, stride and shift may all be negative or not fit one another, and the
        // residuals may be too short for the blocks requested. Six blocks at most would need 48
        // pixels, which is the size of the row buffers.
        const int width = static_cast<int>(rng() % 40) - 1;
        const int endBlock = static_cast<int>(rng() % 7) - 1;
        const int stride = static_cast<int>(rng() % 20) - 4;
        const int oddShift = static_cast<int>(rng() % 4) - 1;
        const uint32_t flags = rng() % 2;
        const size_t resCount = rng() % 60;
        std::vector<uint32_t> prev(48), res(resCount + 1);
        for (auto& v : prev) v = rng();
        for (auto& v : res) v = rng();
        std::vector<uint8_t> modes(8);
        for (auto& m : modes) m = static_cast<uint8_t>(rng() % 10 == 0 ? 40 : rng() % 32);
        const uint32_t start = rng();
        std::vector<uint32_t> want(48, kGuard);
        uint32_t lw = 0;
        const bool ok = ReconstructRow(prev.data(), want.data(), width, endBlock, modes.data(), stride, res.data(),
                                       resCount, start, oddShift, flags, &lw);
        for (Fn f : {DecodeBlockRowMmx, DecodeBlockRowMmxExt}) {
            std::vector<uint32_t> got(48, kGuard);
            uint32_t lg = 0;
            // The return value, the pixels and the last-pixel result are compared even when the
            // call fails. Both last-pixel variables begin at 0, so leaving the value unset counts
            // as a result that must match too.
            ASSERT_EQ(f(prev.data(), got.data(), width, endBlock, modes.data(), stride, res.data(), resCount, start,
                        oddShift, flags, &lg),
                      ok)
                << round;
            ASSERT_EQ(got, want) << round;
            ASSERT_EQ(lg, lw) << round;
        }
    }
}

TEST_F(SimdOtherTest, BlockRowWorkedValues) {
    // Median of a = 10, b = 20 with c = 5, 30, 15 (every byte), at pixel 1: left is
    // pixel 0 (made 10 by its residual), up prev[1] = 20, upper-left prev[0] = c.
    for (auto [c, want] : {std::pair{5u, 20u}, {30u, 10u}, {15u, 15u}}) {
        std::vector<uint32_t> prev(8, 20 * 0x01010101u), row(8), res(8, 0);
        prev[0] = c * 0x01010101u;
        const uint32_t start = 0x01010101u;
        const uint32_t pred0 = MedPredict(start, prev[0], start);
        // The residual is the wanted 10 minus the prediction, byte by byte modulo 256, because the
        // decoder adds them in the same way. This fixes the left neighbour of pixel 1 without
        // knowing what was predicted for pixel 0.
        for (int k = 0; k < 4; ++k) res[0] |= ((10 - Ch(pred0, k)) & 0xFF) << (8 * k);
        const uint8_t mode = 0;
        uint32_t last = 0;
        ASSERT_TRUE(DecodeBlockRowMmx(prev.data(), row.data(), 8, 1, &mode, 8, res.data(), 8, start, 0, 1, &last));
        EXPECT_EQ(row[0], 10 * 0x01010101u);
        // The gradient a + b - c is 25, 0 and 15 for the three corners. Limited to the range from
        // 10 to 20 this gives 20, 10 and 15.
        EXPECT_EQ(row[1], want * 0x01010101u) << c;
        std::vector<uint32_t> row2(8);
        ASSERT_TRUE(DecodeBlockRowMmxExt(prev.data(), row2.data(), 8, 1, &mode, 8, res.data(), 8, start, 0, 1, &last));
        EXPECT_EQ(row2, row);
    }
    // Transform 9 of (1, 2, 3, 4) gives (7, 6, 4, 4); predictor average of 0 and 0.
    std::vector<uint32_t> prev(8, 0), row(8), res(8, 0x04030201u);
    // The transform number sits above the lowest bit, which is set here for the averaging
    // predictor. With a start and a previous row of 0 the prediction is 0, so the first pixel
    // shows the transformed residual directly.
    const uint8_t mode = 9 * 2 + 1;
    uint32_t last = 0;
    ASSERT_TRUE(DecodeBlockRowMmx(prev.data(), row.data(), 8, 1, &mode, 8, res.data(), 8, 0, 0, 1, &last));
    EXPECT_EQ(row[0], 0x04040607u);
    // Filter byte 32 in block 2: pixels 16 on stay.
    std::vector<uint32_t> p3(32, 0), r3(32, kGuard), res3(64, 0x01010101u);
    const uint8_t modes[4] = {1, 0, 32, 0};
    ASSERT_TRUE(DecodeBlockRowMmxExt(p3.data(), r3.data(), 32, 4, modes, 8, res3.data(), 64, 0, 0, 1, &last));
    EXPECT_NE(r3[15], kGuard);
    EXPECT_EQ(r3[16], kGuard);
    // The call succeeds although it stops early, and the last pixel reported is the one before the
    // stopping block, not the one at the requested end.
    EXPECT_EQ(last, r3[15]);
}

// ---- scaled and affine blits ------------------------------------------------------

int LerpByte(int d, int s, int w) { return d + (((s - d) * w) >> 8); }

// All four bytes of a lerp (the MMX rows' A byte follows the colour rule).
uint32_t Lerp4(uint32_t d, uint32_t s, int w) {
    uint32_t o = 0;
    for (int k = 0; k < 4; ++k)
        o |= static_cast<uint32_t>(LerpByte(static_cast<int>(Ch(d, k)), static_cast<int>(Ch(s, k)), w)) << (8 * k);
    return o;
}

uint32_t PremulOver4(uint32_t d, uint32_t s) {
    // The same rule as for the premultiplied blend rows: the share removed from the destination is
    // rounded down, so an opaque source still leaves 1 of every non-zero byte before the sum is
    // capped.
    const uint32_t a = s >> 24;
    uint32_t o = 0;
    for (int k = 0; k < 4; ++k) o |= std::min(255u, Ch(d, k) - ((Ch(d, k) * a) >> 8) + Ch(s, k)) << (8 * k);
    return o;
}

uint32_t Scale4(uint32_t s, uint32_t w) {
    uint32_t o = 0;
    for (int k = 0; k < 4; ++k) o |= ((Ch(s, k) * w) >> 8) << (8 * k);
    return o;
}

// Bilinear sample with horizontal weight wx and vertical weight wy, as given.
uint32_t Sample4(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, int wx, int wy) {
    // The two horizontal mixes are rounded before the vertical one uses them. Doing the vertical
    // step first could give other bytes, so the order is part of what the kernels are checked
    // against.
    return Lerp4(Lerp4(p00, p01, wx), Lerp4(p10, p11, wx), wy);
}

// A position walk from a start inside [0, limit) to an end inside it: every
// position x + i * dx stays inside (16.16).
void Walk(std::mt19937& rng, int count, int32_t limit, int32_t* x, int32_t* dx) {
    // The step is rounded toward zero, so the positions stay between the two ends and cannot
    // overshoot the second. For a single pixel the step is arbitrary, and the last line clears it
    // if even the following position would leave the range.
    const int32_t a = static_cast<int32_t>(rng() % static_cast<uint32_t>(limit));
    const int32_t b = rng() % 4 == 0 ? a : static_cast<int32_t>(rng() % static_cast<uint32_t>(limit));
    *x = a;
    *dx = count > 1 ? (b - a) / (count - 1) : static_cast<int32_t>(rng() % 200000) - 100000;
    if (count <= 1 && (a + *dx < 0 || a + *dx >= limit)) *dx = 0;
}

TEST_F(SimdOtherTest, StretchRowsMatchThePortableKernelsOrTheirStatedRounding) {
    std::mt19937 rng(501);
    constexpr int kW = 16;
    ForWords([&](const PixelKernelTable& t, uint32_t word) {
        const bool mmx = word & CPUF_MMX;
        ForShapes([&](int count, int off) {
            std::vector<uint32_t> row0(kW + 1), row1(kW + 1);
            for (auto& p : row0) p = RandomPixel(rng);
            for (auto& p : row1) p = RandomPixel(rng);
            const int32_t o = static_cast<int32_t>(1 + rng() % 254), fy = static_cast<int32_t>(rng() % 256);
            // Both weights gain one from 128 upwards, so fy = 255 becomes 256 and selects the
            // lower row completely. The horizontal weight gets no such correction, which the
            // sample model below reflects.
            const uint32_t ow = static_cast<uint32_t>(o + (o >> 7)), wy = static_cast<uint32_t>(fy + (fy >> 7));
            int32_t x, dx;
            Walk(rng, count, kW << 16, &x, &dx);
            const Row base(rng, count, off);
            auto check = [&](auto simdCall, auto portableCall, auto model) {
                Row a(base), b(base);
                simdCall(a.p);
                if (mmx) {
                    for (int i = 0; i < count; ++i) b.p[i] = model(i, b.p[i]);
                } else {
                    portableCall(b.p);
                }
                EXPECT_EQ(a.storage, b.storage);
            };
            // This reads x and dx by reference, so it follows whatever walk was drawn last. The
            // unfiltered checks must come before the second call to Walk, or they would test other
            // positions than intended.
            auto near = [&](int i) { return row0[static_cast<uint32_t>(x + i * dx) >> 16]; };
            check([&](uint32_t* p) { t.StretchRowCopy(p, count, row0.data(), x, dx); },
                  [&](uint32_t* p) { StretchRowCopy(p, count, row0.data(), x, dx); },
                  [&](int i, uint32_t) { return near(i); });
            check([&](uint32_t* p) { t.StretchRowCopyOpacity(p, count, row0.data(), x, dx, o); },
                  [&](uint32_t* p) { StretchRowCopyOpacity(p, count, row0.data(), x, dx, o); },
                  [&](int i, uint32_t d) { return Lerp4(d, near(i), o); });
            check([&](uint32_t* p) { t.StretchRowAlpha(p, count, row0.data(), x, dx); },
                  [&](uint32_t* p) { StretchRowAlpha(p, count, row0.data(), x, dx); },
                  [&](int i, uint32_t d) { return Lerp4(d, near(i), static_cast<int>(near(i) >> 24)); });
            check([&](uint32_t* p) { t.StretchRowPremul(p, count, row0.data(), x, dx); },
                  [&](uint32_t* p) { StretchRowPremul(p, count, row0.data(), x, dx); },
                  [&](int i, uint32_t d) { return PremulOver4(d, near(i)); });
            // Filtered rows: both sample columns inside the row.
            Walk(rng, count, (kW - 1) << 16, &x, &dx);
            auto sample = [&](int i) {
                const uint32_t pos = static_cast<uint32_t>(x + i * dx);
                const uint32_t j = pos >> 16;
                return Sample4(row0[j], row0[j + 1], row1[j], row1[j + 1], static_cast<int>((pos >> 8) & 255),
                               static_cast<int>(wy));
            };
            check([&](uint32_t* p) { t.StretchRowFilteredCopy(p, count, row0.data(), row1.data(), fy, x, dx); },
                  [&](uint32_t* p) { StretchRowFilteredCopy(p, count, row0.data(), row1.data(), fy, x, dx); },
                  [&](int i, uint32_t) { return sample(i); });
            // The filtered form mixes with the adjusted opacity, while the unfiltered opacity row
            // above uses the opacity as given. At 200 the two weights are 201 and 200.
            check(
                [&](uint32_t* p) { t.StretchRowFilteredCopyOpacity(p, count, row0.data(), row1.data(), fy, x, dx, o); },
                [&](uint32_t* p) { StretchRowFilteredCopyOpacity(p, count, row0.data(), row1.data(), fy, x, dx, o); },
                [&](int i, uint32_t d) { return Lerp4(d, sample(i), static_cast<int>(ow)); });
            check([&](uint32_t* p) { t.StretchRowFilteredPremul(p, count, row0.data(), row1.data(), fy, x, dx); },
                  [&](uint32_t* p) { StretchRowFilteredPremul(p, count, row0.data(), row1.data(), fy, x, dx); },
                  [&](int i, uint32_t d) { return PremulOver4(d, sample(i)); });
            check(
                [&](uint32_t* p) {
                    t.StretchRowFilteredPremulOpacity(p, count, row0.data(), row1.data(), fy, x, dx, o);
                },
                [&](uint32_t* p) { StretchRowFilteredPremulOpacity(p, count, row0.data(), row1.data(), fy, x, dx, o); },
                [&](int i, uint32_t d) { return PremulOver4(d, Scale4(sample(i), ow)); });
            // The unread averaging and enlargement slots: the portable bytes.
            std::vector<uint32_t> src(static_cast<size_t>(count) + 2), src2(src.size());
            for (auto& p : src) p = RandomPixel(rng);
            for (auto& p : src2) p = RandomPixel(rng);
            Row a(base), b(base);
            t.AverageRows(a.p, count, src2.data(), src.data());
            AverageRows(b.p, count, src2.data(), src.data());
            EXPECT_EQ(a.storage, b.storage);
            t.Enlarge2xRow(a.p, count, src.data());
            Enlarge2xRow(b.p, count, src.data());
            EXPECT_EQ(a.storage, b.storage);
            // The reversed form receives a pointer to the last source pixel instead of the first.
            // The source has two pixels more than count so that the interpolated neighbours exist
            // in either direction.
            t.Enlarge2xRowReversed(a.p, count, src.data() + src.size() - 1);
            Enlarge2xRowReversed(b.p, count, src.data() + src.size() - 1);
            EXPECT_EQ(a.storage, b.storage);
        });
    });
}

TEST_F(SimdOtherTest, AffineRowsMatchThePortableKernelsOrTheirStatedRounding) {
    std::mt19937 rng(502);
    constexpr int kW = 12, kH = 9;
    // The pitch is in bytes and three pixels wider than the image, so a kernel that took the width
    // for the row distance would read the wrong pixels.
    const int32_t pitch = (kW + 3) * 4;  // rows with padding
    ForWords([&](const PixelKernelTable& t, uint32_t word) {
        const bool mmx = word & CPUF_MMX;
        ForShapes([&](int count, int off) {
            std::vector<uint32_t> img(static_cast<size_t>(pitch / 4) * kH);
            for (auto& p : img) p = RandomPixel(rng);
            const auto* bits = reinterpret_cast<const uint8_t*>(img.data());
            auto at = [&](int32_t x, int32_t y) { return img[static_cast<size_t>(y) * (pitch / 4) + x]; };
            const int32_t o = static_cast<int32_t>(1 + rng() % 254);
            const int ow = o + (o >> 7);
            int32_t u, du, v, dv;
            const Row base(rng, count, off);
            auto check = [&](auto simdCall, auto portableCall, auto model) {
                Row a(base), b(base);
                simdCall(a.p);
                if (mmx) {
                    for (int i = 0; i < count; ++i) b.p[i] = model(i, b.p[i]);
                } else {
                    portableCall(b.p);
                }
                EXPECT_EQ(a.storage, b.storage);
            };
            // The two coordinates walk independently, so the row crosses the image at an arbitrary
            // slope, including backwards and along a single column or line.
            Walk(rng, count, kW << 16, &u, &du);
            Walk(rng, count, kH << 16, &v, &dv);
            auto near = [&](int i) {
                return at(static_cast<int32_t>(u + i * du) >> 16, static_cast<int32_t>(v + i * dv) >> 16);
            };
            check([&](uint32_t* p) { t.AffineRowCopy(p, count, bits, u, v, du, dv, pitch); },
                  [&](uint32_t* p) { AffineRowCopy(p, count, bits, u, v, du, dv, pitch); },
                  [&](int i, uint32_t) { return near(i); });
            check([&](uint32_t* p) { t.AffineRowCopyOpacity(p, count, bits, u, v, du, dv, pitch, o); },
                  [&](uint32_t* p) { AffineRowCopyOpacity(p, count, bits, u, v, du, dv, pitch, o); },
                  [&](int i, uint32_t d) { return Lerp4(d, near(i), o); });
            // Both limits shrink by one, since each filtered sample reads the pixel to the right
            // and the line below.
            Walk(rng, count, (kW - 1) << 16, &u, &du);
            Walk(rng, count, (kH - 1) << 16, &v, &dv);
            auto sample = [&](int i) {
                const int32_t pu = u + i * du, pv = v + i * dv;
                const int32_t x = pu >> 16, y = pv >> 16, fx = (pu >> 8) & 255, fy = (pv >> 8) & 255;
                // The horizontal fraction is used as it is and the vertical one gains one from 128
                // upwards, as in the stretch rows. Swapping the two would change the bytes near
                // the right and lower neighbours.
                return Sample4(at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1), fx, fy + (fy >> 7));
            };
            check([&](uint32_t* p) { t.AffineRowFilteredCopy(p, count, bits, u, v, du, dv, pitch); },
                  [&](uint32_t* p) { AffineRowFilteredCopy(p, count, bits, u, v, du, dv, pitch); },
                  [&](int i, uint32_t) { return sample(i); });
            check([&](uint32_t* p) { t.AffineRowFilteredCopyOpacity(p, count, bits, u, v, du, dv, pitch, o); },
                  [&](uint32_t* p) { AffineRowFilteredCopyOpacity(p, count, bits, u, v, du, dv, pitch, o); },
                  [&](int i, uint32_t d) { return Lerp4(d, sample(i), ow); });
            check([&](uint32_t* p) { t.AffineRowFilteredPremul(p, count, bits, u, v, du, dv, pitch); },
                  [&](uint32_t* p) { AffineRowFilteredPremul(p, count, bits, u, v, du, dv, pitch); },
                  [&](int i, uint32_t d) { return PremulOver4(d, sample(i)); });
            check([&](uint32_t* p) { t.AffineRowFilteredPremulOpacity(p, count, bits, u, v, du, dv, pitch, o); },
                  [&](uint32_t* p) { AffineRowFilteredPremulOpacity(p, count, bits, u, v, du, dv, pitch, o); },
                  [&](int i, uint32_t d) { return PremulOver4(d, Scale4(sample(i), static_cast<uint32_t>(ow))); });
        });
    });
}

TEST_F(SimdOtherTest, GeometryWorkedValues) {
    // An opaque white source over black: (d + 255 s) >> 8 = 254, not 255.
    uint32_t d = 0x00000000u;
    const uint32_t white = 0xFFFFFFFFu;
    StretchRowAlphaMmx(&d, 1, &white, 0, 0);
    EXPECT_EQ(d & 0xFFFFFFu, 0xFEFEFEu);
    // A transparent premultiplied source leaves the destination unchanged.
    const uint32_t clear = 0;
    d = 0xFFFF80FFu;
    StretchRowPremulMmx(&d, 1, &clear, 0, 0);
    EXPECT_EQ(d, 0xFFFF80FFu);
    // Filtered copy at opacity 100 mixes with weight 100 (the portable row 101).
    const uint32_t src[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    d = 0;
    StretchRowFilteredCopyOpacityMmx(&d, 1, src, src, 0, 0, 0, 100);
    // The adjusted weight for 100 is still 100, since the addition starts at 128, and this
    // separates the two kernels. At 200 both arrive at 201 and the results are equal, as the next
    // comparison shows.
    EXPECT_EQ(d, 0x63636363u);  // floor(255 * 100 / 256)
    uint32_t dp = 0;
    StretchRowFilteredCopyOpacity(&dp, 1, src, src, 0, 0, 0, 100);
    EXPECT_EQ(dp, 0x64646464u);  // floor(255 * 101 / 256)
    d = dp = 0;
    StretchRowFilteredCopyOpacityMmx(&d, 1, src, src, 0, 0, 0, 200);
    StretchRowFilteredCopyOpacity(&dp, 1, src, src, 0, 0, 0, 200);
    EXPECT_EQ(d, dp);
    // fy = 255 gives the lower row exactly; fx = 255 stops one short of the right pixel.
    const uint32_t r0[2] = {0, 0}, r1[2] = {0x80808080u, 0x80808080u};
    StretchRowFilteredCopyMmx(&d, 1, r0, r1, 255, 0, 0);
    EXPECT_EQ(d, 0x80808080u);
    const uint32_t r2[2] = {0, 0xFFFFFFFFu};
    // The position 0xFF00 has the fraction 255, and 255 * 255 >> 8 is 254. The vertical weight is
    // 0 and both lines are the same, so the horizontal rounding is all that shows.
    StretchRowFilteredCopyMmx(&d, 1, r2, r2, 0, 0xFF00, 0);
    EXPECT_EQ(d, 0xFEFEFEFEu);
    // Enlargement of count 5: s0, avg(s0, s1), s1, avg(s1, s2), s2.
    const uint32_t s3[3] = {0x00000000u, 0x02020202u, 0x04040404u};
    uint32_t out[6] = {kGuard, kGuard, kGuard, kGuard, kGuard, kGuard};
    // An odd count ends on a source pixel and not on an average. The sixth word is a guard against
    // a kernel that writes in whole pairs.
    UpscaleRow2xMmx(out, 5, s3);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0x01010101u);
    EXPECT_EQ(out[2], 0x02020202u);
    EXPECT_EQ(out[3], 0x03030303u);
    EXPECT_EQ(out[4], 0x04040404u);
    EXPECT_EQ(out[5], kGuard);
    // Affine premultiplied over with an opaque sample adds 1 to every non-zero byte.
    const uint32_t img[4] = {0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u};
    d = 0x01020300u;
    AffineRowFilteredPremulMmx(&d, 1, reinterpret_cast<const uint8_t*>(img), 0, 0, 0, 0, 8);
    // The bytes 3 and 2 lose 2 and 1, so 1 is left of each and 0x20 and 0x10 become 0x21 and 0x11.
    // The lowest byte was 0 and takes 0x30 unchanged, and A would be 256 but is capped at 255.
    EXPECT_EQ(d, 0xFF112130u);
    // A count of 0 writes nothing.
    d = kGuard;
    AffineRowCopyOpacityMmx(&d, 0, reinterpret_cast<const uint8_t*>(img), 0, 0, 0, 0, 8, 5);
    EXPECT_EQ(d, kGuard);
}

}  // namespace

#endif  // QLIB_PIXEL_SIMD
