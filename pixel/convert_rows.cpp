/*
 * Converts, tones, masks, decodes and enlarges pixels one row at a time in plain scalar code. The
 * row functions keep no state between calls; the caller supplies the buffers, palettes and tone
 * tables. A tone table is built once by BuildToneTable and then applied by ToneRow to as many rows
 * as needed. SpreadMaskDisc is the one function here that walks a whole plane, and it does so by
 * adding shifted, weighted copies of the source through MaskLevelAddRow.
 */
#include "pixel/convert_rows.h"
#include "pixel/kernel_vectorize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Uses a + b = 2 (a & b) + (a ^ b). The mask drops the bit that the shift moves in from the byte
// above. For bytes 0xFF and 0x02: 0x02 + 0x7E = 0x80, the floor of 257 / 2.
inline uint32_t Avg4(uint32_t a, uint32_t b) {
    // Per byte floor((a + b) / 2) without carries between the bytes.
    return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

}  // namespace

void GreyRow(uint32_t* row, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        const uint32_t y = GreyValue(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
        // The grey weights 19, 183 and 54 add up to 256, so white stays 255 and y fits a byte; the
        // product then copies it into three bytes without carries.
        row[i] = (p & 0xFF000000u) | (y * 0x010101u);
    }
}

void Grey8ToPixelRow(uint32_t* dst, const uint8_t* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = 0xFF000000u | (src[i] * 0x010101u);
}

void PixelToGrey8Row(uint8_t* dst, const uint32_t* src, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t p = src[i];
        dst[i] = static_cast<uint8_t>(GreyValue(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF));
    }
}

void Pixel24ToGrey8Row(uint8_t* dst, const uint8_t* src, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(GreyValue(src[3 * i], src[3 * i + 1], src[3 * i + 2]));
}

// The source is packed as blue, green, red with no fourth byte, so exactly 3 x count bytes are
// read. Alpha is set to opaque.
void Pixel24ToPixelRow(uint32_t* dst, const uint8_t* src, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = 0xFF000000u | (static_cast<uint32_t>(src[3 * i + 2]) << 16) |
                 (static_cast<uint32_t>(src[3 * i + 1]) << 8) | src[3 * i];
}

void Pixel555ToPixelRow(uint32_t* dst, const uint16_t* src, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t v = src[i];
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // Repeating the top three bits below the five stretches 0..31 over the full byte range: 31
        // becomes 255 and 16 becomes 128 + 4 = 132. A plain shift would stop at 248.
        dst[i] = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
}

void Pixel555ToGrey8Row(uint8_t* dst, const uint16_t* src, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t v = src[i];
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // The weights add up to 270336 and include the step from 5 to 8 bits: three values of 31
        // give 8380416 >> 15 = 255, and three of 16 give 132.
        dst[i] = static_cast<uint8_t>((g * 191488u + b * 21504u + r * 57344u) >> 15);
    }
}

void Index1ToIndexRow(uint8_t* dst, const uint8_t* src, int count) {
    // The leftmost pixel is the highest bit of its byte: i = 10 reads byte 1 shifted right by 5.
    for (int i = 0; i < count; ++i) dst[i] = (src[i >> 3] >> (7 - (i & 7))) & 1;
}

