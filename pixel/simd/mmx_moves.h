// Small helpers shared by the MMX kernels: unaligned 64- and 32-bit moves between
// memory and __m64 values (through memcpy, so no alignment or aliasing is assumed)
// and the prefetch hint of the extended-MMX members.
#pragma once
#include <mmintrin.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

namespace mmx_moves {

inline __m64 Load64(const void* p) {
    int64_t v;
    std::memcpy(&v, p, 8);
    return _mm_cvtsi64_m64(v);
}

inline void Store64(void* p, __m64 v) {
    const int64_t x = _mm_cvtm64_si64(v);
    std::memcpy(p, &x, 8);
}

inline __m64 Load32(const void* p) {
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si64(v);
}

inline void Store32(void* p, __m64 v) {
    const int x = _mm_cvtsi64_si32(v);
    std::memcpy(p, &x, 4);
}

inline uint32_t Low32(__m64 v) { return static_cast<uint32_t>(_mm_cvtsi64_si32(v)); }

// prefetcht0 of the line at p (an extended-MMX instruction; it never faults).
template <bool Enabled>
inline void Prefetch(const void* p) {
    if constexpr (Enabled) _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
}

// Four 16-bit lanes B, G, R, A of one pixel in the low 32 bits of v.
inline __m64 Widen(__m64 v) { return _mm_unpacklo_pi8(v, _mm_setzero_si64()); }

}  // namespace mmx_moves
