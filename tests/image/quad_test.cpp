// IQBg::BltQuad, IQBg::BltParallelogram and the scan conversion they share with
// IQBg::FillQuad: coverage cases, the pixel operations and random quadrilaterals
// against a literal 13.19 model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "image/quad_batch.h"
#include "image/quad_raster.h"
#include "image_test_util.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"

using namespace imagetest;

namespace {

// Literal transcription of the scan conversion in 32-bit 13.19 arithmetic (valid
// for coordinates and differences within -4096..4095). Records for each drawn
// destination pixel the source pixel it samples (or {-1,-1} for fills).
using Coverage = std::map<std::pair<int, int>, std::pair<int, int>>;

Coverage LiteralQuad(const POINT d[4], const POINT* s, RECT clip, bool halfOpen) {
    Coverage out;
    struct Rec {
        int i, x, y;
    } r[4];
    for (int i = 0; i < 4; ++i) r[i] = {i, d[i].x, d[i].y};
    for (int last = 3; last >= 1; --last) {
        int cand = 0;
        for (int k = 1; k <= last; ++k)
            if (r[k].y > r[cand].y || (r[k].y == r[cand].y && r[k].x > r[cand].x)) cand = k;
        std::swap(r[cand], r[last]);
    }
    static const int table[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {1, 2, 0}};
    int t = r[0].i, a = table[t][0], b = table[t][1], o = table[t][2];
    int32_t cross = (d[a].y - d[t].y) * (d[b].x - d[t].x) - (d[b].y - d[t].y) * (d[a].x - d[t].x);
    int L = cross >= 0 ? a : b, R = cross >= 0 ? b : a;
    if (r[1].i == o) return out;
    struct E {
        int32_t x = 0, dx = 0, u = 0, du = 0, v = 0, dv = 0;
    } le, re;
    auto set = [&](E& e, int p, int q) {
        int32_t dy = d[q].y - d[p].y;
        if (dy == 0) return;
        e.dx = (d[q].x - d[p].x) * 524288 / dy;
        if (s) {
            e.du = (s[q].x - s[p].x) * 524288 / dy;
            e.dv = (s[q].y - s[p].y) * 524288 / dy;
            e.u = s[p].x * 524288;
            e.v = s[p].y * 524288;
        }
    };
    int h0 = r[1].y - r[0].y, h1 = r[2].y - r[1].y, h2 = r[3].y - r[2].y;
    le.x = d[t].x * 524288;
    re.x = (h0 == 0 ? d[R].x : d[t].x) * 524288;
    set(le, t, L);
    set(re, t, R);
    int y = d[t].y;
    auto band = [&](int rows) {
        for (int k = 0; k < rows; ++k, ++y) {
            le.x += le.dx, le.u += le.du, le.v += le.dv;
            re.x += re.dx, re.u += re.du, re.v += re.dv;
            int xl = le.x >> 19, count = (re.x >> 19) - xl;
            if (count <= 0 || y < clip.top || y >= clip.bottom) continue;
            int32_t du = 0, dv = 0;
            if (s && count >= 2) {
                du = (re.u - le.u) / (halfOpen ? count : count - 1);
                dv = (re.v - le.v) / (halfOpen ? count : count - 1);
            }
            if (xl + count > clip.right) count = clip.right - xl;
            int32_t u = le.u, v = le.v;
            for (int x = xl; count > 0; ++x, --count, u += du, v += dv)
                if (x >= clip.left) out[{x, y}] = s ? std::make_pair(u >> 19, v >> 19) : std::make_pair(-1, -1);
        }
    };
    band(h0);
    bool firstL = r[1].i == L;
    if (firstL)
        set(le, L, o);
    else
        set(re, R, o);
    band(h1);
    if (firstL) {
        if (r[2].i == R)
            set(re, R, o);
        else
            set(le, o, R);
    } else {
        if (r[2].i == L)
            set(le, L, o);
        else
            set(re, o, L);
    }
    band(h2);
    return out;
}

Coverage Raster(const POINT d[4], const POINT* s, RECT clip, bool halfOpen = false) {
    Coverage out;
    RasterizeQuad(d, s, clip, halfOpen, [&](const QuadSpan& span) {
        int64_t u = span.u, v = span.v;
        for (int32_t i = 0; i < span.count; ++i, u += span.du, v += span.dv)
            out[{span.x + i, span.y}] = s ? std::make_pair(int(u >> 19), int(v >> 19)) : std::make_pair(-1, -1);
    });
    return out;
}

std::vector<std::string> Rows(const Coverage& c, int w, int h) {
    std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
    for (auto& [p, s] : c)
        if (p.first >= 0 && p.first < w && p.second >= 0 && p.second < h) rows[size_t(p.second)][size_t(p.first)] = '#';
    return rows;
}

const RECT kBig{-100, -100, 100, 100};

TEST(RasterizeQuad, CoverageCases) {
    const POINT square[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    Coverage c = Raster(square, nullptr, kBig);
    EXPECT_EQ(c.size(), 100u);
    for (auto& [p, s] : c) EXPECT_TRUE(p.first >= 0 && p.first < 10 && p.second >= 0 && p.second < 10);

    const POINT diamond[4] = {{5, 0}, {10, 5}, {0, 5}, {5, 10}};
    auto rows = Rows(Raster(diamond, nullptr, kBig), 12, 12);
    EXPECT_EQ(rows[0], "....##......");
    EXPECT_EQ(rows[4], "##########..");
    EXPECT_EQ(rows[8], "....##......");
    EXPECT_EQ(rows[9], "............");
    EXPECT_EQ(rows[10], "............");

    const POINT ring[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    rows = Rows(Raster(ring, nullptr, kBig), 12, 12);
    EXPECT_EQ(rows[0], ".########...");
    EXPECT_EQ(rows[3], "....##......");
    EXPECT_EQ(rows[4], "............");

    const POINT oppositeSecond[4] = {{0, 0}, {10, 5}, {0, 10}, {5, 3}};
    EXPECT_TRUE(Raster(oppositeSecond, nullptr, kBig).empty());
    const POINT flat[4] = {{0, 3}, {4, 3}, {9, 3}, {20, 3}};
    EXPECT_TRUE(Raster(flat, nullptr, kBig).empty());
    const POINT vertical[4] = {{3, 0}, {3, 4}, {3, 9}, {3, 20}};
    EXPECT_TRUE(Raster(vertical, nullptr, kBig).empty());

    const POINT far[4] = {{0, 0}, {int32_t(kQuadCoordLimit) + 1, 0}, {0, 10}, {10, 10}};
    EXPECT_FALSE(RasterizeQuad(far, nullptr, kBig, false, [](const QuadSpan&) {}));
}

TEST(RasterizeQuad, SourceSampling) {
    const POINT square[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    Coverage c = Raster(square, square, kBig);
    for (auto& [p, s] : c) {
        EXPECT_EQ(s.first, p.first);
        EXPECT_EQ(s.second, p.second + 1);  // row y uses the edges at y + 1
    }
    const POINT nine[4] = {{0, 0}, {9, 0}, {0, 9}, {9, 9}};
    c = Raster(square, nine, kBig);
    EXPECT_EQ(c.size(), 100u);
    EXPECT_EQ(c[std::make_pair(3, 8)].second, 8);
    EXPECT_EQ(c[std::make_pair(3, 9)].second, 8);
    const POINT wide[4] = {{0, 0}, {20, 0}, {0, 10}, {20, 10}};
    c = Raster(wide, square, kBig);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(c[std::make_pair(x, 4)].first, x / 2) << x;
    const POINT off[4] = {{-5, -5}, {5, -5}, {-5, 5}, {5, 5}};
    c = Raster(off, square, RECT{0, 0, 100, 100});
    EXPECT_EQ(c.size(), 25u);  // x 0-4 of rows 0-4; the sampling of row 4 is outside a 10 x 10 source
    EXPECT_EQ(c[std::make_pair(0, 0)], std::make_pair(5, 6));
}

TEST(RasterizeQuad, RandomQuadsMatchTheLiteralModel) {
    std::mt19937 rng(42);
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    for (int iter = 0; iter < 8000; ++iter) {
        POINT d[4], s[4];
        const int span = iter % 3 == 0 ? 2000 : 40;
        for (int i = 0; i < 4; ++i) {
            d[i] = {uni(-span, span), uni(-span, span)};
            s[i] = {uni(-50, 50), uni(-50, 50)};
        }
        RECT clip{uni(-30, 10), uni(-30, 10), uni(-10, 40), uni(-10, 40)};
        if (clip.left >= clip.right || clip.top >= clip.bottom) continue;
        const bool half = uni(0, 1) == 1;
        const bool blit = uni(0, 3) > 0;
        ASSERT_EQ(Raster(d, blit ? s : nullptr, clip, half), LiteralQuad(d, blit ? s : nullptr, clip, half))
            << "iteration " << iter;
    }
}

// Every quad with its corners on a 3 x 3 grid (coinciding, collinear and crossed
// corners in every arrangement): the order the corners are sorted in, ties
// included, decides the edges, and must be the literal model's.
TEST(RasterizeQuad, EveryQuadOnASmallGridMatchesTheLiteralModel) {
    const POINT s[4] = {{0, 0}, {9, 1}, {2, 8}, {11, 10}};
    for (int code = 0; code < 9 * 9 * 9 * 9; ++code) {
        POINT d[4];
        for (int i = 0, c = code; i < 4; ++i, c /= 9) d[i] = {(c % 9) % 3 * 7 - 3, (c % 9) / 3 * 6 - 2};
        for (bool half : {false, true})
            ASSERT_EQ(Raster(d, s, RECT{-10, -10, 20, 20}, half), LiteralQuad(d, s, RECT{-10, -10, 20, 20}, half))
                << "corners " << code;
    }
}

// The rows a quad's pieces stand for, stepped as the batch's kernel steps them: each
// row advances both edges, then spans them (the source step through the span's
// width, cut by the clip on the right, then on the left).
std::vector<QuadSpan> PieceRows(const POINT d[4], const POINT* s, RECT clip, bool halfOpen) {
    std::vector<QuadSpan> out;
    RasterizeQuadPieces(
        d, s, clip, halfOpen,
        [&](const quad_raster_detail::Edge& left, const quad_raster_detail::Edge& right, int64_t y, int64_t rows) {
            EXPECT_GT(rows, 0);
            quad_raster_detail::Edge l = left, r = right;
            for (int64_t k = 0; k < rows; ++k, ++y) {
                l.Advance(1);
                r.Advance(1);
                const int64_t xl = l.x >> 19;
                int64_t count = (r.x >> 19) - xl;
                if (count <= 0) continue;
                int64_t du = 0, dv = 0;
                if (s && count >= 2) {
                    du = quad_raster_detail::Quotient(r.u - l.u, halfOpen ? count : count - 1);
                    dv = quad_raster_detail::Quotient(r.v - l.v, halfOpen ? count : count - 1);
                }
                count = std::min<int64_t>(count, clip.right - xl);
                const int64_t skip = std::clamp<int64_t>(clip.left - xl, 0, std::max<int64_t>(count, 0));
                if (count - skip <= 0) continue;
                out.push_back(QuadSpan{int32_t(y), int32_t(xl + skip), int32_t(count - skip), l.u + skip * du,
                                       l.v + skip * dv, du, dv});
            }
        });
    return out;
}

std::vector<QuadSpan> SpanRows(const POINT d[4], const POINT* s, RECT clip, bool halfOpen) {
    std::vector<QuadSpan> out;
    RasterizeQuad(d, s, clip, halfOpen, [&](const QuadSpan& span) { out.push_back(span); });
    return out;
}

std::string Describe(const std::vector<QuadSpan>& spans) {
    std::string text;
    for (const QuadSpan& q : spans)
        text += std::to_string(q.y) + ":" + std::to_string(q.x) + "+" + std::to_string(q.count) + " " +
                std::to_string(q.u) + "," + std::to_string(q.v) + " " + std::to_string(q.du) + "," +
                std::to_string(q.dv) + "\n";
    return text;
}

// The pieces a quad is handed out in (the batch's form) stand for exactly the rows
// the span form draws, source positions and steps included: the quads on a small grid
// (coinciding, collinear and crossed corners), random ones, turned squares as the
// block fade makes them, each through clips that cut them at every side or miss them.
TEST(RasterizeQuad, PiecesStandForTheSpansRows) {
    std::vector<std::array<POINT, 4>> quads;
    for (int code = 0; code < 9 * 9 * 9 * 9; code += 7) {
        std::array<POINT, 4> d;
        for (int i = 0, c = code; i < 4; ++i, c /= 9) d[size_t(i)] = {(c % 9) % 3 * 7 - 3, (c % 9) / 3 * 6 - 2};
        quads.push_back(d);
    }
    std::mt19937 rng(11);
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    for (int i = 0; i < 600; ++i) {
        std::array<POINT, 4> d;
        for (POINT& p : d) p = {uni(-25, 25), uni(-25, 25)};
        quads.push_back(d);
    }
    for (int i = 0; i < 600; ++i) {
        const float angle = float(i) * 0.0137f, half = float(1 + i % 9) * 0.5f, cx = float(uni(-5, 5)),
                    cy = float(uni(-5, 5));
        const float c = std::cos(angle), s = std::sin(angle);
        static const int kx[4] = {-1, 1, -1, 1}, ky[4] = {-1, -1, 1, 1};
        std::array<POINT, 4> d;
        for (int k = 0; k < 4; ++k)
            d[size_t(k)] = {int32_t(float(kx[k]) * half * c - s * float(ky[k]) * half + cx),
                            int32_t(s * float(kx[k]) * half + c * float(ky[k]) * half + cy)};
        quads.push_back(d);
    }
    const POINT src[4] = {{4, 3}, {14, 3}, {4, 13}, {14, 13}};
    const RECT clips[] = {{-40, -40, 40, 40}, {-2, -3, 3, 2},   {0, 1, 30, 2},      {-30, -30, -1, 30},
                          {5, -30, 6, 30},    {-30, 4, 30, 30}, {-30, -30, 30, -4}, {30, 30, 40, 40}};
    for (size_t n = 0; n < quads.size(); ++n)
        for (const RECT& clip : clips)
            for (bool half : {false, true})
                for (const POINT* s : {src, static_cast<const POINT*>(nullptr)}) {
                    const std::vector<QuadSpan> spans = SpanRows(quads[n].data(), s, clip, half);
                    const std::vector<QuadSpan> pieces = PieceRows(quads[n].data(), s, clip, half);
                    ASSERT_EQ(Describe(pieces), Describe(spans))
                        << "quad " << n << " clip " << clip.left << "," << clip.top << "," << clip.right << ","
                        << clip.bottom << " half " << half << " source " << (s != nullptr);
                }
}

// One source pixel over one destination pixel through a quad covering it.
struct QuadCase {
    const char* name;
    bool dstAlpha, srcAlpha;
    int32_t mode;
    uint8_t opacity;
    uint32_t d, s, expected;
    HRESULT result;
};

TEST(BltQuad, PixelOperations) {
    const QuadCase cases[] = {
        {"alpha over alpha", true, true, 5, 255, Pixel(255, 0, 0, 255), Pixel(0, 0, 255, 128), Pixel(127, 0, 128, 255),
         0},
        {"alpha over alpha at o", true, true, 14, 128, Pixel(0, 0, 0, 0), Pixel(10, 20, 30, 255),
         Pixel(10, 20, 30, 128), 0},
        {"opaque onto alpha", true, false, 0, 255, Pixel(1, 2, 3, 4), Pixel(9, 8, 7, 6), Pixel(9, 8, 7, 255), 0},
        {"opaque onto alpha at o", true, false, 0, 128, Pixel(0, 0, 0, 255), Pixel(255, 255, 255, 6),
         Pixel(128, 128, 128, 255), 0},
        {"copy whole pixel", false, false, 0, 255, Pixel(1, 2, 3, 4), Pixel(9, 8, 7, 6), Pixel(9, 8, 7, 6), 0},
        {"mix at o keeps alpha", false, false, 2, 128, Pixel(0, 0, 0, 44), Pixel(255, 255, 255, 6),
         Pixel(128, 128, 128, 44), 0},
        {"alpha lanes at 255", false, true, 0, 255, Pixel(0, 0, 0, 0), Pixel(255, 255, 255, 255),
         Pixel(254, 254, 254, 254), 0},
        {"alpha mix at o keeps alpha", false, true, 0, 128, Pixel(0, 0, 0, 9), Pixel(255, 255, 255, 255),
         Pixel(128, 128, 128, 9), 0},
        {"add saturates", false, false, 1, 255, Pixel(200, 10, 0, 33), Pixel(100, 10, 0, 0), Pixel(255, 20, 0, 33), 0},
        {"add with alpha", false, true, 1, 255, Pixel(10, 10, 10, 33), Pixel(255, 255, 255, 128),
         Pixel(138, 138, 138, 33), 0},
        {"mode 14 without alpha fails", false, false, 14, 1, Pixel(1, 2, 3, 4), Pixel(9, 8, 7, 6), Pixel(1, 2, 3, 4),
         QLIB_E_FAIL},
        {"opacity 0 first", false, false, 14, 0, Pixel(1, 2, 3, 4), Pixel(9, 8, 7, 6), Pixel(1, 2, 3, 4), 0},
    };
    const POINT one[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const POINT srcOne[4] = {{0, -1}, {1, -1}, {0, 0}, {1, 0}};  // row 0 samples source row 0
    for (const QuadCase& c : cases) {
        ref_ptr<IQBg> dst = NewBg(1, 1, c.dstAlpha), src = NewBg(1, 1, c.srcAlpha);
        Px(dst.Get(), 0, 0) = c.d;
        Px(src.Get(), 0, 0) = c.s;
        EXPECT_EQ(dst->BltQuad(src.Get(), srcOne, one, c.opacity, nullptr, false, c.mode), c.result) << c.name;
        EXPECT_EQ(Px(dst.Get(), 0, 0), c.expected) << c.name;
    }
}

TEST(BltQuad, SamplesOutsideTheSourceLeaveTheDestination) {
    ref_ptr<IQBg> dst = NewBg(10, 10, false), src = NewBg(10, 10, false);
    src->Fill(0xABCDEF, nullptr);
    const POINT square[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    EXPECT_EQ(dst->BltQuad(src.Get(), square, square, 255, nullptr, false, 0), QLIB_S_OK);
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(Px(dst.Get(), x, 8), 0xABCDEFu);
        EXPECT_EQ(Px(dst.Get(), x, 9), 0u);  // samples source row 10
    }
    EXPECT_EQ(dst->BltQuad(nullptr, square, square, 255, nullptr, false, 0), QLIB_E_FAIL);
}

TEST(BltParallelogram, FourthCorner) {
    // The source rectangle only places the corners: row 9 samples source row 10,
    // outside the rectangle but inside the picture, and is drawn.
    ref_ptr<IQBg> dst = NewBg(20, 12, true), src = NewBg(12, 12, false);
    src->Fill(0x123456, nullptr);
    const POINT three[3] = {{0, 0}, {10, 0}, {5, 10}};
    const RECT part{0, 0, 10, 10};
    EXPECT_EQ(dst->BltParallelogram(src.Get(), &part, three, 255, nullptr, 0), QLIB_S_OK);
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(Px(dst.Get(), x, 0) != 0, x < 10) << x;
        EXPECT_EQ(Px(dst.Get(), x, 9) != 0, x >= 5 && x < 15) << x;
    }
}

// One blit against the literal model: the destination's bytes after it, given its
// bytes and the source's before it.
void ExpectBlitMatchesModel(IQBg* dst, IQBg* src, const POINT s[4], const POINT d[4], uint8_t o,
                            const std::optional<RECT>& clip, bool half, int mode, int iter) {
    const bool dstAlpha = dst->HasAlpha(), srcAlpha = src->HasAlpha();
    int32_t dw = 0, dh = 0, sw = 0, sh = 0;
    dst->GetSize(&dw, &dh);
    src->GetSize(&sw, &sh);
    const auto before = Snapshot(dst);
    const auto source = Snapshot(src);
    const HRESULT r = dst->BltQuad(src, s, d, o, clip ? &*clip : nullptr, half, mode);
    const auto after = Snapshot(dst);
    if (!dstAlpha && mode == 3) {
        ASSERT_EQ(r, QLIB_E_FAIL);
        ASSERT_EQ(after, before);
        return;
    }
    ASSERT_EQ(r, QLIB_S_OK);
    RECT k{0, 0, dw, dh};
    if (clip) IntersectRects(&k, &k, &*clip);
    Coverage cov = k.left < k.right && k.top < k.bottom ? LiteralQuad(d, s, k, half) : Coverage{};
    std::vector<uint32_t> expected = before;
    for (auto& [p, sp] : cov) {
        if (sp.first < 0 || sp.first >= sw || sp.second < 0 || sp.second >= sh) continue;
        uint32_t& e = expected[size_t(p.second * dw + p.first)];
        const uint32_t sv = source[size_t(sp.second * sw + sp.first)], A = sv >> 24;
        if (dstAlpha) {
            const uint32_t a = srcAlpha ? (o == 255 ? A : P(A, o)) : o;
            e = (!srcAlpha && o == 255) ? (sv | 0xFF000000u) : ModelOver(e, sv, a);
        } else if (mode == 1) {
            const uint32_t w = srcAlpha ? P(A, o) : o;
            uint32_t out = e & 0xFF000000u;
            for (int i = 0; i < 3; ++i) out |= std::min<uint32_t>(255, Ch(e, i) + P(w, Ch(sv, i))) << (8 * i);
            e = out;
        } else if (srcAlpha && o == 255) {
            e = ModelLanes(e, sv, A);
        } else if (!srcAlpha && o == 255) {
            e = sv;
        } else {
            const uint32_t w = srcAlpha ? P(A, o) : o;
            uint32_t out = e & 0xFF000000u;
            for (int i = 0; i < 3; ++i) out |= (P(w, Ch(sv, i)) + IP(w, Ch(e, i))) << (8 * i);
            e = out;
        }
    }
    if (o == 0) expected = before;
    ASSERT_EQ(after, expected) << "iteration " << iter;
}

// The random blits of the properties below: a destination and a source picture of
// random pixels, each with or without alpha, blitted at a random mode, opacity and
// edge rule and checked against the model.
class BltQuadProperty : public ::testing::Test {
protected:
    int Uni(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }
    // Draws whether each picture has alpha, then makes them and fills them.
    void NewPictures(int32_t dw, int32_t dh, int32_t sw, int32_t sh) {
        const bool dstAlpha = Uni(0, 1) == 1, srcAlpha = Uni(0, 1) == 1;
        dst = NewBg(dw, dh, dstAlpha);
        src = NewBg(sw, sh, srcAlpha);
        FillRandom(dst.Get(), rng);
        FillRandom(src.Get(), rng);
    }
    // One blit of src onto dst: a mode of 0 to lastMode, the opacity 255 (a third of
    // the time) or 1 to 254, either edge rule.
    void BlitMatchesModel(const POINT s[4], const POINT d[4], const std::optional<RECT>& clip, int lastMode, int iter) {
        const int mode = Uni(0, lastMode);
        const uint8_t o = uint8_t(Uni(0, 2) == 0 ? 255 : Uni(1, 254));
        const bool half = Uni(0, 1) == 1;
        ExpectBlitMatchesModel(dst.Get(), src.Get(), s, d, o, clip, half, mode, iter);
    }

    std::mt19937 rng;
    ref_ptr<IQBg> dst, src;
};

// Random quad blits: the pixels the literal model covers change by the rule of the
// case, and no other pixel changes.
TEST_F(BltQuadProperty, RandomBlitsMatchTheModel) {
    rng.seed(7);
    for (int iter = 0; iter < 3000; ++iter) {
        const int32_t dw = Uni(1, 16), dh = Uni(1, 16), sw = Uni(1, 12), sh = Uni(1, 12);
        NewPictures(dw, dh, sw, sh);
        POINT d[4], s[4];
        for (int i = 0; i < 4; ++i) {
            d[i] = {Uni(-20, 30), Uni(-20, 30)};
            s[i] = {Uni(-8, 20), Uni(-8, 20)};
        }
        std::optional<RECT> clip;
        if (Uni(0, 1)) clip = RECT{Uni(-5, 10), Uni(-5, 10), Uni(0, 20), Uni(0, 20)};
        BlitMatchesModel(s, d, clip, 3, iter);
        if (HasFatalFailure()) return;
    }
}

// Small turned quads whose source corners lie on pixels of the source, as the block
// fade's inner blocks' do (their rows skip the per-row check of the source positions),
// or just outside it: both must draw exactly what the model does.
TEST_F(BltQuadProperty, QuadsWithTheirSourceCornersOnTheSourcesEdgeMatchTheModel) {
    rng.seed(13);
    for (int iter = 0; iter < 3000; ++iter) {
        const int sw = Uni(1, 24), sh = Uni(1, 24), dw = Uni(8, 40), dh = Uni(8, 40);
        NewPictures(dw, dh, sw, sh);
        // A square of the source, turned and moved: the destination corners a small
        // square's around a random centre, or any four points now and then.
        const int cx = Uni(-4, 44), cy = Uni(-4, 44), r = Uni(1, 10);
        const double a = Uni(0, 359) * 3.14159265 / 180.0;
        const int kx[4] = {-1, 1, -1, 1}, ky[4] = {-1, -1, 1, 1};
        POINT d[4], s[4];
        const bool any = Uni(0, 5) == 0;
        for (int i = 0; i < 4; ++i) {
            d[i] = any ? POINT{Uni(-10, 50), Uni(-10, 50)}
                       : POINT{cx + int(std::lround(r * (kx[i] * std::cos(a) - ky[i] * std::sin(a)))),
                               cy + int(std::lround(r * (kx[i] * std::sin(a) + ky[i] * std::cos(a))))};
            s[i] = {Uni(-1, sw), Uni(-1, sh)};  // now and then a corner just outside
        }
        std::optional<RECT> clip;
        if (Uni(0, 2) == 0) clip = RECT{Uni(-5, 20), Uni(-5, 20), Uni(10, 45), Uni(10, 45)};
        BlitMatchesModel(s, d, clip, 3, iter);
        if (HasFatalFailure()) return;
    }
}

// Unturned rectangles whose source is a few pixels wider or narrower than the row
// (steps just above and below one pixel: the rows that read their source pixels in
// place, and their neighbours that do not), at every kind of opacity, cut on the
// left by the clip or the picture so that a row starts at a fraction of a pixel,
// some wide enough for the tiled drawing.
TEST_F(BltQuadProperty, UnturnedRectanglesNearOneToOneMatchTheModel) {
    rng.seed(11);
    for (int iter = 0; iter < 3000; ++iter) {
        const bool wide = Uni(0, 4) == 0;
        const int dw = wide ? Uni(60, 200) : Uni(4, 40), dh = Uni(4, 30);
        NewPictures(dw, dh, dw + 4, dh + 4);
        const int w = Uni(1, dw), h = Uni(1, dh), x0 = Uni(-5, dw - 1), y0 = Uni(-3, dh - 1);
        const int sx = Uni(0, 3), sy = Uni(-1, 3), sw = std::max(1, w + Uni(-3, 3)), sh = h + Uni(-1, 1);
        const POINT d[4] = {{x0, y0}, {x0 + w, y0}, {x0, y0 + h}, {x0 + w, y0 + h}};
        const POINT s[4] = {{sx, sy}, {sx + sw, sy}, {sx, sy + sh}, {sx + sw, sy + sh}};
        std::optional<RECT> clip;
        if (Uni(0, 1)) clip = RECT{Uni(-2, w / 2 + 2), Uni(-2, 4), Uni(w / 2, dw + 2), Uni(2, dh + 2)};
        BlitMatchesModel(s, d, clip, 2, iter);
        if (HasFatalFailure()) return;
    }
}

}  // namespace

// The scan converter divides through doubles: the quotient must be the integer
// one (rounded toward zero) right beside every multiple of the divisor, up to the
// largest products the coordinate limit allows.
TEST(RasterizeQuad, QuotientIsTheIntegerQuotient) {
    std::mt19937_64 rng(5);
    const int64_t kLargest = (2 * kQuadCoordLimit + 2) << 20;
    for (int round = 0; round < 20000; ++round) {
        const int64_t b = int64_t(1 + rng() % uint64_t(2 * kQuadCoordLimit + 2)) * (rng() % 2 ? 1 : -1);
        const int64_t q = int64_t(rng() % uint64_t(kLargest / (b < 0 ? -b : b) + 1));
        for (int64_t a : {q * b - 1, q * b, q * b + 1, -(q * b) - 1, -(q * b) + 1, kLargest - 1, -kLargest + 1})
            ASSERT_EQ(quad_raster_detail::Quotient(a, b), a / b) << a << " / " << b;
    }
}

#if defined(QLIB_PIXEL_SIMD)
// The quad blits through every kernel tier give the portable tier's bytes: random
// quads small (drawn a quad's runs at a time) and wide (drawn in tiles), turned in
// every quadrant, partly off the picture, reading partly outside the source, tiny
// and degenerate (coinciding or collinear corners), at every kind of opacity, with
// and without a clip.
TEST(BltQuadTiers, EveryTierGivesThePortableBytes) {
    std::mt19937 rng(43);
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    struct Case {
        POINT s[4], d[4];
        RECT clip;
        bool clipped, half, srcAlpha;
        uint8_t opacity;
        int mode;
    };
    constexpr int32_t kW = 240, kH = 160;
    std::vector<Case> cases;
    for (int i = 0; i < 1200; ++i) {
        Case c{};
        const int kind = i % 6;
        // Source: a rectangle of the source picture, sometimes reaching past its edges.
        const int sx = uni(-10, 200), sy = uni(-10, 120);
        const int sw = kind == 3 ? uni(0, 2) : uni(1, 120), sh = kind == 3 ? uni(0, 2) : uni(1, 90);
        c.s[0] = {sx, sy};
        c.s[1] = {sx + sw, sy};
        c.s[2] = {sx, sy + sh};
        c.s[3] = {sx + sw, sy + sh};
        if (kind <= 2) {
            // A rectangle turned about its centre by any angle, scaled 0.5 to 2.
            const double a = uni(0, 3599) * 3.14159265358979 / 1800.0, k = uni(50, 200) / 100.0;
            const int side = kind == 0 ? uni(2, 20) : uni(30, 300);  // small, or wider than a tile
            const double cx = uni(-40, kW + 40), cy = uni(-40, kH + 40), co = std::cos(a) * k, si = std::sin(a) * k;
            const int hx[4] = {-1, 1, -1, 1}, hy[4] = {-1, -1, 1, 1};
            for (int j = 0; j < 4; ++j) {
                const double x = hx[j] * side / 2.0, y = hy[j] * side * 3 / 8.0;
                c.d[j] = {int32_t(x * co - y * si + cx), int32_t(x * si + y * co + cy)};
            }
        } else if (kind == 3) {
            // Tiny: corners within three pixels of each other.
            const int x = uni(-2, kW), y = uni(-2, kH);
            for (auto& p : c.d) p = {x + uni(0, 3), y + uni(0, 3)};
        } else if (kind == 4) {
            // Degenerate: two corners on one point, or all on one line.
            for (auto& p : c.d) p = {uni(-30, kW + 30), uni(-30, kH + 30)};
            if (uni(0, 1))
                c.d[uni(0, 3)] = c.d[uni(0, 3)];
            else
                for (int j = 1; j < 4; ++j) c.d[j] = {c.d[0].x + j * 7, c.d[0].y + j * uni(-5, 5)};
        } else {
            for (auto& p : c.d) p = {uni(-60, kW + 60), uni(-60, kH + 60)};
        }
        c.clipped = uni(0, 3) == 0;
        c.clip = RECT{uni(-10, kW / 2), uni(-10, kH / 2), uni(kW / 2, kW + 10), uni(kH / 2, kH + 10)};
        c.half = uni(0, 1) == 1;
        c.srcAlpha = uni(0, 3) == 0;
        const int o = uni(0, 3);
        c.opacity = uint8_t(o == 0 ? 255 : (o == 1 ? uni(1, 254) : (o == 2 ? 1 : 254)));
        c.mode = uni(0, 5) == 0 ? 1 : 0;
        cases.push_back(c);
    }
    ref_ptr<IQBg> opaqueSrc = NewBg(kW, kH, false), alphaSrc = NewBg(kW, kH, true), start = NewBg(kW, kH, false);
    FillRandom(opaqueSrc.Get(), rng);
    FillRandom(alphaSrc.Get(), rng);
    FillRandom(start.Get(), rng);
    // Every case drawn in turn onto one picture (quads over quads), under one word.
    auto draw = [&](uint32_t word) {
        SetForcedCpuFeatures(word);
        RestartPixelKernels();
        ref_ptr<IQBg> dst = NewBg(kW, kH, false);
        EXPECT_EQ(dst->Blt(start.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0), QLIB_S_OK);
        // After each quad a hash of the picture (the first quad that differs is named).
        std::vector<uint64_t> frames;
        for (const Case& c : cases) {
            IQBg* src = c.srcAlpha ? alphaSrc.Get() : opaqueSrc.Get();
            dst->BltQuad(src, c.s, c.d, c.opacity, c.clipped ? &c.clip : nullptr, c.half, c.mode);
            uint64_t h = 1469598103934665603ull;
            for (uint32_t p : Snapshot(dst.Get())) h = (h ^ p) * 1099511628211ull;
            frames.push_back(h);
        }
        frames.push_back(0);
        const auto last = Snapshot(dst.Get());
        frames.insert(frames.end(), last.begin(), last.end());
        return frames;
    };
    const auto portable = draw(0);
    for (uint32_t word : {CPUF_SSE2, CPUF_SSE2 | CPUF_AVX2}) {
        if ((word & CPUF_AVX2) && (DetectCpuFeatures() & CPUF_AVX2) == 0) continue;
        const auto frames = draw(word);
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(frames[i], portable[i]) << "word 0x" << std::hex << word << std::dec
                                              << (i < cases.size() ? ", after quad " : ", last picture, word ") << i;
    }
    ClearForcedCpuFeatures();
    RestartPixelKernels();
}
#endif

// QuadMixBatch gives BltQuad's bytes under every kernel tier: turned rectangles of
// every size (rows of one pixel to several hundred, source steps from a fraction of
// a pixel to several pixels) and any four points, drawn band by band over each other
// (quads cut by the bands, the picture's edges and a clip), spans closed and
// half-open; the quads it refuses go to BltQuad in between.
TEST(QuadMixBatchTiers, EveryQuadGivesBltQuadsBytes) {
    std::mt19937 rng(71);
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    constexpr int32_t kW = 700, kH = 150, kBand = 40;
    struct Case {
        POINT s[4], d[4];
        uint8_t opacity;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 900; ++i) {
        Case c{};
        const int kind = i % 5;
        const int sx = kind == 1 ? uni(-2, 150) : uni(-2, kW - 40), sy = uni(-2, kH - 30);
        const int sw = kind == 1 ? uni(200, kW - 2 - std::max(sx, 0)) : uni(0, 30), sh = uni(0, 28);
        c.s[0] = {sx, sy};
        c.s[1] = {sx + sw, sy};
        c.s[2] = {sx, sy + sh};
        c.s[3] = {sx + sw, sy + sh};
        if (kind == 4) {
            for (auto& p : c.d) p = {uni(-20, kW + 20), uni(-20, kH + 20)};
        } else {
            // Small blocks; rows wider than the kernel's lanes take (kind 1); a source
            // several times the quad (kind 2).
            const double a = uni(0, 3599) * 3.14159265358979 / 1800.0;
            const double k = kind == 2 ? uni(10, 30) / 100.0 : uni(60, 180) / 100.0;
            const double cx = uni(-10, kW + 10), cy = uni(-10, kH + 10), co = std::cos(a) * k, si = std::sin(a) * k;
            const int hx[4] = {-1, 1, -1, 1}, hy[4] = {-1, -1, 1, 1};
            for (int j = 0; j < 4; ++j) {
                const double x = hx[j] * sw / 2.0, y = hy[j] * sh / 2.0;
                c.d[j] = {int32_t(x * co - y * si + cx), int32_t(x * si + y * co + cy)};
            }
        }
        const int o = uni(0, 9);
        c.opacity = uint8_t(o == 0 ? 255 : (o == 1 ? 0 : (o == 2 ? 1 : (o == 3 ? 254 : uni(1, 254)))));
        cases.push_back(c);
    }
    ref_ptr<IQBg> src = NewBg(kW, kH, false), start = NewBg(kW, kH, false);
    FillRandom(src.Get(), rng);
    FillRandom(start.Get(), rng);
    const RECT clip{3, 0, kW - 5, kH};
    for (uint32_t word : {0u, CPUF_SSE2, CPUF_SSE2 | CPUF_AVX2}) {
        if ((word & CPUF_AVX2) && (DetectCpuFeatures() & CPUF_AVX2) == 0) continue;
        SetForcedCpuFeatures(word);
        RestartPixelKernels();
        for (bool half : {false, true}) {
            ref_ptr<IQBg> byQuad = NewBg(kW, kH, false), byBatch = NewBg(kW, kH, false);
            ASSERT_EQ(byQuad->Blt(start.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0), QLIB_S_OK);
            ASSERT_EQ(byBatch->Blt(start.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0), QLIB_S_OK);
            QuadMixBatch batch;
            ASSERT_TRUE(batch.Reset(byBatch.Get(), src.Get(), half));
            int taken = 0;
            for (int32_t top = 0; top < kH; top += kBand) {
                const RECT band{clip.left, top, clip.right, std::min(top + kBand, kH)};
                for (const Case& c : cases) {
                    byQuad->BltQuad(src.Get(), c.s, c.d, c.opacity, &band, half, 0);
                    if (batch.Takes(c.s, c.opacity)) {
                        batch.Add(c.s, c.d, c.opacity, band);
                        ++taken;
                    } else {
                        batch.Flush();
                        byBatch->BltQuad(src.Get(), c.s, c.d, c.opacity, &band, half, 0);
                    }
                }
                batch.Flush();
            }
            EXPECT_GT(taken, 1500);
            const auto want = Snapshot(byQuad.Get()), got = Snapshot(byBatch.Get());
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(got[i], want[i]) << "word 0x" << std::hex << word << std::dec << (half ? ", half-open" : "")
                                           << ", pixel " << i % kW << ", " << i / kW;
        }
    }
    ClearForcedCpuFeatures();
    RestartPixelKernels();
}

// The batch's own stepping of a small quad's corners and bands: every quad of a few
// shapes (turned blocks, a corner pair on one row or column, coinciding corners, a
// line, a point) under clips whose top and bottom sweep across the quad row by row,
// so that each band is cut before, at and after every corner's row, against BltQuad
// under every kernel tier.
TEST(QuadMixBatchTiers, SmallQuadsCutAtEveryRowGiveBltQuadsBytes) {
    std::mt19937 rng(43);
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    constexpr int32_t kW = 40, kH = 40;
    std::vector<std::array<POINT, 4>> shapes = {
        {{{10, 12}, {21, 15}, {7, 23}, {18, 26}}},   // turned, top corner first
        {{{20, 8}, {29, 17}, {11, 17}, {20, 26}}},   // a diamond: two corners on one row
        {{{12, 10}, {24, 10}, {12, 22}, {24, 22}}},  // unturned
        {{{12, 10}, {24, 10}, {12, 10}, {24, 22}}},  // two corners coincide: at the top,
        {{{10, 5}, {18, 14}, {18, 14}, {12, 24}}},   // between the others,
        {{{10, 5}, {18, 14}, {8, 22}, {18, 14}}},    // the same, one the top's opposite,
        {{{14, 14}, {24, 6}, {6, 22}, {14, 14}}},    // the same, out of Z order,
        {{{10, 5}, {20, 10}, {14, 25}, {14, 25}}},   // at the bottom
        {{{10, 5}, {16, 16}, {10, 5}, {16, 16}}},    // two pairs
        {{{15, 15}, {15, 15}, {15, 15}, {15, 15}}},  // a point
        {{{10, 10}, {20, 20}, {10, 10}, {20, 20}}},  // a line
        {{{24, 10}, {12, 13}, {27, 22}, {9, 25}}},   // corners out of Z order (crossed)
    };
    for (int i = 0; i < 6; ++i) {
        const double a = uni(0, 3599) * 3.14159265358979 / 1800.0, c = std::cos(a), s = std::sin(a);
        const int hx[4] = {-1, 1, -1, 1}, hy[4] = {-1, -1, 1, 1};
        std::array<POINT, 4> d;
        for (int j = 0; j < 4; ++j)
            d[size_t(j)] = {int32_t(hx[j] * 5 * c - hy[j] * 5 * s + 19.5),
                            int32_t(hx[j] * 5 * s + hy[j] * 5 * c + 18.5)};
        shapes.push_back(d);
    }
    const POINT srcPts[4] = {{3, 2}, {13, 2}, {3, 12}, {13, 12}};
    ref_ptr<IQBg> src = NewBg(kW, kH, false), start = NewBg(kW, kH, false);
    FillRandom(src.Get(), rng);
    FillRandom(start.Get(), rng);
    for (uint32_t word : {0u, CPUF_SSE2, CPUF_SSE2 | CPUF_AVX2}) {
        if ((word & CPUF_AVX2) && (DetectCpuFeatures() & CPUF_AVX2) == 0) continue;
        SetForcedCpuFeatures(word);
        RestartPixelKernels();
        for (bool half : {false, true})
            for (size_t n = 0; n < shapes.size(); ++n)
                for (int32_t top = 5; top <= 29; ++top)
                    for (int32_t bottom : {top + 1, top + 2, top + 5, 34}) {
                        const RECT clip{uni(0, 14), top, uni(20, kW), bottom};
                        ref_ptr<IQBg> byQuad = NewBg(kW, kH, false), byBatch = NewBg(kW, kH, false);
                        ASSERT_EQ(byQuad->Blt(start.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0), QLIB_S_OK);
                        ASSERT_EQ(byBatch->Blt(start.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0), QLIB_S_OK);
                        byQuad->BltQuad(src.Get(), srcPts, shapes[n].data(), 100, &clip, half, 0);
                        QuadMixBatch batch;
                        ASSERT_TRUE(batch.Reset(byBatch.Get(), src.Get(), half));
                        ASSERT_TRUE(batch.Takes(srcPts, 100));
                        batch.Add(srcPts, shapes[n].data(), 100, clip);
                        batch.Flush();
                        ASSERT_EQ(Snapshot(byBatch.Get()), Snapshot(byQuad.Get()))
                            << "word 0x" << std::hex << word << std::dec << (half ? ", half-open" : "") << ", shape "
                            << n << ", clip rows " << top << " .. " << bottom - 1;
                    }
    }
    ClearForcedCpuFeatures();
    RestartPixelKernels();
}

// The batch takes only what it draws as BltQuad does: mixes of 1 to 254 reading
// inside the source, between two pictures without alpha.
TEST(QuadMixBatchTiers, TakesOnlyWhatItDrawsAsBltQuad) {
    ref_ptr<IQBg> src = NewBg(20, 10, false), dst = NewBg(30, 30, false), alpha = NewBg(20, 10, true);
    const POINT inside[4] = {{0, 0}, {19, 0}, {0, 9}, {19, 9}}, outside[4] = {{0, -1}, {19, 0}, {0, 9}, {20, 9}};
    QuadMixBatch batch;
    ASSERT_TRUE(batch.Reset(dst.Get(), src.Get(), false));
    EXPECT_TRUE(batch.Takes(inside, 1));
    EXPECT_TRUE(batch.Takes(inside, 254));
    EXPECT_FALSE(batch.Takes(inside, 0));
    EXPECT_FALSE(batch.Takes(inside, 255));
    EXPECT_FALSE(batch.Takes(outside, 128));
    EXPECT_FALSE(batch.Reset(dst.Get(), alpha.Get(), false));
    EXPECT_FALSE(batch.Takes(inside, 128));
    EXPECT_FALSE(batch.Reset(dst.Get(), dst.Get(), false));
    EXPECT_FALSE(batch.Reset(alpha.Get(), src.Get(), false));
}