void Index1ToByteRow(uint8_t* dst, const uint8_t* src, int count, const uint32_t* palette) {
    // Only the low byte of the palette word is kept, so this form suits palettes whose entries
    // carry the wanted 8-bit value there.
    for (int i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(palette[(src[i >> 3] >> (7 - (i & 7))) & 1]);
}

void Index1ToPixelRow(uint32_t* dst, const uint8_t* src, int count, const uint32_t* palette) {
    for (int i = 0; i < count; ++i) dst[i] = palette[(src[i >> 3] >> (7 - (i & 7))) & 1];
}

void Index4ToIndexRow(uint8_t* dst, const uint8_t* src, int count) {
    // Even pixels are in the high half of the byte, odd ones in the low half: i = 3 reads the low
    // half of byte 1.
    for (int i = 0; i < count; ++i) dst[i] = (src[i >> 1] >> ((i & 1) ? 0 : 4)) & 15;
}

void Index4ToByteRow(uint8_t* dst, const uint8_t* src, int count, const uint32_t* palette) {
    for (int i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(palette[(src[i >> 1] >> ((i & 1) ? 0 : 4)) & 15]);
}

void Index4ToPixelRow(uint32_t* dst, const uint8_t* src, int count, const uint32_t* palette) {
    for (int i = 0; i < count; ++i) dst[i] = palette[(src[i >> 1] >> ((i & 1) ? 0 : 4)) & 15];
}

void Index8ToByteRow(uint8_t* dst, const uint8_t* src, int count, const uint32_t* palette) {
    for (int i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(palette[src[i]]);
}

void Index8ToPixelRow(uint32_t* dst, const uint8_t* src, int count, const uint32_t* palette) {
    for (int i = 0; i < count; ++i) dst[i] = palette[src[i]];
}

// --- tone ---------------------------------------------------------------

namespace {

// Fills 256 entries with the curve (i / 255) ^ (1 / gamma), stretched to lo..hi and rounded. With
// gamma 2 and the range 0..255, entry 64 is 127.75 + 0.5, cut to 128. When hi is below lo the span
// is negative and the curve falls for a positive gamma.
void BuildToneChannel(uint8_t* row, float gamma, int32_t lo, int32_t hi) {
    const double e = 1.0 / static_cast<double>(gamma);
    const double span = static_cast<double>(static_cast<int64_t>(hi) - lo);
    for (int i = 0; i < 256; ++i) {
        double v = std::pow(i / 255.0, e) * span + 0.5 + static_cast<double>(lo);
        v = std::trunc(v);
        // Clamp in double: a NaN or a huge value must not reach the integer conversion.
        if (!(v >= 0.0)) v = 0.0;
        if (v > 255.0) v = 255.0;
        row[i] = static_cast<uint8_t>(v);
    }
}

}  // namespace

void BuildToneTable(uint8_t* table, const ToneParams* p) {
    BuildToneChannel(table, p->gammaB, p->minB, p->maxB);
    BuildToneChannel(table + 256, p->gammaG, p->minG, p->maxG);
    BuildToneChannel(table + 512, p->gammaR, p->minR, p->maxR);
}

void ToneTableDone(uint8_t*) {}

// The comparison is exact on purpose: with these values each entry of the built table equals its
// index, so applying the table would change nothing.
bool IsIdentityTone(const ToneParams& p) {
    return p.gammaR == 1.0f && p.minR == 0 && p.maxR == 255 && p.gammaG == 1.0f && p.minG == 0 && p.maxG == 255 &&
           p.gammaB == 1.0f && p.minB == 0 && p.maxB == 255;
}

void ToneRow(uint32_t* row, int count, const uint8_t* table) {
    for (int i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        // Fully transparent pixels keep their colour bits; the table is not applied to them.
        if ((p >> 24) == 0) continue;
        row[i] = (p & 0xFF000000u) | (static_cast<uint32_t>(table[512 + ((p >> 16) & 0xFF)]) << 16) |
                 (static_cast<uint32_t>(table[256 + ((p >> 8) & 0xFF)]) << 8) | table[p & 0xFF];
    }
}

// --- 65-level masks -------------------------------------------------------

namespace {

// (src x k) >> 18 as the 32-bit int product of the mask byte and the weight.
inline int32_t ScaledLevel(uint8_t s, int k) {
    // The product is taken unsigned, where wrapping is defined, and made signed again before the
    // shift. A mask byte of 128 with k = 65536 gives 8388608 >> 18 = 32.
    return static_cast<int32_t>(static_cast<uint32_t>(s) * static_cast<uint32_t>(k)) >> 18;
}

}  // namespace

void MaskLevelRow(uint8_t* dst, const uint8_t* src, int count, int k) {
    for (int i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(std::min(ScaledLevel(src[i], k), 64));
}

void MaskLevelAddRow(uint8_t* dst, const uint8_t* src, int count, int k) {
    for (int i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(std::min(dst[i] + ScaledLevel(src[i], k), 64));
}

namespace {

// Integer estimate of the length of (dx, dy), close to the longer side plus three eighths of the
// shorter: (3, 4) gives 5 and (30, 40) gives 11 - 1 + 40 = 50. It needs no square root but is not
// exact; (100, 100) gives 136.
inline int DiscDistance(int dx, int dy) {
    const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const int s = std::min(ax, ay), l = std::max(ax, ay);
    const int m = s + (s >> 1);
    return (m >> 2) + (m >> 6) - (l >> 7) - (l >> 5) + l;
}

}  // namespace

void SpreadMaskDisc(uint8_t* dst, int dstPitch, int dstWidth, int dstRows, const uint8_t* src, int srcPitch, int width,
                    int srcRows, int radius, int strength) {
    // Clearing comes before the argument check, so a rejected radius or an empty source still
    // leaves a zeroed plane. Whole pitches are cleared, including bytes past dstWidth.
    if (dstRows > 0 && dstPitch > 0) std::memset(dst, 0, static_cast<size_t>(dstRows) * static_cast<size_t>(dstPitch));
    if (radius < 0 || radius > (1 << 20) || width <= 0 || srcRows <= 0) return;
    dstWidth = std::min(dstWidth, dstPitch);
    // The weights form a cone, radius + 1 at the centre and 1 at the rim. Their sum is needed
    // first, to scale them to a fixed total. Radius 1 gives 2 + 8 x 1 = 10, so norm is 262144 / 10
    // = 26214.
    int64_t total = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int d = DiscDistance(dx, dy);
            if (d <= radius) total += radius - d + 1;
        }
    const int64_t norm = total == 0 ? 0x40000 : 0x40000 / total;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const int d = DiscDistance(dx, dy);
            if (d > radius) continue;
            // 32-bit product and arithmetic shift, as the weight is an int.
            const uint32_t prod =
                static_cast<uint32_t>(radius - d + 1) * static_cast<uint32_t>(norm) * static_cast<uint32_t>(strength);
            // With radius 1 and strength 64 the centre weight is 13107 and the other eight are
            // 6553. Under a solid source of 255 they add 12 and 6 levels, 60 in all, as each step
            // rounds down.
            const int w = static_cast<int32_t>(prod) >> 8;
            // Adding the radius moves the disc's left edge to column 0, so source pixel (0, 0) is
            // centred on (radius, radius) in dst.
            const int col = dx + radius;
            const int n = std::min(width, dstWidth - col);
            if (n <= 0) continue;
            for (int r = 0; r < srcRows; ++r) {
                const int row = dy + radius + r;
                if (row >= dstRows) break;
                MaskLevelAddRow(dst + static_cast<ptrdiff_t>(row) * dstPitch + col,
                                src + static_cast<ptrdiff_t>(r) * srcPitch, n, w);
            }
        }
    }
}

// --- delta planes and enlargement -----------------------------------------

void DeltaDecodeRow3(uint32_t* dst, const uint8_t* above, const uint8_t* const planes[3], int count) {
    uint32_t sb = 0, sg = 0, sr = 0;
    const uint8_t* p0 = planes[0];
    const uint8_t* p1 = planes[1];
    const uint8_t* p2 = planes[2];
    // The sums run along the row modulo 256 and are then added to the pixel above. Plane 1 is
    // green and also goes into blue and red, whose planes hold only the difference from it: first
    // bytes 3, 5, 255 give blue 8, green 5, red 4.
    for (int i = 0; i < count; ++i) {
        sb = (sb + p0[i] + p1[i]) & 0xFF;
        sg = (sg + p1[i]) & 0xFF;
        sr = (sr + p2[i] + p1[i]) & 0xFF;
        dst[i] = 0xFF000000u | (((above[4 * i + 2] + sr) & 0xFF) << 16) | (((above[4 * i + 1] + sg) & 0xFF) << 8) |
                 ((above[4 * i] + sb) & 0xFF);
    }
}

void DeltaDecodeRow4(uint32_t* dst, const uint8_t* above, const uint8_t* const planes[4], int count) {
    uint32_t sb = 0, sg = 0, sr = 0, sa = 0;
    const uint8_t* p0 = planes[0];
    const uint8_t* p1 = planes[1];
    const uint8_t* p2 = planes[2];
    const uint8_t* p3 = planes[3];
    for (int i = 0; i < count; ++i) {
        sb = (sb + p0[i] + p1[i]) & 0xFF;
        sg = (sg + p1[i]) & 0xFF;
        sr = (sr + p2[i] + p1[i]) & 0xFF;
        // Alpha has a running sum of its own; green is not added to it.
        sa = (sa + p3[i]) & 0xFF;
        dst[i] = (((above[4 * i + 3] + sa) & 0xFF) << 24) | (((above[4 * i + 2] + sr) & 0xFF) << 16) |
                 (((above[4 * i + 1] + sg) & 0xFF) << 8) | ((above[4 * i] + sb) & 0xFF);
    }
}

void Enlarge2xRow(uint32_t* dst, int count, const uint32_t* src) {
    if (count <= 0) return;
    // m is the last source pixel read, which keeps src[k + 1] in bounds. A count of 5 writes two
    // pairs and then src[2] once; a count of 6 writes src[2] twice, as there is no next pixel to
    // average with.
    const int m = (count - 1) / 2;
    for (int k = 0; k < m; ++k) {
        dst[2 * k] = src[k];
        dst[2 * k + 1] = Avg4(src[k], src[k + 1]);
    }
    for (int i = 2 * m; i < count; ++i) dst[i] = src[m];
}

// Mirrored form: src points at the rightmost source pixel and the reads go down to src - m, so the
// row comes out flipped.
void Enlarge2xRowReversed(uint32_t* dst, int count, const uint32_t* src) {
    if (count <= 0) return;
    const int m = (count - 1) / 2;
    for (int k = 0; k < m; ++k) {
        dst[2 * k] = *(src - k);
        dst[2 * k + 1] = Avg4(*(src - k), *(src - k - 1));
    }
    for (int i = 2 * m; i < count; ++i) dst[i] = *(src - m);
}

void AverageRows(uint32_t* dst, int count, const uint32_t* a, const uint32_t* b) {
    for (int i = 0; i < count; ++i) dst[i] = Avg4(a[i], b[i]);
}
