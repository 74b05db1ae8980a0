/*
 * Rebuilds a pixel row from residuals in blocks of eight. For each pixel, a predictor looks at the
 * left, above and above-left neighbours, Transform turns the residual into colour differences, and
 * ByteAdd joins the two. Each result becomes the next pixel's left neighbour, so pixels and blocks
 * must be handled left to right. The byte helpers treat a word as four independent channels, with
 * no carry between them.
 */
#include "pixel/decode_rows.h"

namespace {

inline uint32_t B(uint32_t v, int i) { return (v >> (8 * i)) & 0xFFu; }

// Callers pass unreduced sums; masking each one gives arithmetic modulo 256 and keeps an overflow
// out of the next channel.
inline uint32_t Pack(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return (b & 0xFF) | ((g & 0xFF) << 8) | ((r & 0xFF) << 16) | ((a & 0xFF) << 24);
}

// Residual bytes r0 .. r3 turned into the colour differences of transform t.
inline uint32_t Transform(uint32_t t, uint32_t r) {
    // Byte 3 passes through unchanged in every transform. For t = 1, residual bytes 250, 10, 3
    // become 4 (260 modulo 256), 10 and 13.
    const uint32_t r0 = B(r, 0), r1 = B(r, 1), r2 = B(r, 2), r3 = B(r, 3);
    switch (t) {
        case 0: return r;
        case 1: return Pack(r0 + r1, r1, r2 + r1, r3);
        case 2: return Pack(r0, r1 + r0, r2 + r1 + r0, r3);
        case 3: return Pack(r0 + r1 + r2, r1 + r2, r2, r3);
        case 4: return Pack(r0 + r2, r0 + r1 + r2, r0 + r1 + 2 * r2, r3);
        case 5: return Pack(r0 + r2, r0 + r1 + r2, r2, r3);
        case 6: return Pack(r0 + r1, r1, r2, r3);
        case 7: return Pack(r0, r1 + r0, r2, r3);
        case 8: return Pack(r0, r1, r2 + r1, r3);
        case 9: return Pack(2 * r0 + r1 + r2, r0 + r1 + r2, r0 + r2, r3);
        case 10: return Pack(r0 + r2, r1 + r2, r2, r3);
        case 11: return Pack(r0, r1 + r0, r2 + r0, r3);
        case 12: return Pack(r0, r0 + r1 + r2, r2 + r0, r3);
        case 13: return Pack(r0 + r1, r0 + 2 * r1 + r2, r0 + r1 + r2, r3);
        case 14: return Pack(r0 + r1 + r2, r1 + r2, r0 + r1 + 2 * r2, r3);
        default: return Pack(r0, r1 + 2 * r0, r2 + 2 * r0, r3);
    }
}

// Bytes 3 and 6 give 7 - 2 = 5. The mask drops the bit that the shift brings in from the
// neighbouring byte.
inline uint32_t AveragePredict(uint32_t a, uint32_t b) {
    // Per byte ceil((a + b) / 2) without carries between the bytes.
    return (a | b) - (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

}  // namespace

uint32_t ByteGreaterMask(uint32_t a, uint32_t b) {
    uint32_t m = 0;
    for (int i = 0; i < 4; ++i)
        if (B(a, i) > B(b, i)) m |= 0xFFu << (8 * i);
    return m;
}

// Adds the low seven bits, then folds in the top bits by XOR, so no carry leaves a byte: 0xFF +
// 0x02 gives 0x81 ^ 0x80 = 0x01.
uint32_t ByteAdd(uint32_t a, uint32_t b) { return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u); }

// Per byte the median of a, b and a + b - c. With a = 10 and b = 20, c = 12 gives 18, c = 25 gives
// 10 and c = 5 gives 20.
uint32_t MedPredict(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t x = B(a, i), y = B(b, i), z = B(c, i);
        const uint32_t lo = x < y ? x : y, hi = x < y ? y : x;
        uint32_t v;
        if (z >= hi)
            v = lo;
        else if (z <= lo)
            v = hi;
        else
            v = x + y - z;
        out |= (v & 0xFF) << (8 * i);
    }
    return out;
}

