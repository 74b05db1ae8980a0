#include "pixel/kernel_vectorize.h"
#include "pixel/blur_box.h"

#include "pixel/lookup_tables.h"

namespace {

template <bool Alpha>
inline void Contribution(uint32_t p, uint32_t c[4]) {
    const uint32_t a = p >> 24;
    if (Alpha) {
        c[0] = BoxBlurWeighted(p & 0xFF, a);
        c[1] = BoxBlurWeighted((p >> 8) & 0xFF, a);
        c[2] = BoxBlurWeighted((p >> 16) & 0xFF, a);
    } else {
        c[0] = p & 0xFF;
        c[1] = (p >> 8) & 0xFF;
        c[2] = (p >> 16) & 0xFF;
    }
    c[3] = a;
}

template <bool Alpha, typename Sums>
inline void ColumnSum(Sums* sums, const uint32_t* entering, const uint32_t* leaving, int count) {
    for (int i = 0; i < count; ++i) {
        uint32_t in[4], out[4];
        Contribution<Alpha>(entering[i], in);
        Contribution<Alpha>(leaving[i], out);
        for (int k = 0; k < 4; ++k) sums[i].sum[k] = static_cast<BoxBlurSumElem<Sums>>(sums[i].sum[k] + in[k] - out[k]);
    }
}

template <bool Alpha, bool Wide>
inline uint32_t AveragePixel(const uint32_t s[4], uint32_t n) {
    uint32_t v[4];
    for (int k = 0; k < 4; ++k) v[k] = Wide ? BoxBlurAverage32(s[k], n) : BoxBlurAverage16(s[k], n);
    if (Alpha) {
        const uint8_t* t = UnpremultiplyTable + v[3] * 256;
        v[0] = t[v[0]];
        v[1] = t[v[1]];
        v[2] = t[v[2]];
    }
    return v[0] | (v[1] << 8) | (v[2] << 16) | (v[3] << 24);
}

template <bool Alpha, bool Wide, typename Sums>
inline void RowAverage(uint32_t* out, Sums* running, const Sums* entering, const Sums* leaving, int n, int count) {
    if (count <= 0 || n <= 0) return;
    using E = BoxBlurSumElem<Sums>;
    uint32_t s[4] = {running->sum[0], running->sum[1], running->sum[2], running->sum[3]};
    const uint32_t un = static_cast<uint32_t>(n);
    for (int i = 0; i < count; ++i) {
        out[i] = AveragePixel<Alpha, Wide>(s, un);
        for (int k = 0; k < 4; ++k) s[k] = static_cast<E>(s[k] + entering[i].sum[k] - leaving[i].sum[k]);
    }
    for (int k = 0; k < 4; ++k) running->sum[k] = static_cast<E>(s[k]);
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
