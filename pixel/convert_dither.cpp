/*
 * Converts rows of 32-bit pixels (alpha in the top byte, then red, green, blue) through
 * precomputed tables. The dither rows use x and y only modulo 4, to pick a cell of a 4 x 4
 * pattern, and step the column once per pixel, so a row can be converted in pieces if each piece
 * passes its own x. The other two rows deal with colour premultiplied by alpha.
 */
#include "pixel/convert_rows.h"
#include "pixel/kernel_vectorize.h"

#include "pixel/lookup_tables.h"

void UnpremultiplyCopyRow(uint32_t* dst, const uint32_t* src, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t p = src[i];
        const uint8_t* t = UnpremultiplyTable + (p >> 24) * 256;
        dst[i] = (p & 0xFF000000u) | (static_cast<uint32_t>(t[(p >> 16) & 0xFF]) << 16) |
                 (static_cast<uint32_t>(t[(p >> 8) & 0xFF]) << 8) | t[p & 0xFF];
    }
}

void PixelTo565DitherRow(uint16_t* dst, const uint32_t* src, int count, int x, int y) {
    // Each cell has 512 bytes, 256 for 5-bit results and then 256 for 6-bit ones: x = 5, y = 6
    // starts at 2 x 2048 + 512 = 4608.
    const uint8_t* rowBlocks = DitherTable565 + (y & 3) * 4 * 512;
    int column = x & 3;
    for (int i = 0; i < count; ++i) {
        const uint8_t* q5 = rowBlocks + column * 512;
        const uint8_t* q6 = q5 + 256;
        const uint32_t p = src[i];
        dst[i] = static_cast<uint16_t>((q5[(p >> 16) & 0xFF] << 11) | (q6[(p >> 8) & 0xFF] << 5) | q5[p & 0xFF]);
        column = (column + 1) & 3;
    }
}

void PixelTo555DitherRow(uint16_t* dst, const uint32_t* src, int count, int x, int y) {
    const uint8_t* rowBlocks = DitherTable565 + (y & 3) * 4 * 512;
    int column = x & 3;
    for (int i = 0; i < count; ++i) {
        const uint8_t* q5 = rowBlocks + column * 512;
        const uint32_t p = src[i];
        dst[i] = static_cast<uint16_t>((q5[(p >> 16) & 0xFF] << 10) | (q5[(p >> 8) & 0xFF] << 5) | q5[p & 0xFF]);
        column = (column + 1) & 3;
    }
}

void PixelToPalette676DitherRow(uint8_t* dst, const uint32_t* src, int count, int x, int y) {
    // The three parts hold the blue (x 1), green (x 6) and red (x 42) shares.
    const uint8_t* pb = PaletteDitherTable;
    const uint8_t* pg = PaletteDitherTable + 4096;
    const uint8_t* pr = PaletteDitherTable + 8192;
    int column = x & 3;
    for (int i = 0; i < count; ++i) {
        const int offset = (y & 3) * 1024 + column * 256;
        const uint32_t p = src[i];
        dst[i] = static_cast<uint8_t>(pr[offset + ((p >> 16) & 0xFF)] + pg[offset + ((p >> 8) & 0xFF)] +
                                      pb[offset + (p & 0xFF)]);
        column = (column + 1) & 3;
    }
}

void ToneRowPremul(uint32_t* row, int count, const uint8_t* table) {
    for (int i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        const uint32_t a = p >> 24;
        if (a == 255) {
            row[i] = 0xFF000000u | (static_cast<uint32_t>(table[512 + ((p >> 16) & 0xFF)]) << 16) |
                     (static_cast<uint32_t>(table[256 + ((p >> 8) & 0xFF)]) << 8) | table[p & 0xFF];
            continue;
        }
        if (p == 0) continue;
        // The tone curve applies to straight colour, so c is scaled up by k, looked up and scaled
        // down by a1. With a = 128, a1 is 129 and a table value of 200 becomes 25800 >> 8 = 100.
        const uint32_t a1 = a + (a >> 7);
        const uint32_t k = ReciprocalTable16[a];
        uint32_t out = p & 0xFF000000u;
        for (int ch = 0; ch < 3; ++ch) {
            const uint32_t c = (p >> (8 * ch)) & 0xFF;
            const uint8_t* t = table + 256 * ch;
            uint32_t v;
            if (c <= a) {
                uint32_t idx = (k * c) >> 8;
                if (idx > 255) idx = 255;
                v = (t[idx] * a1) >> 8;
            } else {
                // A colour above its alpha counts as full colour plus an excess that is added back
                // untouched: a = 100, c = 120 and t[255] = 255 give 99 + 20 = 119. With alpha 0
                // the colour therefore stays as it was.
                v = ((t[255] * a1) >> 8) + (c - a);
            }
            out |= (v & 0xFF) << (8 * ch);
        }
        row[i] = out;
    }
}
