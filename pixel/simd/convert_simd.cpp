// Pixel-format conversions in MMX and with conditional moves: 24-bit rows to
// 32-bit pixels, ordered-dither conversions to 5-6-5 and 5-5-5 words, and a
// colour key to alpha.
#include "pixel/kernel_vectorize.h"

#include <mmintrin.h>

#include "pixel/lookup_tables.h"
#include "pixel/simd/mmx_moves.h"
#include "pixel/simd/simd_geo_blur_fill_decode.h"

using namespace mmx_moves;

void ConvertRow24To32Mmx(uint32_t* dst, const uint8_t* src, int32_t count) {
    if (count <= 0) return;
    const __m64 opaque = _mm_set1_pi32(static_cast<int>(0xFF000000u));
    const __m64 low24 = _mm_set_pi32(0, 0x00FFFFFF);
    int32_t i = 0;
    // Eight pixels a step: 24 source bytes in three 8-byte loads, 32 bytes out.
    for (; count - i >= 8; i += 8) {
        const uint8_t* s = src + 3 * i;
        const __m64 q0 = Load64(s), q1 = Load64(s + 8), q2 = Load64(s + 16);
        // Pixels 0-1 from q0; 2 straddles q0/q1; 3-4 from q1 (5 straddles q1/q2); 6-7 from q2.
        const __m64 p0 = _mm_and_si64(q0, low24);
        const __m64 p1 = _mm_and_si64(_mm_srli_si64(q0, 24), low24);
        const __m64 p2 = _mm_and_si64(_mm_or_si64(_mm_srli_si64(q0, 48), _mm_slli_si64(q1, 16)), low24);
        const __m64 p3 = _mm_and_si64(_mm_srli_si64(q1, 8), low24);
        const __m64 p4 = _mm_and_si64(_mm_srli_si64(q1, 32), low24);
        const __m64 p5 = _mm_and_si64(_mm_or_si64(_mm_srli_si64(q1, 56), _mm_slli_si64(q2, 8)), low24);
        const __m64 p6 = _mm_and_si64(_mm_srli_si64(q2, 16), low24);
        const __m64 p7 = _mm_srli_si64(q2, 40);
        Store64(dst + i, _mm_or_si64(_mm_unpacklo_pi32(p0, p1), opaque));
        Store64(dst + i + 2, _mm_or_si64(_mm_unpacklo_pi32(p2, p3), opaque));
        Store64(dst + i + 4, _mm_or_si64(_mm_unpacklo_pi32(p4, p5), opaque));
        Store64(dst + i + 6, _mm_or_si64(_mm_unpacklo_pi32(p6, p7), opaque));
    }
    _mm_empty();
    for (; i < count; ++i)
        dst[i] = 0xFF000000u | (static_cast<uint32_t>(src[3 * i + 2]) << 16) |
                 (static_cast<uint32_t>(src[3 * i + 1]) << 8) | src[3 * i];
}

namespace {

// Dither conversion. Four-pixel steps: pixel k of a step reads the tables at
// (x & 3) * 512 + k * 512 from the start of dither row y & 3; when the phase
// passes 3 this runs into the next dither row (the table is stored twice, so row
// 3 runs into the repeated row 0). One-pixel steps wrap within row y & 3.
template <bool Is565>
void DitherRow(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y) {
    if (count <= 0) return;
    const uint8_t* row = DitherTable565 + (y & 3) * 2048;
    const int phase = x & 3;
    auto one = [&](int32_t i, const uint8_t* q5) {
        const uint8_t* qg = Is565 ? q5 + 256 : q5;
        const uint32_t p = src[i];
        dst[i] = static_cast<uint16_t>((q5[(p >> 16) & 0xFF] << (Is565 ? 11 : 10)) | (qg[(p >> 8) & 0xFF] << 5) |
                                       q5[p & 0xFF]);
    };
    int32_t i = 0;
    for (; count - i >= 4; i += 4)
        for (int k = 0; k < 4; ++k) one(i + k, row + (phase + k) * 512);
    for (; i < count; ++i) one(i, row + ((phase + i) & 3) * 512);
}

}  // namespace

void ConvertRowTo565DitherMmx(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y) {
    DitherRow<true>(dst, src, count, x, y);
}

void ConvertRowTo555DitherMmx(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y) {
    DitherRow<false>(dst, src, count, x, y);
}

void ColorKeyToAlphaRowCmov(uint32_t* dst, int32_t count, uint32_t key) {
    const uint32_t k = key | 0xFF000000u;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t opaque = dst[i] | 0xFF000000u;
        const uint32_t clear = opaque & 0x00FFFFFFu;
        // A select without a branch (a conditional move, or vector compares when
        // the compiler vectorises the loop).
        dst[i] = opaque == k ? clear : opaque;
    }
}
