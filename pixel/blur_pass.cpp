/*
 * Blurs a rectangle in place by sliding a window, given as offsets x0..x1 and y0..y1 from the
 * output pixel and clipped to the surface. Pass keeps one vertical sum per column, slides a
 * horizontal running sum over those columns, and divides by the number of pixels really inside the
 * window. Finished rows wait in a ring until their source pixels have left the column sums.
 * BoxBlurWindowFits states conditions that Pass relies on but does not test.
 */
#include "pixel/blur_pass.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pixel/lookup_tables.h"

namespace {

// The pitch counts bytes, so the offset is added to a byte pointer.
inline uint32_t* Row(const BoxBlurArea& a, int y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(a.bits) + y * a.pitch);
}

// sums += sign x contribution of the pixels of one row over count columns.
template <bool Alpha, typename Sums>
void AddRow(Sums* sums, const uint32_t* pixels, int count, bool subtract) {
    using E = BoxBlurSumElem<Sums>;
    for (int i = 0; i < count; ++i) {
        uint32_t c[4];
        BoxBlurContribution<Alpha>(pixels[i], c);
        // Subtracting must cancel exactly what was added earlier, which holds because the source
        // row is still unmodified when it leaves.
        for (int k = 0; k < 4; ++k)
            sums[i].sum[k] = static_cast<E>(subtract ? sums[i].sum[k] - c[k] : sums[i].sum[k] + c[k]);
    }
}

template <typename Sums>
inline void AddSums(Sums& to, const Sums& from, bool subtract) {
    using E = BoxBlurSumElem<Sums>;
    for (int k = 0; k < 4; ++k)
        to.sum[k] = static_cast<E>(subtract ? to.sum[k] - from.sum[k] : to.sum[k] + from.sum[k]);
}

// n must not be 0. For Alpha the averaged alpha selects the table run that turns the weighted
// colours back to straight ones.
template <bool Alpha, bool Wide, typename Sums>
inline uint32_t Average(const Sums& s, uint32_t n) {
    uint32_t v[4];
    for (int k = 0; k < 4; ++k) v[k] = Wide ? BoxBlurAverage32(s.sum[k], n) : BoxBlurAverage16(s.sum[k], n);
    if (Alpha) {
        const uint8_t* t = UnpremultiplyTable + v[3] * 256;
        v[0] = t[v[0]];
        v[1] = t[v[1]];
        v[2] = t[v[2]];
    }
    return v[0] | (v[1] << 8) | (v[2] << 16) | (v[3] << 24);
}

