// Row kernels of the affine blit against the scalar model.
#include "pixel/affine_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "pixel/kernel_table.h"
#include "stretch_model.h"

namespace {

using geo_model::GuardedRow;
using geo_model::kOpacities;
using NearestCase = geo_model::NearestRowCase<AffineRowFn, AffineRowOpacityFn>;

// In each row one of the two function pointers is null, and the test calls the other. The number
// after them picks the model operation in NearestOp, and the last field says whether the
// destination alpha must survive.
const NearestCase kNearest[] = {
    {"Copy", AffineRowCopy, nullptr, 0, false},
    {"CopyKeepAlpha", AffineRowCopyKeepAlpha, nullptr, 0, true},
    {"CopyOpacity", nullptr, AffineRowCopyOpacity, 0, false},
    {"CopyOpacityKeepAlpha", nullptr, AffineRowCopyOpacityKeepAlpha, 0, true},
    {"OpaqueToAlpha", AffineRowOpaqueToAlpha, nullptr, 1, false},
    {"OpaqueToAlphaOpacity", nullptr, AffineRowOpaqueToAlphaOpacity, 1, false},
    {"Alpha", AffineRowAlpha, nullptr, 2, false},
    {"AlphaKeepAlpha", AffineRowAlphaKeepAlpha, nullptr, 2, true},
    {"AlphaOpacity", nullptr, AffineRowAlphaOpacity, 2, false},
    {"AlphaOpacityKeepAlpha", nullptr, AffineRowAlphaOpacityKeepAlpha, 2, true},
    {"AlphaToAlpha", AffineRowAlphaToAlpha, nullptr, 3, false},
    {"AlphaToAlphaOpacity", nullptr, AffineRowAlphaToAlphaOpacity, 3, false},
    {"Premul", AffineRowPremul, nullptr, 11, false},
    {"PremulKeepAlpha", AffineRowPremulKeepAlpha, nullptr, 11, true},
    {"PremulOpacity", nullptr, AffineRowPremulOpacity, 11, false},
    {"PremulOpacityKeepAlpha", nullptr, AffineRowPremulOpacityKeepAlpha, 11, true},
    {"PremulToPremul", AffineRowPremulToPremul, nullptr, 12, false},
    {"PremulToPremulOpacity", nullptr, AffineRowPremulToPremulOpacity, 12, false},
    {"AlphaToPremul", AffineRowAlphaToPremul, nullptr, 14, false},
    {"AlphaToPremulOpacity", nullptr, AffineRowAlphaToPremulOpacity, 14, false},
    {"OpaqueToPremulOpacity", nullptr, AffineRowOpaqueToPremulOpacity, 15, false},
};

constexpr int kSrcW = 40, kSrcH = 40;
// That makes 172 bytes a row. A kernel that stepped by 160 would read from the wrong place on
// every row but the first.
constexpr int kPitch = kSrcW * 4 + 12;  // rows padded: the pitch is not width * 4

struct Source {
    std::vector<uint8_t> bytes;
    // No bounds check: x and y must lie in 0 to 39. The copy through memcpy reads the pixel
    // without casting the byte pointer to another type.
    uint32_t At(int x, int y) const {
        uint32_t p;
        std::memcpy(&p, bytes.data() + y * kPitch + x * 4, 4);
        return p;
    }
};

Source MakeSource(std::mt19937& rng) {
    Source s;
    // resize zeroes the buffer, and the loops fill only the 40 pixels of each row, so the 12
    // padding bytes stay zero.
    s.bytes.resize(static_cast<size_t>(kPitch) * kSrcH);
    for (int y = 0; y < kSrcH; ++y)
        for (int x = 0; x < kSrcW; ++x) {
            const uint32_t p = geo_model::RandomPixel(rng);
            std::memcpy(s.bytes.data() + y * kPitch + x * 4, &p, 4);
        }
    return s;
}

// A start near the centre and steps that keep 9 pixels inside the source.
void RandomWalk(std::mt19937& rng, int* u, int* v, int* du, int* dv) {
    *u = (18 << 16) + static_cast<int>(rng() % 65536);
    *v = (18 << 16) + static_cast<int>(rng() % 65536);
    *du = static_cast<int>(rng() % 240000) - 120000;
    *dv = static_cast<int>(rng() % 240000) - 120000;
}

TEST(AffineRows, NearestKernelsMatchModel) {
    geo_model::EnsureGeoKernels();
    // The seed is fixed, so a failure repeats. One generator feeds every case in turn, so adding
    // or moving a table row changes the data of the rows after it.
    std::mt19937 rng(4321);
    std::vector<Source> sources;
    for (int i = 0; i < 8; ++i) sources.push_back(MakeSource(rng));
    for (const NearestCase& c : kNearest) {
        // Counts of zero and below must leave the row untouched: n becomes 0, so the expected row
        // stays equal to the start row, while the kernel still gets the raw count.
        for (int count = -2; count <= 9; ++count) {
            // Each offset moves the first written pixel by 4 bytes, which covers the four pixel
            // positions within a 16-byte block.
            for (int offset = 0; offset < 4; ++offset) {
                for (int rep = 0; rep < 5; ++rep) {
                    const Source& src = sources[rng() % sources.size()];
                    int u, v, du, dv;
                    // With 9 pixels the last is 8 steps from the start, at most 960000 / 65536 =
                    // 14.65 pixels away. Coordinates therefore stay between 3.35 and 33.65, inside
                    // the 40 by 40 source.
                    RandomWalk(rng, &u, &v, &du, &dv);
                    const int o = c.withOpacity ? kOpacities[rng() % 8] : 255;
                    const int n = count > 0 ? count : 0;
                    std::vector<uint32_t> dst = GuardedRow(rng, offset, n);
                    // The whole row is copied, pixels outside the drawn span included, so the
                    // final comparison also catches a write before or after the span.
                    std::vector<uint32_t> want = dst;
                    for (int i = 0; i < n; ++i) {
                        // Positions are 16.16 fixed point. With u = 1179648 (18.0) and du =
                        // -120000, pixel 1 is at 1059648, and the shift gives column 16.
                        const uint32_t s = src.At((u + i * du) >> 16, (v + i * dv) >> 16);
                        want[offset + i] = geo_model::NearestOp(c.op, o, c.keep, dst[offset + i], s);
                    }
                    if (c.plain)
                        c.plain(dst.data() + offset, count, src.bytes.data(), u, v, du, dv, kPitch);
                    else
                        c.withOpacity(dst.data() + offset, count, src.bytes.data(), u, v, du, dv, kPitch, o);
                    ASSERT_EQ(want, dst) << c.name << " count " << count << " o " << o;
                }
            }
        }
    }
}

using FilteredCase = geo_model::FilteredRowCase<AffineRowFn, AffineRowOpacityFn>;

// The last field is the kind passed to FilteredOp. There is no keep-alpha field here, unlike in
// the nearest table.
const FilteredCase kFiltered[] = {
    {"FilteredCopy", AffineRowFilteredCopy, nullptr, 0},
    {"FilteredCopyOpacity", nullptr, AffineRowFilteredCopyOpacity, 1},
    {"FilteredPremul", AffineRowFilteredPremul, nullptr, 2},
    {"FilteredPremulOpacity", nullptr, AffineRowFilteredPremulOpacity, 3},
};

// Bilinear sample with both weights widened (f + (f >> 7)); the opacity rows
// use o + (o >> 7).
TEST(AffineRows, FilteredKernelsMatchModel) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(8765);
    std::vector<Source> sources;
    for (int i = 0; i < 8; ++i) sources.push_back(MakeSource(rng));
    for (const FilteredCase& c : kFiltered) {
        for (int count = -1; count <= 9; ++count) {
            for (int offset = 0; offset < 4; ++offset) {
                for (int rep = 0; rep < 6; ++rep) {
                    const Source& src = sources[rng() % sources.size()];
                    int u, v, du, dv;
                    RandomWalk(rng, &u, &v, &du, &dv);
                    // The first repetition forces 255, so each opacity row meets full opacity at
                    // every count and offset; the other five draw from the list.
                    const int o = c.withOpacity ? (rep == 0 ? 255 : kOpacities[rng() % 8]) : 255;
                    const int n = count > 0 ? count : 0;
                    std::vector<uint32_t> dst = GuardedRow(rng, offset, n);
                    std::vector<uint32_t> want = dst;
                    for (int i = 0; i < n; ++i) {
                        const int pu = u + i * du, pv = v + i * dv;
                        // The top bits give the pixel and the next 8 bits the fraction: 1059648
                        // yields x = 16 and fx = 43. The lowest 8 bits are dropped.
                        const int x = pu >> 16, y = pv >> 16, fx = (pu >> 8) & 255, fy = (pv >> 8) & 255;
                        // The right and lower neighbours reach at most column and row 34, still
                        // inside the source. Widening turns a fraction of 255 into 256 and 200
                        // into 201, and leaves those below 128 alone.
                        const uint32_t smp = geo_model::Bilinear(src.At(x, y), src.At(x + 1, y), src.At(x, y + 1),
                                                                 src.At(x + 1, y + 1), fx + (fx >> 7), fy + (fy >> 7));
                        // The opacity is widened in the same way, so 255 becomes a weight of 256
                        // and 127 stays 127.
                        want[offset + i] = geo_model::FilteredOp(c.kind, o + (o >> 7), dst[offset + i], smp);
                    }
                    if (c.plain)
                        c.plain(dst.data() + offset, count, src.bytes.data(), u, v, du, dv, kPitch);
                    else
                        c.withOpacity(dst.data() + offset, count, src.bytes.data(), u, v, du, dv, kPitch, o);
                    ASSERT_EQ(want, dst) << c.name << " count " << count << " o " << o;
                }
            }
        }
    }
}

TEST(AffineRows, ClearWritesZeros) {
    geo_model::EnsureGeoKernels();
    std::vector<uint32_t> dst(6, 0x12345678u);
    const uint32_t src = 0xFFFFFFFFu;
    // Zero steps keep all four reads on the single source pixel. That pixel is all ones, so a copy
    // would show up, and the pixels at both ends of dst must keep their old value.
    AffineRowClear(dst.data() + 1, 4, reinterpret_cast<const uint8_t*>(&src), 0, 0, 0, 0, 4);
    EXPECT_EQ((std::vector<uint32_t>{0x12345678u, 0, 0, 0, 0, 0x12345678u}), dst);
}

}  // namespace
