/*
 * Checks the rectangle operations on 32-bit surfaces against per-pixel models. A random round
 * builds a Framed surface, clips the requested rectangle with ClipModel, has Expect compute the
 * whole expected buffer, then runs the operation and compares every word, including those around
 * the surface. The expectation must be computed first, since the operation changes the same
 * buffer. Blur is the exception: its values are not modelled, and only the words outside the
 * rectangle are checked. The fixture forces a fixed set of processor features for each test and
 * lifts it afterwards.
 */
#include "pixel/fill_surface.h"

#include <gtest/gtest.h>

#include <climits>

#include "guarded_rows_test_util.h"
#include "pixel/blur_rect.h"
#include "pixel/convert_rows.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"
#include "pixel/lookup_tables.h"

using namespace guarded_rows;

namespace {

// A surface inside a larger buffer: guard rows above and below and padding
// words right of every row, all of which must stay untouched.
struct Framed {
    // pitchWords is the distance between rows in pixels; the surface itself is given this times 4,
    // in bytes.
    int w, h, pitchWords;
    std::vector<uint32_t> buf;
    // Two extra rows make the guards, and one extra word keeps the buffer non-empty when w and pad
    // are both 0. A 4 by 3 surface with pad 1 takes 5 * 5 + 1 = 26 words. pitchWords is declared
    // before buf, so it is set when the size is computed.
    Framed(int w_, int h_, int pad)
        : w(w_), h(h_), pitchWords(w_ + pad), buf(static_cast<size_t>(pitchWords * (h_ + 2) + 1)) {
        buf = RandomPixels(buf.size());
    }
    // A view into buf, one row in, that owns nothing; it is valid only while this object lives and
    // buf keeps its storage.
    PixelSurface Surface() { return PixelSurface{buf.data() + pitchWords, pitchWords * 4, w, h}; }
    // Also valid for the guard rows at y = -1 and y = h. In a 4 by 3 surface with pad 1, pixel (3,
    // 2) is word 3 * 5 + 3 = 18.
    size_t Index(int x, int y) const { return static_cast<size_t>((y + 1) * pitchWords + x); }
};

struct Clipped {
    // Half-open: r and b are the first column and row outside the rectangle.
    int l, t, r, b;
    bool empty;
};

// Edges are clamped and compared, never subtracted, so INT_MIN and INT_MAX cause no overflow. On a
// surface 4 wide, -3..9 becomes 0..4, and reversed edges count as empty.
Clipped ClipModel(const Framed& f, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    Clipped c{static_cast<int>(std::max<int64_t>(x0, 0)), static_cast<int>(std::max<int64_t>(y0, 0)),
              static_cast<int>(std::min<int64_t>(x1, f.w)), static_cast<int>(std::min<int64_t>(y1, f.h)), false};
    c.empty = c.r <= c.l || c.b <= c.t || f.w <= 0 || f.h <= 0;
    return c;
}

// Expected buffer: per-pixel f inside the clipped rectangle, the rest unchanged.
template <typename F>
std::vector<uint32_t> Expect(const Framed& fr, const Clipped& c, F f) {
    // Results go into a copy while f is fed from the untouched buffer, so models that read other
    // pixels, such as flip and mirror, see the old values.
    auto out = fr.buf;
    if (c.empty) return out;
    for (int y = c.t; y < c.b; ++y)
        for (int x = c.l; x < c.r; ++x) out[fr.Index(x, y)] = f(fr.buf[fr.Index(x, y)], x, y);
    return out;
}

// Moves each colour channel w / 256 of the way towards col; from 200 to 100 with w = 128 that is
// 200 - 50 = 150. The difference can be negative, hence the signed arithmetic. The top byte stays
// 0 for the caller to fill in.
uint32_t Lerp(uint32_t d, uint32_t col, int w) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const int a = static_cast<int>(Ch(d, c)), b = static_cast<int>(Ch(col, c));
        out |= static_cast<uint32_t>((a + FloorDiv((b - a) * w, 256)) & 0xFF) << (8 * c);
    }
    return out;
}