template <bool Alpha, bool Wide, typename Sums, typename ColumnFn, typename RowFn>
void Pass(const BoxBlurArea& A, ColumnFn columnKernel, RowFn rowKernel) {
    const int W = A.width, H = A.height;
    const int x0 = A.x0, y0 = A.y0, x1 = A.x1, y1 = A.y1;
    const int rw = A.right - A.left;
    const int rows = A.bottom - A.top;
    // Output row y goes back into the surface D rows later; a ring of more rows
    // than the rectangle has would never wrap, so it is cut to that.
    const int64_t D = 1 - static_cast<int64_t>(y0);
    // With y0 = -2, D is 3: row 10 is last read as the leaving row at the end of step 12, so it
    // can be overwritten from step 13 on.
    const int ringRows = static_cast<int>(std::min<int64_t>(D, rows));
    std::vector<uint32_t> ring(static_cast<size_t>(ringRows) * static_cast<size_t>(rw));

    const int cx0 = std::max(A.left + x0, 0);
    const int cx1 = std::min(A.right - 1 + x1, W - 1);
    // One spare record after cx1: the last pixel of a row adds column
    // right + x1 when it exists, after its output has been written.
    std::vector<Sums> columns(static_cast<size_t>(cx1 - cx0 + 2));
    auto col = [&](int c) { return columns.data() + (c - cx0); };  // the record of column c
    const int ncols = cx1 - cx0 + 1;

    int ny = 0;
    // ny counts the surface rows now held in the column sums; rows outside the surface add
    // nothing.
    for (int y = std::max(A.top + y0, 0); y <= std::min(A.top + y1, H - 1); ++y, ++ny)
        AddRow<Alpha>(col(cx0), Row(A, y) + cx0, ncols, false);

    // Head pixels have a window that starts left of column 0, tail pixels have no entering column.
    // For a 10-wide surface blurred whole with offsets -2..2, head is 2, tail 3 and middle 5.
    int head = std::max(0, -(A.left + x0));
    int tail = std::max(0, A.right + x1 - W + 1);
    int middle = rw - head - tail;
    // Head and tail overlap when the window is wide for the surface; edgePixel tests both sides
    // itself, so it can take the whole row.
    if (middle < 0) {
        head = rw;
        middle = 0;
        tail = 0;
    }

    // Writes the average before moving the window, the same order as the row kernel, so both can
    // continue one running sum.
    auto edgePixel = [&](uint32_t* out, Sums& running, int& nx, int x) {
        *out = Average<Alpha, Wide>(running, static_cast<uint32_t>(nx * ny));
        if (x + x0 >= 0) {
            AddSums(running, *col(x + x0), true);
            --nx;
        }
        if (x + x1 + 1 < W) {
            AddSums(running, *col(x + x1 + 1), false);
            ++nx;
        }
    };

    int cur = 0;
    for (int y = A.top; y < A.bottom; ++y) {
        uint32_t* buf = ring.data() + static_cast<size_t>(cur) * rw;
        // This slot still holds output row y - D, so it must be saved before the new row fills it.
        if (y - A.top >= D) std::memcpy(Row(A, static_cast<int>(y - D)) + A.left, buf, static_cast<size_t>(rw) * 4);

        Sums running{};
        int nx = 0;
        for (int c = std::max(A.left + x0, 0); c <= std::min(A.left + x1, W - 1); ++c, ++nx)
            AddSums(running, *col(c), false);

        int x = A.left;
        uint32_t* out = buf;
        for (int i = 0; i < head; ++i, ++x, ++out) edgePixel(out, running, nx, x);
        if (middle > 0) {
            // In the middle one column enters for each that leaves, so nx * ny stays constant and
            // one divisor serves the whole run.
            rowKernel(out, &running, col(x + x1 + 1), col(x + x0), nx * ny, middle);
            x += middle;
            out += middle;
        }
        for (int i = 0; i < tail; ++i, ++x, ++out) edgePixel(out, running, nx, x);

        // No output follows the last row, so the column sums need not move again.
        if (y != A.bottom - 1) {
            const int leaving = y + y0, entering = y + y1 + 1;
            const bool hasLeaving = leaving >= 0, hasEntering = entering < H;
            // One row replaces another here and ny stays. If neither exists, the window covers the
            // full height and the sums stay as they are.
            if (hasLeaving && hasEntering) {
                columnKernel(col(cx0), Row(A, entering) + cx0, Row(A, leaving) + cx0, ncols);
            } else if (hasEntering) {
                AddRow<Alpha>(col(cx0), Row(A, entering) + cx0, ncols, false);
                ++ny;
            } else if (hasLeaving) {
                AddRow<Alpha>(col(cx0), Row(A, leaving) + cx0, ncols, true);
                --ny;
            }
        }
        if (++cur == ringRows) cur = 0;
    }

    // The rows still in the ring, oldest first.
    const int pending = ringRows;
    for (int i = 0; i < pending; ++i) {
        // cur now points at the oldest slot. With 5 rows and a ring of 3, cur ends at 2 and slots
        // 2, 0, 1 hold rows 2, 3, 4.
        const int slot = (cur + i) % ringRows;
        const int y = A.bottom - pending + i;
        std::memcpy(Row(A, y) + A.left, ring.data() + static_cast<size_t>(slot) * rw, static_cast<size_t>(rw) * 4);
    }
}

}  // namespace

bool BoxBlurWindowFits(const BoxBlurArea& a) {
    // A positive y0 would make D zero or negative, leaving no usable ring.
    if (a.y0 > 0) return false;
    // Leftmost and rightmost output pixels, top and bottom rows.
    if (static_cast<int64_t>(a.left) + a.x1 < 0) return false;
    // The rightmost output's window must still begin on the surface; the 64-bit sums keep large
    // offsets from overflowing.
    if (static_cast<int64_t>(a.right) - 1 + a.x0 > a.width - 1) return false;
    if (static_cast<int64_t>(a.top) + a.y1 < 0) return false;
    if (static_cast<int64_t>(a.bottom) - 1 + a.y0 > a.height - 1) return false;
    return true;
}

// Sums must fit 16 bits: 257 pixels of 255 give 65535, the largest total possible.
void BoxBlurPass16(const BoxBlurArea& a, BoxBlurColumnSum16Fn column, BoxBlurRowAverage16Fn row) {
    Pass<false, false, BoxBlurSums16>(a, column, row);
}
// The column kernel must weight colours by alpha exactly as AddRow<true> does, since both update
// the same sums.
void BoxBlurPass16Alpha(const BoxBlurArea& a, BoxBlurColumnSum16Fn column, BoxBlurRowAverage16Fn row) {
    Pass<true, false, BoxBlurSums16>(a, column, row);
}
// For windows whose totals exceed 16 bits; the average is a plain rounded division.
void BoxBlurPass32(const BoxBlurArea& a, BoxBlurColumnSum32Fn column, BoxBlurRowAverage32Fn row) {
    Pass<false, true, BoxBlurSums32>(a, column, row);
}
void BoxBlurPass32Alpha(const BoxBlurArea& a, BoxBlurColumnSum32Fn column, BoxBlurRowAverage32Fn row) {
    Pass<true, true, BoxBlurSums32>(a, column, row);
}
