/*
 * Computes the lookup tables that the pixel kernels read instead of dividing or calling pow per
 * pixel. BuildBlendTables fills the alpha tables itself and then calls the builders for dithering,
 * lowest bits, distribution and layer modes. The builders read only the two constant arrays and
 * their own loop values, never another builder's table, so their order is free and a repeated run
 * writes the same bytes. Results are mostly truncated rather than rounded, so a small change in a
 * formula or its precision can shift a table byte by one.
 */
#include "pixel/lookup_tables.h"

#include <cmath>

alignas(16) uint8_t OverWeightTable[65536];
alignas(16) uint8_t OverAlphaTable[65536];
alignas(16) uint8_t OverWeightTable65[65 * 256];
alignas(16) uint8_t OverAlphaTable65[65 * 256];
alignas(16) uint8_t UnpremultiplyTable[65536];
alignas(16) uint8_t DitherTable565[16384];
alignas(16) uint8_t PaletteDitherTable[3 * 4096];
alignas(16) uint8_t Palette676[3 * 256];
alignas(16) uint32_t ReciprocalTable[256];
alignas(16) uint16_t ReciprocalTable16[256];
alignas(16) uint8_t LowestBitTable[4096];
alignas(16) uint8_t DistributionTable[1024 * 4];
alignas(16) uint8_t LayerOverlayTable[65536];
alignas(16) uint8_t LayerColorDodgeTable[65536];
alignas(16) uint8_t LayerColorBurnTable[65536];
alignas(16) uint8_t LayerSoftLightTable[65536];

// Holds each of 0-15 once, row by row; times 0.0625 they become thresholds from 0 to 0.9375.
const uint8_t BayerMatrix4[16] = {0, 12, 2, 14, 8, 4, 10, 6, 3, 15, 1, 13, 11, 7, 9, 5};

// Each row must sum to 1024, the number of table entries. A smaller sum would leave the last
// entries unwritten, a larger one would be cut off.
const int16_t DistributionCounts[4][9] = {
    {3, 7, 15, 27, 63, 108, 223, 448, 130},
    {3, 5, 13, 24, 51, 95, 192, 384, 257},
    {2, 5, 12, 21, 39, 86, 155, 320, 384},
    {2, 3, 9, 18, 33, 61, 129, 258, 511},
};

namespace {

// The colour weight of the straight-alpha over for source coverage x (single) and
// destination alpha da > 0, in the exact precision of each step. This file is built
// with -ffp-contract=off, so no step is fused.
uint8_t OverWeight(float x, int da) {
    const float y = static_cast<float>(da) / 255.0f;
    const float r = x / y;
    // Equals x / (x + y * (1 - x)), the source's share of the resulting coverage. For x = 128 /
    // 255 and da = 128 it is about 0.6675, which becomes 170. The denominator stays positive
    // because r is above 0 whenever x is 1.
    const double w = static_cast<double>(r) / ((1.0 - static_cast<double>(x)) + static_cast<double>(r));
    const float scaled = static_cast<float>(w) * 255.0f;
    const int t = static_cast<int>(scaled);
    return static_cast<uint8_t>(t >= 256 ? 255 : t);
}

// Needs i != 0, since the loop would never end on zero; 12 gives 2.
int TrailingZeros(int i) {
    int n = 0;
    while ((i & 1) == 0) {
        i >>= 1;
        ++n;
    }
    return n;
}

void FillLowestBitTable() {
    LowestBitTable[0] = 0;
    for (int i = 1; i < 4096; ++i) LowestBitTable[i] = static_cast<uint8_t>(1 + TrailingZeros(i));
}

}  // namespace

void BuildLowestBitTable() { FillLowestBitTable(); }