class FillSurfaceTest : public ::testing::Test {
protected:
    // The models are those of the portable kernels; the processor-specific fills
    // round differently where their own tests say.
    void SetUp() override {
        InitPixelKernels();
        // The feature setting changes before the restart, here and in TearDown, so that each
        // restart takes place under the setting that is to apply next.
        SetForcedCpuFeatures(0);
        RestartPixelKernels();
    }
    void TearDown() override {
        ClearForcedCpuFeatures();
        RestartPixelKernels();
    }
};

TEST_F(FillSurfaceTest, WorkedValues) {
    Framed f(4, 3, 1);
    const auto keep = f.buf;
    const ToneParams identity{1.0f, 0, 255, 1.0f, 0, 255, 1.0f, 0, 255};
    ToneSurfaceRect(f.Surface(), 0, 0, 4, 3, &identity);
    EXPECT_EQ(f.buf, keep);

    // Full strength clears alpha completely and leaves the colour bytes alone.
    ASSERT_TRUE(FadeAlphaSurfaceRect(f.Surface(), 0, 0, 4, 3, 255));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(f.buf[f.Index(x, y)], keep[f.Index(x, y)] & 0xFFFFFFu);

    // Zero strength reports false for tint, colour fill and fade, as does a negative one for
    // colour fill. An empty rectangle and a default surface are refused as well.
    EXPECT_FALSE(TintSurfaceRect(f.Surface(), 0, 0, 4, 3, 0xFFFFFF, 0));
    EXPECT_FALSE(ColorFillSurfaceRect(f.Surface(), 0, 0, 4, 3, 0xFFFFFF, 0, false));
    EXPECT_FALSE(ColorFillSurfaceRect(f.Surface(), 0, 0, 4, 3, 0xFFFFFF, -7, true));
    EXPECT_FALSE(FadeAlphaSurfaceRect(f.Surface(), 0, 0, 4, 3, 0));
    EXPECT_FALSE(FillSurfaceRect(f.Surface(), 2, 2, 2, 3, 0));
    EXPECT_FALSE(FillSurfaceRect(PixelSurface{}, 0, 0, 4, 4, 0));

    EXPECT_TRUE(SetSurfacePixel(f.Surface(), 3, 2, 0x11223344u));
    EXPECT_EQ(GetSurfacePixel(f.Surface(), 3, 2), 0x11223344u);
    // Writing a colour keeps the stored alpha 0x11 and ignores the 0xFF passed in. The alpha write
    // below uses only the low byte of 0x1FF.
    EXPECT_TRUE(SetSurfacePixelColor(f.Surface(), 3, 2, 0xFFAABBCCu));
    EXPECT_EQ(GetSurfacePixel(f.Surface(), 3, 2), 0x11AABBCCu);
    EXPECT_TRUE(SetSurfacePixelAlpha(f.Surface(), 3, 2, 0x1FFu));
    EXPECT_EQ(GetSurfacePixel(f.Surface(), 3, 2), 0xFFAABBCCu);
    const auto before = f.buf;
    // Column 4 and row 3 are the first ones outside a 4 by 3 surface. Rejected writes change
    // nothing, and a rejected read gives 0.
    EXPECT_FALSE(SetSurfacePixel(f.Surface(), 4, 0, 1));
    EXPECT_FALSE(SetSurfacePixelColor(f.Surface(), -1, 0, 1));
    EXPECT_FALSE(SetSurfacePixelAlpha(f.Surface(), 0, 3, 1));
    EXPECT_EQ(GetSurfacePixel(f.Surface(), 0, -1), 0u);
    EXPECT_EQ(f.buf, before);
}

