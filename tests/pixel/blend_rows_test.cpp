// Row kernels of the compositing, arithmetic and layer-mode operations against the
// scalar model, over row lengths 0-9, odd start positions, several opacities, the
// in-place form (dst == src), and the worked values of the operations.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "blend_model.h"
#include "pixel/blend_arith.h"
#include "pixel/blend_composite.h"
#include "pixel/kernel_install.h"
#include "pixel/layer_rows.h"
#include "pixel/lookup_tables.h"

namespace {

// One row of the kernel table. Exactly one of plain and opacity is set in the rows below;
// RunKernel picks the call by testing plain, and the tests pass plain != nullptr to the model as
// its full-opacity flag. op and keep go to the model unchanged, so a wrong op number compares a
// kernel with another operation.
struct KernelCase {
    const char* name;
    int op;
    bool keep;
    BlendRowFn plain;           // the opacity-255 kernel, or null
    BlendRowOpacityFn opacity;  // the opacity kernel, or null
};

#define K_FULL(Name, op, keep) \
    { #Name, op, keep, Name, nullptr }
#define K_OPAC(Name, op, keep) \
    { #Name, op, keep, nullptr, Name }
// Expands to four rows, so the plain, KeepAlpha, Opacity and OpacityKeepAlpha functions must all
// exist for the prefix. The suffix is pasted here, before K_FULL or K_OPAC turns the finished name
// into a string, so each row carries its full function name.
#define K_FOUR(Prefix, op)                                                                              \
    K_FULL(Prefix, op, false), K_FULL(Prefix##KeepAlpha, op, true), K_OPAC(Prefix##Opacity, op, false), \
        K_OPAC(Prefix##OpacityKeepAlpha, op, true)

// Adding a row is enough to run a kernel through all three parameterised tests. Operations without
// the complete set of four variants are listed one by one.
const KernelCase kCases[] = {
    // Compositing
    K_FULL(BlendRowCopyKeepAlpha, 0, true),
    K_OPAC(BlendRowCopyOpacity, 0, false),
    K_OPAC(BlendRowCopyOpacityKeepAlpha, 0, true),
    K_FULL(BlendRowOpaque, 1, false),
    K_OPAC(BlendRowOpaqueToAlphaOpacity, 1, false),
    K_FOUR(BlendRowAlpha, 2),
    K_FULL(BlendRowAlphaToAlpha, 3, false),
    K_OPAC(BlendRowAlphaToAlphaOpacity, 3, false),
    K_FOUR(BlendRowPremul, 11),
    K_FULL(BlendRowPremulToPremul, 12, false),
    K_OPAC(BlendRowPremulToPremulOpacity, 12, false),
    K_FULL(BlendRowAlphaToPremul, 14, false),
    K_OPAC(BlendRowAlphaToPremulOpacity, 14, false),
    K_OPAC(BlendRowOpaqueToPremulOpacity, 15, false),
    // Arithmetic
    K_FOUR(BlendRowAdd, 4),
    K_FOUR(BlendRowLinearBurn, 5),
    K_FOUR(BlendRowMultiply, 6),
    K_FOUR(BlendRowColorDodge, 7),
    K_FOUR(BlendRowDarken, 8),
    K_FOUR(BlendRowLighten, 9),
    K_FOUR(BlendRowScreen, 10),
    // Layer modes
    K_FOUR(BlendRowLayerNormal, 16),
    K_FOUR(BlendRowLayerAdd, 17),
    K_FOUR(BlendRowLayerLinearBurn, 18),
    K_FOUR(BlendRowLayerMultiply, 19),
    K_FOUR(BlendRowLayerScreen, 20),
    K_FOUR(BlendRowLayerOverlay, 21),
    K_FOUR(BlendRowLayerHardLight, 22),
    K_FOUR(BlendRowLayerSoftLight, 23),
    K_FOUR(BlendRowLayerColorDodge, 24),
    K_FOUR(BlendRowLayerColorDodgePremul, 25),
    K_FOUR(BlendRowLayerColorBurn, 26),
    K_FOUR(BlendRowLayerLighten, 27),
    K_FOUR(BlendRowLayerDarken, 28),
    K_FOUR(BlendRowLayerDifference, 29),
    K_FOUR(BlendRowLayerDifferencePremul, 30),
    K_FOUR(BlendRowLayerExclusion, 31),
};

// Bytes drawn from the edges (0, 1, 127, 128, 254, 255) half of the time.
uint32_t RandomPixel(std::mt19937& rng) {
    // One draw serves one byte: bit 0 chooses between the edge list and a uniform byte, the bits
    // above it the edge, and bits 8 to 15 the uniform value. With r = 5 the draw is odd and (5 >>
    // 1) % 6 = 2, which gives 127.
    static const int kEdges[] = {0, 1, 127, 128, 254, 255};
    uint32_t p = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t r = rng();
        const int v = (r & 1) ? kEdges[(r >> 1) % 6] : static_cast<int>((r >> 8) & 0xFF);
        p |= static_cast<uint32_t>(v) << (8 * i);
    }
    return p;
}

// The opacity is dropped for a plain kernel, so callers can pass one value for both kinds.
void RunKernel(const KernelCase& k, uint32_t* dst, const uint32_t* src, int32_t count, int opacity) {
    if (k.plain) {
        k.plain(dst, src, count);
    } else {
        k.opacity(dst, src, count, static_cast<uint32_t>(opacity));
    }
}

// The kernels are installed once, before the first case of the suite runs.
class BlendRows : public ::testing::TestWithParam<KernelCase> {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

// Fills the words around both rows. A kernel that writes outside its row changes a destination
// word away from this value.
constexpr uint32_t kGuard = 0xA5C3E1F7u;

TEST_P(BlendRows, MatchesModelForLengthsAlignmentsAndOpacities) {
    const KernelCase& k = GetParam();
    // The seed depends only on the operation, so a failure repeats from run to run.
    std::mt19937 rng(1234u + static_cast<unsigned>(k.op));
    const int opacities[] = {1, 77, 127, 128, 200, 254};
    // A plain kernel takes no opacity, so one pass is enough for it.
    const int nOpac = k.plain ? 1 : 6;
    for (int oi = 0; oi < nOpac; ++oi) {
        const int o = opacities[oi];
        for (int32_t count = 0; count <= 9; ++count) {
            // Shifts both rows by 0 to 3 words, which moves the start by 0, 4, 8 or 12 bytes.
            // Source and destination share the offset.
            for (int offset = 0; offset < 4; ++offset) {
                // With 8 extra words and an offset of at most 3, at least 5 guard words follow the
                // row. With count 0 the whole buffer is guard and must stay so.
                std::vector<uint32_t> dst(count + 8, kGuard), src(count + 8, kGuard);
                for (int32_t i = 0; i < count; ++i) {
                    dst[offset + i] = RandomPixel(rng);
                    src[offset + i] = RandomPixel(rng);
                }
                // The kernel overwrites dst, so the model needs the destination as it was.
                const std::vector<uint32_t> before = dst;
                RunKernel(k, dst.data() + offset, src.data() + offset, count, o);
                for (size_t i = 0; i < dst.size(); ++i) {
                    // The index is cast to signed so that it compares with offset and count
                    // without a sign mix.
                    const bool inside = static_cast<int32_t>(i) >= offset && static_cast<int32_t>(i) < offset + count;
                    const uint32_t want =
                        inside ? blend_model::Blend(k.op, k.plain != nullptr, k.keep, before[i], src[i], o) : kGuard;
                    // std::hex comes after the pixel index, so the index prints in decimal and
                    // only the two pixels in hex.
                    ASSERT_EQ(dst[i], want) << k.name << " count " << count << " offset " << offset << " opacity " << o
                                            << " pixel " << i << std::hex << " d " << before[i] << " s " << src[i];
                }
            }
        }
    }
}

// With dst == src a kernel has to read both inputs of a pixel before it stores the result. One
// that stored first and then reloaded the source would blend with its own output and miss the
// model, which gets the old pixel for both inputs.
TEST_P(BlendRows, InPlaceBlendsTheRowWithItself) {
    const KernelCase& k = GetParam();
    std::mt19937 rng(99u + static_cast<unsigned>(k.op));
    std::vector<uint32_t> row(13);
    for (auto& p : row) p = RandomPixel(rng);
    const std::vector<uint32_t> before = row;
    RunKernel(k, row.data(), row.data(), 13, 100);
    for (size_t i = 0; i < row.size(); ++i) {
        ASSERT_EQ(row[i], blend_model::Blend(k.op, k.plain != nullptr, k.keep, before[i], before[i], 100))
            << k.name << " pixel " << i;
    }
}

// A negative count must behave like an empty row. A kernel that took -5 as unsigned, or looped
// until the count hit zero, would run far past these two pixels.
TEST_P(BlendRows, NegativeCountWritesNothing) {
    const KernelCase& k = GetParam();
    uint32_t dst[2] = {0x12345678u, 0x9ABCDEF0u};
    const uint32_t src[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    RunKernel(k, dst, src, -5, 128);
    EXPECT_EQ(dst[0], 0x12345678u) << k.name;
    EXPECT_EQ(dst[1], 0x9ABCDEF0u) << k.name;
}

// The function name becomes the suffix of the test name. GoogleTest needs these suffixes to be
// unique and made of letters, digits and underscores, which distinct C++ identifiers of this form
// satisfy.
INSTANTIATE_TEST_SUITE_P(AllKernels, BlendRows, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KernelCase>& info) { return std::string(info.param.name); });

// ---- Worked values

uint32_t One(BlendRowFn f, uint32_t d, uint32_t s) {
    f(&d, &s, 1);
    return d;
}
// The kernel's type selects the overload. d and s are by-value parameters, so they serve as rows
// of one pixel and the result comes back as the return value.
uint32_t One(BlendRowOpacityFn f, uint32_t d, uint32_t s, uint32_t o) {
    f(&d, &s, 1, o);
    return d;
}

// Installs the kernels itself, so these tests also work when a filter runs them without the
// BlendRows suite.
class BlendRowValues : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

TEST_F(BlendRowValues, Compositing) {
    // Weight 255 is not full coverage; alpha byte 0.
    EXPECT_EQ(One(BlendRowAlpha, 0x12000000u, 0xFFFFFFFFu), 0x00FEFEFEu);
    // A source with alpha 0 leaves the colour as it was, but the destination alpha 0x12 is still
    // cleared.
    EXPECT_EQ(One(BlendRowAlpha, 0x12405060u, 0x00FFFFFFu), 0x00405060u);
    // Onto da = 0 the source colour (one short where larger) and alpha sa.
    EXPECT_EQ(One(BlendRowAlphaToAlpha, 0x00000000u, 0x80FF4000u), 0x80FE3F00u);
    EXPECT_EQ(One(BlendRowAlphaToAlpha, 0xFF102030u, 0x40FFFFFFu) >> 24, 0xFFu);
    // A transparent black premultiplied source still lowers the destination by one.
    EXPECT_EQ(One(BlendRowPremul, 0x80FF0180u, 0x00000000u), 0x00FE007Fu);
    EXPECT_EQ(One(BlendRowPremulToPremul, 0xC8000000u, 0xFF000000u) >> 24, 0xFFu);
    // 0x73 is 115 = 100 + 16 - 1: the source colour 16 enters whole even at opacity 1, while the
    // destination loses one step and alpha becomes 1.
    EXPECT_EQ(One(BlendRowOpaqueToPremulOpacity, 0x00646464u, 0x00101010u, 1), 0x01737373u);
    // The source's alpha byte 0 is ignored and the result is opaque.
    EXPECT_EQ(One(BlendRowOpaque, 0x12345678u, 0x00ABCDEFu), 0xFFABCDEFu);
}

TEST_F(BlendRowValues, ConversionsOfWholeRows) {
    // The three pixels cover alpha 0, which clears the colour; alpha 1 with colours 1, 2 and 3,
    // where 255 * c / 1 is cut to 255; and the normal case, 255 * 64 / 128 = 127 (0x7F), rounded
    // down.
    uint32_t row[3] = {0x00FFFFFFu, 0x01010203u, 0x80402010u};
    UnpremultiplyRow(row, 3);
    EXPECT_EQ(row[0], 0x00000000u);
    EXPECT_EQ(row[1], 0x01FFFFFFu);
    EXPECT_EQ(row[2], 0x807F3F1Fu);
    // Premultiplying gives c * a / 256 rounded down: 255 * 128 / 256 = 127. At alpha 255 white
    // therefore drops to 254.
    uint32_t p[2] = {0x80FF8040u, 0xFFFFFFFFu};
    PremultiplyRow(p, 2);
    EXPECT_EQ(p[0], 0x807F4020u);
    EXPECT_EQ(p[1], 0xFFFEFEFEu);
    uint32_t q[2] = {0x00FFFFFFu, 0xFF000000u};
    // The result is opaque although the colour passed in has alpha byte 0. The transparent pixel
    // takes that colour, and opaque black stays black.
    BlendRowOntoColour(q, 0x00204060u, 2);
    EXPECT_EQ(q[0], 0xFF204060u);
    EXPECT_EQ(q[1], 0xFF010101u & 0xFF000000u);
    // Surfaces: every row, pitch respected, padding untouched.
    uint32_t pic[2][3] = {{0x80FF8040u, 0x40FFFFFFu, 0xDEADBEEFu}, {0x00FFFFFFu, 0xFF102030u, 0xDEADBEEFu}};
    // The pitch is in bytes: 12 bytes are three words for a width of two, so the third word of
    // each row is padding.
    const PixelSurface surface{&pic[0][0], 12, 2, 2};
    PremultiplySurface(surface);
    EXPECT_EQ(pic[0][0], 0x807F4020u);
    EXPECT_EQ(pic[0][1], 0x403F3F3Fu);
    EXPECT_EQ(pic[1][0], 0x00000000u);
    EXPECT_EQ(pic[1][1], 0xFF0F1F2Fu);
    // The round trip loses precision: red 255 became 127, and 255 * 127 / 128 = 253 (0xFD). At
    // alpha 255 the second step changes nothing, so 0x0F1F2F stays.
    UnpremultiplySurface(surface);
    EXPECT_EQ(pic[0][0], 0x80FD7F3Fu);
    EXPECT_EQ(pic[1][1], 0xFF0F1F2Fu);
    EXPECT_EQ(pic[0][2], 0xDEADBEEFu);
    EXPECT_EQ(pic[1][2], 0xDEADBEEFu);
    uint32_t z[3] = {1, 2, 3};
    // The words become 0 although the second argument is all ones, and the third word lies past
    // the count.
    ClearRow(z, 0xFFFFFFFFu, 2);
    EXPECT_EQ(z[0], 0u);
    EXPECT_EQ(z[1], 0u);
    EXPECT_EQ(z[2], 3u);
}

TEST_F(BlendRowValues, Arithmetic) {
    // 128 + 144 = 272 saturates at 255 in all four bytes, alpha included.
    EXPECT_EQ(One(BlendRowAdd, 0x80808080u, 0x90909090u), 0xFFFFFFFFu);
    EXPECT_EQ(One(BlendRowAddKeepAlpha, 0x80808080u, 0x90909090u), 0x80FFFFFFu);
    EXPECT_EQ(One(BlendRowLinearBurn, 0x40FFFFFFu, 0x40FFFFFFu) >> 24, 0u);
    // The opacity form ends with alpha 0 even for two opaque pixels, while the plain form on the
    // next line yields the smaller alpha.
    EXPECT_EQ(One(BlendRowDarkenOpacity, 0xFF808080u, 0xFF000000u, 128) >> 24, 0u);
    EXPECT_EQ(One(BlendRowDarken, 0x30808080u, 0x90000000u) >> 24, 0x30u);
    EXPECT_EQ(One(BlendRowScreenOpacity, 0x00000000u, 0xFFFFFFFFu, 1), 0xFF010101u);
    // Opacity weakens the source before the dodge, which doubles 100 to 200. Mixing the full dodge
    // result 255 in at half weight would give about 177.
    EXPECT_EQ(One(BlendRowColorDodgeOpacity, 0x00646464u, 0x00FFFFFFu, 128), 0x00C8C8C8u);
    // A white source drives 1 and 100 to 255 but leaves a channel of 0 at 0.
    EXPECT_EQ(One(BlendRowColorDodge, 0x00000164u, 0x00FFFFFFu), 0x0000FFFFu);
    // White is not neutral here: 255 * 255 / 256 = 254, 1 becomes 0 and 100 becomes 99.
    EXPECT_EQ(One(BlendRowMultiply, 0x00FF0164u, 0x00FFFFFFu), 0x00FE0063u);
    // Black is not neutral either: 0 rises to 1 and 254 to 255, while 255 stays and alpha becomes
    // 255.
    EXPECT_EQ(One(BlendRowScreen, 0x00FF00FEu, 0x00000000u), 0xFFFF01FFu);
}

TEST_F(BlendRowValues, LayerModes) {
    EXPECT_EQ(One(BlendRowLayerNormal, 0xFF000000u, 0xFFFFFFFFu), 0x00FEFEFEu);
    EXPECT_EQ(One(BlendRowLayerNormalKeepAlpha, 0xFF000000u, 0xFFFFFFFFu), 0xFFFEFEFEu);
    // Rounding down makes the mix uneven: 255 * 255 / 256 floors to 254 going up from black, while
    // -255 * 255 / 256 floors to -255, so going down reaches 0 exactly.
    EXPECT_EQ(One(BlendRowLayerNormal, 0xFFFFFFFFu, 0xFF000000u), 0x00000000u);
    EXPECT_EQ(One(BlendRowLayerNormalKeepAlpha, 0xFFFFFFFFu, 0xFF000000u), 0xFF000000u);
    EXPECT_EQ(One(BlendRowLayerScreen, 0xFFFFFFFFu, 0xFFFFFFFFu), 0x00FFFFFFu);
    EXPECT_EQ(One(BlendRowLayerMultiply, 0xFF808080u, 0xFFFFFFFFu) & 0xFFFFFFu, 0x7F7F7Fu);
    // Alpha 255 at opacity 128 fits a weight of 255 * 128 / 256 = 127, and 255 * 127 / 256 = 126
    // (0x7E).
    EXPECT_EQ(One(BlendRowLayerNormalOpacity, 0xFF000000u, 0xFFFFFFFFu, 128), 0x007E7E7Eu);
    EXPECT_EQ(One(BlendRowLayerDifferencePremul, 0x80FFFFFFu, 0xFF000000u), 0x80FFFFFFu);
    EXPECT_EQ(One(BlendRowLayerDifferencePremul, 0x00000000u, 0x80FFFFFFu) & 0xFFFFFFu, 0x7F7F7Fu);
    EXPECT_EQ(One(BlendRowLayerExclusion, 0x00FFFFFFu, 0xFFFFFFFFu) & 0xFFFFFFu, 0x020202u + 0x010101u * 0);
    // A transparent source leaves the colour in every mode; plain variants clear alpha.
    const BlendRowFn plain[] = {BlendRowLayerOverlay, BlendRowLayerColorDodgePremul, BlendRowLayerSoftLight};
    for (BlendRowFn f : plain) EXPECT_EQ(One(f, 0x90123456u, 0x00FFFFFFu), 0x00123456u);
    // Hard light reads the overlay table with the pair swapped; at a = 255 the mix
    // gives r - 1 where r > d and r where r <= d.
    for (int s : {0x00, 0x40, 0x90, 0xFF}) {
        // 0x7F and 0x80 lie on the two sides of the midpoint where overlay changes from
        // multiplying to screening.
        for (int d : {0x00, 0x7F, 0x80, 0xC0}) {
            const int hard = LayerOverlayTable[d * 256 + s];
            const int over = LayerOverlayTable[s * 256 + d];
            // The values sit in the lowest byte and the rest of the destination is 0, so comparing
            // whole words also shows that the other bytes stay 0.
            EXPECT_EQ(One(BlendRowLayerHardLight, d, 0xFF000000u | s),
                      static_cast<uint32_t>(hard > d ? hard - 1 : hard))
                << s << "," << d;
            EXPECT_EQ(One(BlendRowLayerOverlay, d, 0xFF000000u | s), static_cast<uint32_t>(over > d ? over - 1 : over))
                << s << "," << d;
        }
    }
}

TEST_F(BlendRowValues, OverlayAndHardLightOverEveryChannelPair) {
    // The overlay is computed from its table's formula; every (s, d) pair must give
    // the table's byte, through both modes and a full and a partial weight.
    for (uint32_t alpha : {255u, 77u}) {
        for (int s = 0; s < 256; ++s) {
            // One row holds all 256 destination values for a fixed source value, so each weight
            // covers 65536 pairs.
            uint32_t src[256], over[256], hard[256];
            for (int d = 0; d < 256; ++d) {
                src[d] = (alpha << 24) | (static_cast<uint32_t>(s) * 0x010101u);
                // The alpha 0x5A tells the two variants apart: the plain overlay must clear it and
                // the KeepAlpha hard light must return it.
                over[d] = hard[d] = 0x5A000000u | (static_cast<uint32_t>(d) * 0x010101u);
            }
            BlendRowLayerOverlay(over, src, 256);
            BlendRowLayerHardLightKeepAlpha(hard, src, 256);
            for (int d = 0; d < 256; ++d) {
                const int w = static_cast<int>(alpha);
                const int rOver = LayerOverlayTable[s * 256 + d], rHard = LayerOverlayTable[d * 256 + s];
                const uint32_t o = static_cast<uint32_t>(d + blend_model::Fl((rOver - d) * w));
                const uint32_t h = static_cast<uint32_t>(d + blend_model::Fl((rHard - d) * w));
                ASSERT_EQ(over[d], o * 0x010101u) << s << "," << d;
                ASSERT_EQ(hard[d], 0x5A000000u | (h * 0x010101u)) << s << "," << d;
            }
        }
    }
}

}  // namespace
