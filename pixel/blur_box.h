// Box blur: the column-sum and row-average kernels and the passes that sweep
// a rectangle with them.
#pragma once
#include <cstdint>
#include <type_traits>

#include "pixel/kernel_table.h"

// The sum records BoxBlurSums16 / BoxBlurSums32 (B, G, R, A) come with the table.
template <typename Sums>
using BoxBlurSumElem = std::remove_cv_t<std::remove_reference_t<decltype(Sums{}.sum[0])>>;

// For each of count columns: sums += contribution(entering) - contribution(leaving).
void BoxBlurColumnSum16(BoxBlurSums16* sums, const uint32_t* entering, const uint32_t* leaving, int count);
void BoxBlurColumnSum16Alpha(BoxBlurSums16* sums, const uint32_t* entering, const uint32_t* leaving, int count);
void BoxBlurColumnSum32(BoxBlurSums32* sums, const uint32_t* entering, const uint32_t* leaving, int count);
void BoxBlurColumnSum32Alpha(BoxBlurSums32* sums, const uint32_t* entering, const uint32_t* leaving, int count);

// For each of count pixels: out = average of running over n pixels, then
// running += entering[i] - leaving[i].
void BoxBlurRowAverage16(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering,
                         const BoxBlurSums16* leaving, int n, int count);
void BoxBlurRowAverage16Alpha(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering,
                              const BoxBlurSums16* leaving, int n, int count);
void BoxBlurRowAverage32(uint32_t* out, BoxBlurSums32* running, const BoxBlurSums32* entering,
                         const BoxBlurSums32* leaving, int n, int count);
void BoxBlurRowAverage32Alpha(uint32_t* out, BoxBlurSums32* running, const BoxBlurSums32* entering,
                              const BoxBlurSums32* leaving, int n, int count);

// Contribution of one channel byte to the sums of the alpha passes.
inline uint32_t BoxBlurWeighted(uint32_t c, uint32_t a) { return (c * (a + (a >> 7))) >> 8; }
// What one pixel adds to the sums (B, G, R, A); the alpha passes weight the
// colour bytes by the pixel's alpha.
template <bool Alpha>
inline void BoxBlurContribution(uint32_t p, uint32_t c[4]) {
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
// Averages of a sum over n pixels.
inline uint32_t BoxBlurAverage16(uint32_t s, uint32_t n) { return ((s + (n >> 1)) * (65536u / n)) >> 16; }
inline uint32_t BoxBlurAverage32(uint32_t s, uint32_t n) { return (s + (n >> 1)) / n; }