// Every operation on random rectangles, extreme coordinates included, against
// its per-pixel model; nothing outside the clipped rectangle changes (guard
// rows and row padding included). Runs clean under the sanitizers.
TEST_F(FillSurfaceTest, RandomRectanglesMatchTheModels) {
    const ToneParams tone{1.8f, 10, 240, 0.6f, 0, 255, 1.0f, 30, 200};
    // Three tables of 256 entries, one for each colour channel, at offsets 0, 256 and 512.
    uint8_t table[768];
    BuildToneTable(table, &tone);
    // Three of the eight cases give an extreme or a small non-positive value. The rest fall in
    // -1..size + 2, so many edges lie on or just past the border.
    auto coord = [](int size) -> int64_t {
        switch (Rng()() % 8) {
            case 0: return INT_MIN;
            case 1: return INT_MAX;
            case 2: return -static_cast<int64_t>(Rng()() % 5);
            default: return static_cast<int64_t>(Rng()() % static_cast<uint32_t>(size + 4)) - 1;
        }
    };
    for (int round = 0; round < 3000; ++round) {
        // Either size can be 0, so empty surfaces come up as well.
        const int w = static_cast<int>(Rng()() % 11), h = static_cast<int>(Rng()() % 9);
        Framed f(w, h, static_cast<int>(Rng()() % 3));
        const int64_t x0 = coord(w), y0 = coord(h), x1 = coord(w), y1 = coord(h);
        const Clipped c = ClipModel(f, x0, y0, x1, y1);
        const int X0 = static_cast<int>(x0), Y0 = static_cast<int>(y0), X1 = static_cast<int>(x1),
                  Y1 = static_cast<int>(y1);
        const uint32_t colour = Rng()();
        const int op = round % 11;
        // Spans -20..279, past both ends of 0..255, so the limits of each operation are reached.
        const int k = static_cast<int>(Rng()() % 300) - 20;
        SCOPED_TRACE(::testing::Message() << "round " << round << " op " << op << " " << w << "x" << h << " rect " << x0
                                          << "," << y0 << "," << x1 << "," << y1 << " k " << k);
        std::vector<uint32_t> want;
        bool result = true, wantResult = !c.empty;
        const PixelSurface s = f.Surface();
        switch (op) {
            case 0:
                want = Expect(f, c, [&](uint32_t, int, int) { return colour; });
                result = FillSurfaceRect(s, X0, Y0, X1, Y1, colour);
                break;
            case 1: {
                // Only exactly 0 is refused. A negative k is clamped to 0 and still runs, and that
                // is not a no-op: a channel of 200 becomes 200 * 255 / 256 = 199.
                wantResult = wantResult && k != 0;
                const int kk = std::clamp(k, 0, 255);
                want = wantResult
                           ? Expect(f, c,
                                    [&](uint32_t d, int, int) {
                                        // Full strength copies the colour exactly; the blend below
                                        // divides by 256 and would turn 255 into 254.
                                        if (kk == 255) return (d & 0xFF000000u) | (colour & 0xFFFFFFu);
                                        uint32_t o = d & 0xFF000000u;
                                        for (int ch = 0; ch < 3; ++ch)
                                            o |= ((Ch(d, ch) * (255 - kk) + Ch(colour, ch) * kk) / 256) << (8 * ch);
                                        return o;
                                    })
                           : f.buf;
                result = TintSurfaceRect(s, X0, Y0, X1, Y1, colour, k);
                break;
            }
            case 2:
            case 3: {
                const bool premul = op == 3;
                // Unlike the tint, a colour fill refuses negative strengths as well as 0.
                wantResult = wantResult && k > 0;
                want = wantResult
                           ? Expect(f, c,
                                    [&](uint32_t d, int, int) {
                                        if (k >= 255) return colour | 0xFF000000u;
                                        const uint32_t kk = static_cast<uint32_t>(k), da = Ch(d, 3);
                                        // The plain mode combines alpha by what remains uncovered:
                                        // k = 128 over alpha 0 gives 255 - 255 * 127 / 256 = 129.
                                        // The colour weight is looked up by strength and old alpha
                                        // together.
                                        if (!premul)
                                            return ((255 - (255 - da) * (255 - kk) / 256) << 24) |
                                                   Lerp(d, colour, OverWeightTable[kk * 256 + da]);
                                        // The other mode adds scaled colour to scaled destination
                                        // and caps at 255; for k = 128 over alpha 0 the alpha is
                                        // 128.
                                        uint32_t o = std::min(255u, kk + da - kk * da / 256) << 24;
                                        for (int ch = 0; ch < 3; ++ch)
                                            o |=
                                                std::min(255u, Ch(colour, ch) * kk / 256 + Ch(d, ch) * (255 - kk) / 256)
                                                << (8 * ch);
                                        return o;
                                    })
                           : f.buf;
                result = ColorFillSurfaceRect(s, X0, Y0, X1, Y1, colour, k, premul);
                break;
            }
            case 4: {
                // As with the tint, a negative k runs as strength 0 and still lowers alpha 255 to
                // 254.
                wantResult = wantResult && k != 0;
                const uint32_t kk = static_cast<uint32_t>(std::clamp(k, 0, 255));
                want = wantResult
                           ? Expect(f, c,
                                    [&](uint32_t d, int, int) {
                                        return (d & 0xFFFFFFu) | ((kk == 255 ? 0 : Ch(d, 3) * (255 - kk) / 256) << 24);
                                    })
                           : f.buf;
                result = FadeAlphaSurfaceRect(s, X0, Y0, X1, Y1, k);
                break;
            }
            case 5:
                want = Expect(f, c, [&](uint32_t d, int, int) { return (d & 0xFFFFFFu) | (colour << 24); });
                result = SetAlphaSurfaceRect(s, X0, Y0, X1, Y1, colour);
                break;
            case 6:
                want = Expect(f, c, [&](uint32_t d, int, int) {
                    // The weights add up to 256, so white stays 255 and a pixel that is already
                    // grey keeps its value.
                    const uint32_t g = (19 * Ch(d, 0) + 183 * Ch(d, 1) + 54 * Ch(d, 2)) / 256;
                    return (d & 0xFF000000u) | g * 0x010101u;
                });
                GreySurfaceRect(s, X0, Y0, X1, Y1);
                break;
            case 7:
                want = Expect(f, c, [&](uint32_t d, int, int) {
                    // Pixels with alpha 0 skip the tables and keep their colour bytes.
                    return Ch(d, 3) == 0 ? d
                                         : Px(table[Ch(d, 0)], table[256 + Ch(d, 1)], table[512 + Ch(d, 2)], Ch(d, 3));
                });
                ToneSurfaceRect(s, X0, Y0, X1, Y1, &tone);
                break;
            case 8: {
                const PixelRect r{X0, Y0, X1, Y1};
                // Rows are mirrored within the clipped rectangle, not the requested one: with t =
                // 1 and b = 4, rows 1 and 3 trade places.
                want = Expect(f, c, [&](uint32_t, int x, int y) { return f.buf[f.Index(x, c.t + c.b - 1 - y)]; });
                FlipSurfaceRect(s, &r);
                break;
            }
            case 9: {
                const PixelRect r{X0, Y0, X1, Y1};
                want = Expect(f, c, [&](uint32_t, int x, int y) { return f.buf[f.Index(c.l + c.r - 1 - x, y)]; });
                MirrorSurfaceRect(s, &r);
                break;
            }
            default: {
                // The blur over the same rectangles: only the clipped rectangle may change.
                const BlurWindow win{-1, -1, static_cast<int32_t>(Rng()() % 3), 1};
                const auto before = f.buf;
                result = BlurRect(s, PixelRect{X0, Y0, X1, Y1}, win, round % 2);
                if (c.empty) {
                    ASSERT_FALSE(result);
                }
                // Taking the buffer as it is makes the final comparison hold for blur; the loop
                // below does the real checking.
                want = f.buf;
                // The pitch is 0 when width and padding both are, and the division below would
                // then fail.
                for (size_t i = 0; f.pitchWords > 0 && i < want.size(); ++i) {
                    // Reverses Index: the upper guard row comes out as y = -1, and the spare last
                    // word as h + 1, so both count as outside.
                    const int y = static_cast<int>(i) / f.pitchWords - 1, x = static_cast<int>(i) % f.pitchWords;
                    const bool inside = !c.empty && y >= c.t && y < c.b && x >= c.l && x < c.r;
                    if (!inside) {
                        ASSERT_EQ(before[i], f.buf[i]) << "word " << i;
                    }
                }
                break;
            }
        }
        // Only operations 0 to 5 have their return value compared here; blur checks its own for
        // empty rectangles, and the others store none.
        if (op <= 5) {
            ASSERT_EQ(result, wantResult);
        }
        ASSERT_EQ(f.buf, want);
    }
}

}  // namespace