uint32_t MedPredictAdd(uint32_t a, uint32_t b, uint32_t c, uint32_t r) { return ByteAdd(MedPredict(a, b, c), r); }

// The unnamed third argument is ignored; it keeps the parameter list equal to that of
// MedPredictAdd.
uint32_t AveragePredictAdd(uint32_t a, uint32_t b, uint32_t, uint32_t r) { return ByteAdd(AveragePredict(a, b), r); }

bool ReconstructRowBlocks(const uint32_t* prevRow, uint32_t* row, int width, int firstBlock, int endBlock,
                          const uint8_t* modes, int resStride, const uint32_t* residuals, size_t residualCount,
                          uint32_t start, int oddShift, uint32_t flags, uint32_t* last) {
    uint32_t left = start, aboveLeft = start;
    if (last) *last = start;
    if (width < 0 || firstBlock < 0) return false;
    if (firstBlock >= endBlock) return true;
    // Every block of the range has to start inside the row.
    if (static_cast<int64_t>(endBlock - 1) * 8 >= width) return false;
    // Starting at a later block ignores start and takes the neighbours from the rows, so the pixel
    // just before firstBlock must already be rebuilt.
    if (firstBlock > 0) {
        left = row[8 * firstBlock - 1];
        aboveLeft = prevRow[8 * firstBlock - 1];
        if (last) *last = left;
    }
    const int64_t d = (flags & 1) ? 1 : -1;
    const int64_t count = static_cast<int64_t>(residualCount);
    int64_t cursor = static_cast<int64_t>(firstBlock) * resStride;
    for (int b = firstBlock; b < endBlock; ++b) {
        const int x0 = 8 * b;
        const int n = width - x0 < 8 ? width - x0 : 8;
        // When reading backwards, a block begins at its last residual, n - 1 entries on.
        if (d < 0) cursor += n - 1;
        // Odd blocks read their residuals displaced by oddShift whole block widths; the
        // displacement is taken back after the block so that it does not accumulate.
        const int64_t shift = (b & 1) ? static_cast<int64_t>(n) * oddShift : 0;
        cursor += shift;
        const uint32_t mode = modes[b];
        // The low mode bit picks the predictor and the upper four the transform, so 31 is the
        // highest usable mode.
        if (mode > 31) return true;
        // The block reads residuals cursor .. cursor + (n - 1) d.
        const int64_t lo = d > 0 ? cursor : cursor - (n - 1);
        const int64_t hi = d > 0 ? cursor + (n - 1) : cursor;
        // Checked before the first pixel, so a failing block writes nothing, while earlier blocks
        // stay written.
        if (lo < 0 || hi >= count) return false;
        const uint32_t t = mode >> 1;
        for (int i = 0; i < n; ++i) {
            const uint32_t above = prevRow[x0 + i];
            const uint32_t r = Transform(t, residuals[cursor]);
            cursor += d;
            const uint32_t pred = (mode & 1) ? AveragePredict(left, above) : MedPredict(left, above, aboveLeft);
            const uint32_t pixel = ByteAdd(pred, r);
            row[x0 + i] = pixel;
            left = pixel;
            aboveLeft = above;
            if (last) *last = pixel;
        }
        // Both directions land on the next block's base. Backwards with n = 8 and resStride = 8,
        // block 0 goes from 7 down to -1, and adding 9 gives 8.
        cursor += d > 0 ? static_cast<int64_t>(resStride) - n : static_cast<int64_t>(resStride) + 1;
        cursor -= shift;
    }
    return true;
}

bool ReconstructRow(const uint32_t* prevRow, uint32_t* row, int width, int endBlock, const uint8_t* modes,
                    int resStride, const uint32_t* residuals, size_t residualCount, uint32_t start, int oddShift,
                    uint32_t flags, uint32_t* last) {
    return ReconstructRowBlocks(prevRow, row, width, 0, endBlock, modes, resStride, residuals, residualCount, start,
                                oddShift, flags, last);
}
