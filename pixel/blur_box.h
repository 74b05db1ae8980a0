// Box blur: the column-sum and row-average kernels and the passes that sweep
// a rectangle with them.
#pragma once
#include <cstdint>

// Four running sums (B, G, R, A) of one column or of the current window.
struct BoxBlurSums16 {
  using Elem = uint16_t;
  uint16_t s[4];
};
struct BoxBlurSums32 {
  using Elem = uint32_t;
  uint32_t s[4];
};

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
// Averages of a sum over n pixels.
inline uint32_t BoxBlurAverage16(uint32_t s, uint32_t n) { return ((s + (n >> 1)) * (65536u / n)) >> 16; }
inline uint32_t BoxBlurAverage32(uint32_t s, uint32_t n) { return (s + (n >> 1)) / n; }
