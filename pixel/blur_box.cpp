#include "pixel/blur_box.h"
#include "pixel/kernel_vectorize.h"

#include "pixel/lookup_tables.h"

namespace {

static_assert(sizeof(BoxBlurSums16) == 8 && sizeof(BoxBlurSums32) == 16, "sum records are four packed sums");

template <bool Alpha, typename Sums>
inline void ColumnSum(Sums* sums, const uint32_t* entering, const uint32_t* leaving, int count) {
    using E = BoxBlurSumElem<Sums>;
    if (count <= 0) return;
    if (!Alpha) {
        // The record's sums are in the pixel's byte order (B, G, R, A), so the
        // whole row is one flat loop over bytes.
        E* flat = &sums[0].sum[0];
        const uint8_t* in = reinterpret_cast<const uint8_t*>(entering);
        const uint8_t* out = reinterpret_cast<const uint8_t*>(leaving);
        const int n = 4 * count;
        for (int j = 0; j < n; ++j) flat[j] = static_cast<E>(flat[j] + in[j] - out[j]);
        return;
    }
    // Alpha-weighted contributions of a piece of the row into a flat buffer
    // first, then the same flat loop.
    constexpr int kPiece = 64;
    uint16_t in[4 * kPiece], out[4 * kPiece];
    E* flat = &sums[0].sum[0];
    for (int base = 0; base < count; base += kPiece) {
        const int m = count - base < kPiece ? count - base : kPiece;
        for (int i = 0; i < m; ++i) {
            const uint32_t p = entering[base + i], q = leaving[base + i];
            const uint32_t pa = p >> 24, qa = q >> 24;
            const uint32_t pw = pa + (pa >> 7), qw = qa + (qa >> 7);
            in[4 * i + 0] = static_cast<uint16_t>(((p & 0xFF) * pw) >> 8);
            in[4 * i + 1] = static_cast<uint16_t>((((p >> 8) & 0xFF) * pw) >> 8);
            in[4 * i + 2] = static_cast<uint16_t>((((p >> 16) & 0xFF) * pw) >> 8);
            in[4 * i + 3] = static_cast<uint16_t>(pa);
            out[4 * i + 0] = static_cast<uint16_t>(((q & 0xFF) * qw) >> 8);
            out[4 * i + 1] = static_cast<uint16_t>((((q >> 8) & 0xFF) * qw) >> 8);
            out[4 * i + 2] = static_cast<uint16_t>((((q >> 16) & 0xFF) * qw) >> 8);
            out[4 * i + 3] = static_cast<uint16_t>(qa);
        }
        E* f = flat + 4 * base;
        for (int j = 0; j < 4 * m; ++j) f[j] = static_cast<E>(f[j] + in[j] - out[j]);
    }
}

// The average of a sum over a fixed n, with the division done once per row:
// the 16-bit rule multiplies by floor(65536 / n) anyway; the 32-bit rule's
// floor((S + n / 2) / n) is computed exactly as the high half of a 64 x 64-bit
// product with m = ceil(2^64 / n) (the error m n - 2^64 < n times any 32-bit
// dividend stays below 2^64, so the floor is exact).
template <bool Wide>
class RowDivider {
public:
    explicit RowDivider(uint32_t n) : n_(n), half_(n >> 1) {
        if (Wide)
            m_ = n <= 1 ? 0 : ~uint64_t{0} / n + 1;
        else
            m_ = 65536u / n;
    }
    uint32_t operator()(uint32_t s) const {
        const uint32_t x = s + half_;
        if (!Wide) return static_cast<uint32_t>((x * m_) >> 16) & 0xFFFFu;
        if (n_ <= 1) return x;
        return static_cast<uint32_t>((static_cast<unsigned __int128>(x) * m_) >> 64);
    }

private:
    uint32_t n_, half_;
    uint64_t m_;
};

template <bool Alpha, bool Wide>
inline uint32_t AveragePixel(uint32_t s0, uint32_t s1, uint32_t s2, uint32_t s3, const RowDivider<Wide>& div) {
    uint32_t b = div(s0), g = div(s1), r = div(s2);
    const uint32_t a = div(s3);
    if (Alpha) {
        const uint8_t* t = UnpremultiplyTable + (a & 0xFF) * 256;
        b = t[b & 0xFF];
        g = t[g & 0xFF];
        r = t[r & 0xFF];
    }
    return b | (g << 8) | (r << 16) | (a << 24);
}

// The running sums stay in registers (four scalars): the loop carries them from
// pixel to pixel.
template <bool Alpha, bool Wide, typename Sums>
inline void RowAverage(uint32_t* out, Sums* running, const Sums* entering, const Sums* leaving, int n, int count) {
    if (count <= 0 || n <= 0) return;
    constexpr uint32_t mask = Wide ? 0xFFFFFFFFu : 0xFFFFu;
    uint32_t s0 = running->sum[0], s1 = running->sum[1], s2 = running->sum[2], s3 = running->sum[3];
    const RowDivider<Wide> div(static_cast<uint32_t>(n));
    for (int i = 0; i < count; ++i) {
        out[i] = AveragePixel<Alpha, Wide>(s0, s1, s2, s3, div);
        s0 = (s0 + entering[i].sum[0] - leaving[i].sum[0]) & mask;
        s1 = (s1 + entering[i].sum[1] - leaving[i].sum[1]) & mask;
        s2 = (s2 + entering[i].sum[2] - leaving[i].sum[2]) & mask;
        s3 = (s3 + entering[i].sum[3] - leaving[i].sum[3]) & mask;
    }
    using E = BoxBlurSumElem<Sums>;
    running->sum[0] = static_cast<E>(s0);
    running->sum[1] = static_cast<E>(s1);
    running->sum[2] = static_cast<E>(s2);
    running->sum[3] = static_cast<E>(s3);
}

}  // namespace

void BoxBlurColumnSum16(BoxBlurSums16* sums, const uint32_t* entering, const uint32_t* leaving, int count) {
    ColumnSum<false>(sums, entering, leaving, count);
}
void BoxBlurColumnSum16Alpha(BoxBlurSums16* sums, const uint32_t* entering, const uint32_t* leaving, int count) {
    ColumnSum<true>(sums, entering, leaving, count);
}
void BoxBlurColumnSum32(BoxBlurSums32* sums, const uint32_t* entering, const uint32_t* leaving, int count) {
    ColumnSum<false>(sums, entering, leaving, count);
}
void BoxBlurColumnSum32Alpha(BoxBlurSums32* sums, const uint32_t* entering, const uint32_t* leaving, int count) {
    ColumnSum<true>(sums, entering, leaving, count);
}

void BoxBlurRowAverage16(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering,
                         const BoxBlurSums16* leaving, int n, int count) {
    RowAverage<false, false>(out, running, entering, leaving, n, count);
}
void BoxBlurRowAverage16Alpha(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering,
                              const BoxBlurSums16* leaving, int n, int count) {
    RowAverage<true, false>(out, running, entering, leaving, n, count);
}
void BoxBlurRowAverage32(uint32_t* out, BoxBlurSums32* running, const BoxBlurSums32* entering,
                         const BoxBlurSums32* leaving, int n, int count) {
    RowAverage<false, true>(out, running, entering, leaving, n, count);
}
void BoxBlurRowAverage32Alpha(uint32_t* out, BoxBlurSums32* running, const BoxBlurSums32* entering,
                              const BoxBlurSums32* leaving, int n, int count) {
    RowAverage<true, true>(out, running, entering, leaving, n, count);
}