// Builds both dither tables from three thresholds per cell. The 565 blocks are ordered 4 * y + x
// but the palette blocks 4 * x + y, so a block number from one table does not fit the other.
void BuildDitherTables() {
    auto M = [](int y, int x) { return static_cast<double>(BayerMatrix4[y * 4 + x]); };
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const double t1 = M(y, x) * 0.0625;
            const double t2 = M((y + 1) % 2, (x + 1) % 2) * 0.0625;
            const double t3 = M(y, (x + 1) % 2) * 0.0625;
            uint8_t* block = DitherTable565 + (4 * y + x) * 512;
            const int j = 4 * x + y;
            for (int v = 0; v < 256; ++v) {
                const double f = static_cast<double>(v) / 255.0;
                // Rounds up when the fraction exceeds the threshold. For v = 128 and n = 31, p is
                // about 15.56: threshold 0.5 gives 16, 0.5625 gives 15. The strict comparison
                // keeps exact levels, so v = 255 gives n and never n + 1.
                auto level = [f](double n, double t) {
                    const double p = f * n;
                    const double q = std::trunc(p);
                    const double fr = p - q;
                    return static_cast<int>(q) + (fr > t ? 1 : 0);
                };
                block[v] = static_cast<uint8_t>(level(31.0, t1));
                block[256 + v] = static_cast<uint8_t>(level(63.0, t2));
                // The three parts are scaled by 1, 6 and 42, so adding one byte from each gives a
                // palette index of at most 5 + 36 + 210 = 251.
                PaletteDitherTable[0 * 4096 + j * 256 + v] = static_cast<uint8_t>(level(5.0, t2));
                PaletteDitherTable[1 * 4096 + j * 256 + v] = static_cast<uint8_t>(6 * level(6.0, t3));
                PaletteDitherTable[2 * 4096 + j * 256 + v] = static_cast<uint8_t>(42 * level(5.0, t1));
            }
        }
    }
    // Must follow the loops above, as it copies their finished blocks; block p + 16 then equals
    // block p.
    for (int i = 0; i < 8192; ++i) DitherTable565[8192 + i] = DitherTable565[i];

    // The colours fill indexes 0-251 without gaps, so 252-255 keep this zero.
    for (int i = 0; i < 3 * 256; ++i) Palette676[i] = 0;
    for (int r = 0; r <= 5; ++r) {
        for (int g = 0; g <= 6; ++g) {
            for (int b = 0; b <= 5; ++b) {
                const int i = 42 * r + 6 * g + b;
                Palette676[0 * 256 + i] = static_cast<uint8_t>(255 * r / 5);
                Palette676[1 * 256 + i] = static_cast<uint8_t>(255 * g / 6);
                Palette676[2 * 256 + i] = static_cast<uint8_t>(255 * b / 5);
            }
        }
    }

    ReciprocalTable[0] = 65536;
    ReciprocalTable16[0] = 32767;
    for (uint32_t i = 1; i < 256; ++i) {
        ReciprocalTable[i] = 65536u / i;
        const uint32_t r16 = 65536u / i;
        // The cap matters only for i = 1 and i = 2 (65536 and 32768) and keeps the entries within
        // the positive signed 16-bit range.
        ReciprocalTable16[i] = static_cast<uint16_t>(r16 > 32767u ? 32767u : r16);
    }
}

void BuildDistributionTable() {
    for (int r = 0; r < 4; ++r) {
        int e = 0;
        for (int v = 0; v <= 8; ++v) {
            // Gives each symbol a run of entries as long as its count: in row 0, symbol 0 covers
            // entries 0-2 and symbol 1 entries 3-9.
            for (int c = 0; c < DistributionCounts[r][v] && e < 1024; ++c, ++e) {
                DistributionTable[e * 4 + r] = static_cast<uint8_t>(v);
            }
        }
    }
}

void BuildLayerModeTables() {
    for (int s = 0; s < 256; ++s) {
        // The exponent falls from 2 at s = 0 to 1 at s = 128 and about 0.5 at s = 255, so dark
        // sources darken d and bright ones lighten it.
        const double e = s < 128 ? (1.0 - static_cast<double>(s) / 255.0) * 2.0 : 128.0 / static_cast<double>(s);
        for (int d = 0; d < 256; ++d) {
            const int k = s * 256 + d;
            const double soft = std::pow(static_cast<double>(d) / 255.0, e) * 255.0;
            LayerSoftLightTable[k] = static_cast<uint8_t>(static_cast<int>(soft) & 0xFF);
            // The test also guards the division: at s = 255 it fails for every d. In the burn line
            // below, s + d > 255 likewise implies s > 0.
            LayerColorDodgeTable[k] = static_cast<uint8_t>(d < 255 - s ? 255 * d / (255 - s) : 255);
            LayerColorBurnTable[k] = static_cast<uint8_t>(s + d > 255 ? 255 - (255 * (255 - d)) / s : 0);
            LayerOverlayTable[k] =
                static_cast<uint8_t>(d < 128 ? 2 * s * d / 255 : 2 * s + 2 * d - (2 * s * d / 255) - 255);
        }
    }
}

void BuildBlendTables() {
    for (int da = 0; da < 256; ++da) {
        for (int sa = 0; sa < 256; ++sa) {
            const int k = sa * 256 + da;
            // OverWeight divides by da, so an empty destination is handled here and gives the
            // source full weight.
            OverWeightTable[k] = da == 0 ? 255 : OverWeight(static_cast<float>(sa) / 255.0f, da);
            OverAlphaTable[k] = static_cast<uint8_t>(255 - ((255 - da) * (255 - sa)) / 255);
        }
    }
    for (int da = 0; da < 256; ++da) {
        for (int level = 0; level <= 64; ++level) {
            const int k = level * 256 + da;
            OverWeightTable65[k] = da == 0 ? 255 : OverWeight(static_cast<float>(level) * 0.015625f, da);
            // The alpha needs a 0-255 coverage, so level 64 maps to 255 instead of 256, which
            // would make 255 - m negative.
            const int m = level < 64 ? 4 * level : 255;
            OverAlphaTable65[k] = static_cast<uint8_t>(255 - ((255 - m) * (255 - da)) / 255);
        }
    }
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            int v = 0;
            if (a != 0) {
                v = 255 * c / a;
                if (v > 255) v = 255;
            }
            UnpremultiplyTable[a * 256 + c] = static_cast<uint8_t>(v);
        }
    }
    BuildDitherTables();
    FillLowestBitTable();
    BuildDistributionTable();
    BuildLayerModeTables();
}
