/*
 * Fills, merges, copies, swaps and reverses single rows in place or between buffers, keeping no
 * state between calls. The setters for colour or alpha mask each word so that the other part of
 * the pixel survives. Callers supply buffers that hold count elements, as nothing here can check
 * their size.
 */
#include "pixel/fill_rows.h"
#include "pixel/kernel_vectorize.h"

#include <cstring>

void FillRow(uint32_t* dst, int count, uint32_t colour) {
    for (int i = 0; i < count; ++i) dst[i] = colour;
}

void FillRowLarge(uint32_t* dst, int count, uint32_t colour) {
    // Same result as FillRow; a separate entry so large areas can take a
    // streaming-store version.
    for (int i = 0; i < count; ++i) dst[i] = colour;
}

void SetColorRow(uint32_t* dst, int count, uint32_t colour) {
    const uint32_t c = colour & 0x00FFFFFFu;
    for (int i = 0; i < count; ++i) dst[i] = (dst[i] & 0xFF000000u) | c;
}

void SetAlphaRow(uint32_t* dst, int count, uint32_t alpha) {
    const uint32_t a = (alpha & 0xFFu) << 24;
    for (int i = 0; i < count; ++i) dst[i] = (dst[i] & 0x00FFFFFFu) | a;
}

void SetAlphaBytesRow(uint32_t* dst, const uint8_t* alphas, int count) {
    for (int i = 0; i < count; ++i) dst[i] = (dst[i] & 0x00FFFFFFu) | (static_cast<uint32_t>(alphas[i]) << 24);
}

// The key is compared with the low 24 bits, so a key with a nonzero top byte matches nothing. With
// key 0x00FF00, 0x8000FF00 becomes 0x0000FF00 and 0x80123456 becomes 0xFF123456.
void ColorKeyRow(uint32_t* dst, int count, uint32_t key) {
    for (int i = 0; i < count; ++i) {
        const uint32_t c = dst[i] & 0x00FFFFFFu;
        dst[i] = c == key ? c : (c | 0xFF000000u);
    }
}

void CopyRow(uint32_t* dst, const uint32_t* src, int count) {
    // Without the test, a negative count would turn into a huge size_t. Being a memcpy, the rows
    // must not overlap.
    if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count) * 4);
}

void CopyRowOpaque(uint32_t* dst, const uint32_t* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = src[i] | 0xFF000000u;
}

void SwapRows(uint32_t* a, uint32_t* b, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

void SwapBytes(uint8_t* a, uint8_t* b, int count) {
    // Swaps through a fixed stack buffer, so any length works without allocation: 600 bytes go as
    // 256, 256 and 88.
    uint8_t tmp[256];
    while (count > 0) {
        const int n = count < 256 ? count : 256;
        std::memcpy(tmp, a, static_cast<size_t>(n));
        std::memcpy(a, b, static_cast<size_t>(n));
        std::memcpy(b, tmp, static_cast<size_t>(n));
        a += n;
        b += n;
        count -= n;
    }
}

void ReverseRow(uint32_t* row, int count) {
    // The indexes meet in the middle, so an odd count leaves its centre pixel alone.
    for (int i = 0, j = count - 1; i < j; ++i, --j) {
        const uint32_t t = row[i];
        row[i] = row[j];
        row[j] = t;
    }
}

void ReverseBytes(uint8_t* row, int count) {
    for (int i = 0, j = count - 1; i < j; ++i, --j) {
        const uint8_t t = row[i];
        row[i] = row[j];
        row[j] = t;
    }
}
