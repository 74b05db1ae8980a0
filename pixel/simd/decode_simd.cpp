// Decoder kernels: LZSS through the caller's ring (plain x86), the run-length /
// Golomb-Rice residual decoders with bit-scan reads (x86, MMX, extended MMX), the
// plane-gradient rows (MMX) and the block-row reconstructor (MMX, extended MMX).
//
// Each takes the sizes its portable twin of decode_rows.h takes and checks them
// the same way, so it gives the same output and the same failures; on valid
// input they are the fast forms of the same decoding.
#include <mmintrin.h>
#include <xmmintrin.h>

#include <array>
#include <cstring>
#include <utility>

#include "pixel/decode_rows.h"
#include "pixel/lookup_tables.h"
#include "pixel/lzss_tokens.h"
#include "pixel/simd/mmx_moves.h"
#include "pixel/simd/simd_geo_blur_fill_decode.h"

using namespace mmx_moves;

// ---- LZSS --------------------------------------------------------------------

uint32_t LzssDecodeX86(uint8_t* dst, uint32_t dstCapacity, const uint8_t* src, uint32_t srcLength, uint8_t* ring,
                       uint32_t ringPos, uint32_t* written) {
    uint32_t in = 0, out = 0;
    uint32_t pos = ringPos & 4095;
    // The flag byte carries a marker bit 8: when only the marker is left the byte
    // is used up, so one shift gives both the next flag and that test.
    uint32_t flags = 1;
    bool ok = true;
    while (in < srcLength) {
        if (flags == 1) {
            flags = src[in++] | 0x100u;
            if (in >= srcLength) break;
        }
        const uint32_t match = flags & 1;
        flags >>= 1;
        if (!match) {
            if (out >= dstCapacity) {
                ok = false;
                break;
            }
            const uint8_t c = src[in++];
            dst[out++] = c;
            ring[pos] = c;
            pos = (pos + 1) & 4095;
            continue;
        }
        uint32_t from = 0, length = 0;
        if (!LzssMatch(src, srcLength, in, from, length) || dstCapacity - out < length) {
            ok = false;
            break;
        }
        uint8_t* o = dst + out;
        out += length;
        const uint32_t distance = (pos - from) & 4095;
        if (length >= 64 && from + length <= 4096 && pos + length <= 4096 && (distance >= length || from > pos)) {
            // A long match where neither range wraps and no byte is read after it
            // was written in this match: one block move gives the byte-by-byte result.
            std::memmove(ring + pos, ring + from, length);
            std::memcpy(o, ring + pos, length);
            pos = (pos + length) & 4095;
            continue;
        }
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t c = ring[from];
            from = (from + 1) & 4095;
            o[i] = c;
            ring[pos] = c;
            pos = (pos + 1) & 4095;
        }
    }
    if (written) *written = out;
    return ok ? pos : kLzssRingFailed;
}

// ---- residual streams ------------------------------------------------------------

namespace {

// Byte address plus bit position 0-7 into a stream of known length. Fields are
// read from one little-endian 64-bit window at the current byte (zeros past the
// end; the limits below keep those zeros out of every result).
class BitCursor {
public:
    BitCursor(const uint8_t* src, size_t length) : src_(src), length_(length) {}

    size_t BitsLeft() const { return (length_ - byte_) * 8 - bit_; }
    int BitPosition() const { return static_cast<int>(bit_); }
    const uint8_t* Here() const { return src_ + byte_; }

    uint64_t Window() const {
        uint64_t w = 0;
        const size_t left = length_ - byte_;
        if (left >= 8)
            std::memcpy(&w, src_ + byte_, 8);
        else
            std::memcpy(&w, src_ + byte_, left);
        return w >> bit_;
    }

    void Skip(size_t n) {
        const size_t b = bit_ + n;
        byte_ += b >> 3;
        bit_ = b & 7;
    }

    // n bits (0-31); false past the end.
    bool Read(int n, uint32_t* value) {
        if (static_cast<size_t>(n) > BitsLeft()) return false;
        *value = n == 0 ? 0u : static_cast<uint32_t>(Window() & ((uint64_t{1} << n) - 1));
        Skip(static_cast<size_t>(n));
        return true;
    }

    // Gamma prefix: the zero bits before the next 1 bit (at most 30), which is
    // skipped too. One bit scan over the window.
    bool Zeros(int* zeros) {
        const size_t left = BitsLeft();
        const size_t limit = left < 31 ? left : 31;
        if (limit == 0) return false;
        const uint64_t w = Window() & ((uint64_t{1} << limit) - 1);
        if (w == 0) return false;
        const int z = __builtin_ctzll(w);
        Skip(static_cast<size_t>(z) + 1);
        *zeros = z;
        return true;
    }

    // Quotient of a value: the zero bits before the next 1 bit among the 32 - p
    // bits of the 32-bit word at the current byte, or, when those are all zero,
    // the byte four bytes on (reading goes on at the byte after it).
    bool Quotient(uint32_t* q) {
        const size_t left = length_ - byte_;
        const uint64_t w = Window() & ((uint64_t{1} << (32 - bit_)) - 1);
        if (w != 0) {
            const uint32_t z = static_cast<uint32_t>(__builtin_ctzll(w));
            // The 1 bit must lie in the stream (a window past the end reads zeros).
            if (z + 1 > BitsLeft()) return false;
            Skip(z + 1);
            *q = z;
            return true;
        }
        if (left < 5) return false;
        *q = src_[byte_ + 4];
        byte_ += 5;
        bit_ = 0;
        return true;
    }

private:
    const uint8_t* src_;
    size_t length_;
    size_t byte_ = 0;
    size_t bit_ = 0;
};

// Words: every position written (zero runs as 0). Bytes: value positions only,
// zero runs skipped.
template <bool Words, bool Pf, typename Out>
int DecodeResidual(Out* dst, int count, const uint8_t* src, size_t srcLength) {
    if (count <= 0) return 1;
    BitCursor bits(src, srcLength);
    uint32_t first;
    if (!bits.Read(1, &first)) return -1;
    bool valueRun = first != 0;
    uint32_t sum = 0;
    int phase = 3;
    int pos = 0;
    while (pos < count) {
        int z;
        uint32_t m = 0;
        if (!bits.Zeros(&z) || !bits.Read(z, &m)) return -1;
        Prefetch<Pf>(bits.Here() + 32);
        const int64_t n = (int64_t{1} << z) + m;
        if (n > count - pos) return -1;
        const int end = pos + static_cast<int>(n);
        if (!valueRun) {
            if constexpr (Words)
                for (; pos < end; ++pos) dst[pos] = 0;
            else
                pos = end;
        } else {
            for (; pos < end; ++pos) {
                const int k = DistributionTable[sum * 4 + static_cast<uint32_t>(phase)];
                uint32_t q, r = 0;
                if (!bits.Quotient(&q) || !bits.Read(k, &r)) return -1;
                const uint32_t v = (q << k) + r;
                sum += v >> 1;
                if (sum > 1023) sum = 1023;
                const uint8_t value =
                    (v & 1) ? static_cast<uint8_t>((v >> 1) + 1) : static_cast<uint8_t>(255 - (v >> 1));
                if constexpr (Words)
                    dst[pos] = value;
                else
                    dst[4 * static_cast<size_t>(pos)] = value;
                if (--phase < 0) {
                    sum >>= 1;
                    phase = 3;
                }
            }
        }
        valueRun = !valueRun;
    }
    return bits.BitPosition();
}

}  // namespace

int DecodeResidualWordsX86(uint32_t* dst, int count, const uint8_t* src, size_t srcLength) {
    return DecodeResidual<true, false>(dst, count, src, srcLength);
}
int DecodeResidualBytesX86(uint8_t* dst, int count, const uint8_t* src, size_t srcLength) {
    return DecodeResidual<false, false>(dst, count, src, srcLength);
}
// The MMX members give the same results as the x86 ones and share their code;
// they exist so that every feature level has its own table entry.
int DecodeResidualWordsMmx(uint32_t* dst, int count, const uint8_t* src, size_t srcLength) {
    return DecodeResidual<true, false>(dst, count, src, srcLength);
}
int DecodeResidualBytesMmx(uint8_t* dst, int count, const uint8_t* src, size_t srcLength) {
    return DecodeResidual<false, false>(dst, count, src, srcLength);
}
int DecodeResidualWordsMmxExt(uint32_t* dst, int count, const uint8_t* src, size_t srcLength) {
    return DecodeResidual<true, true>(dst, count, src, srcLength);
}
int DecodeResidualBytesMmxExt(uint8_t* dst, int count, const uint8_t* src, size_t srcLength) {
    return DecodeResidual<false, true>(dst, count, src, srcLength);
}

// ---- plane gradients --------------------------------------------------------------

namespace {

template <bool Alpha>
void PlaneGradient(uint32_t* dst, const uint8_t* above, const uint8_t* const* planes, int32_t count) {
    if (count <= 0) return;
    const uint8_t* p0 = planes[0];
    const uint8_t* p1 = planes[1];
    const uint8_t* p2 = planes[2];
    const uint8_t* p3 = Alpha ? planes[3] : nullptr;
    const __m64 opaque = _mm_cvtsi32_si64(static_cast<int>(0xFF000000u));
    __m64 s = _mm_setzero_si64();
    auto one = [&](int32_t i) {
        // The green difference in B, G and R by one multiply, the other planes
        // added byte by byte.
        const uint32_t g = p1[i] * 0x010101u;
        const uint32_t rest =
            p0[i] | (static_cast<uint32_t>(p2[i]) << 16) | (Alpha ? static_cast<uint32_t>(p3[i]) << 24 : 0u);
        s = _mm_add_pi8(s,
                        _mm_add_pi8(_mm_cvtsi32_si64(static_cast<int>(g)), _mm_cvtsi32_si64(static_cast<int>(rest))));
        __m64 px = _mm_add_pi8(Load32(above + 4 * static_cast<size_t>(i)), s);
        if constexpr (!Alpha) px = _mm_or_si64(px, opaque);
        Store32(dst + i, px);
    };
    int32_t i = 0;
    for (; count - i >= 4; i += 4) {
        one(i);
        one(i + 1);
        one(i + 2);
        one(i + 3);
    }
    for (; i < count; ++i) one(i);
    _mm_empty();
}

}  // namespace

void PlaneGradientRowMmx(uint32_t* dst, const uint8_t* above, const uint8_t* const* planes, int32_t count) {
    PlaneGradient<false>(dst, above, planes, count);
}

void PlaneGradientRowAlphaMmx(uint32_t* dst, const uint8_t* above, const uint8_t* const* planes, int32_t count) {
    PlaneGradient<true>(dst, above, planes, count);
}

// ---- block rows -----------------------------------------------------------------

namespace {

// In-place byte additions of the inverse colour transforms, on two residual
// words at once: a byte moves to its target place by a 64-bit shift and a mask
// that keeps only the target byte of both words.
enum Step : uint8_t { kNone, kBpG, kBpR, kGpB, kGpR, kRpB, kRpG, kGp2B, kRp2B };

constexpr std::array<std::array<Step, 3>, 16> kTransformSteps{{
    {kNone, kNone, kNone},  // 0
    {kBpG, kRpG, kNone},    // 1
    {kGpB, kRpG, kNone},    // 2
    {kGpR, kBpG, kNone},    // 3
    {kBpR, kGpB, kRpG},     // 4
    {kBpR, kGpB, kNone},    // 5
    {kBpG, kNone, kNone},   // 6
    {kGpB, kNone, kNone},   // 7
    {kRpG, kNone, kNone},   // 8
    {kRpB, kGpR, kBpG},     // 9
    {kGpR, kBpR, kNone},    // 10
    {kGpB, kRpB, kNone},    // 11
    {kRpB, kGpR, kNone},    // 12
    {kBpG, kRpB, kGpR},     // 13
    {kGpR, kBpG, kRpB},     // 14
    {kGp2B, kRp2B, kNone},  // 15
}};

template <Step S>
inline __m64 ApplyStep(__m64 x) {
    const __m64 mB = _mm_set1_pi32(0x000000FF), mG = _mm_set1_pi32(0x0000FF00), mR = _mm_set1_pi32(0x00FF0000);
    if constexpr (S == kBpG) return _mm_add_pi8(x, _mm_and_si64(_mm_srli_si64(x, 8), mB));
    if constexpr (S == kBpR) return _mm_add_pi8(x, _mm_and_si64(_mm_srli_si64(x, 16), mB));
    if constexpr (S == kGpB) return _mm_add_pi8(x, _mm_and_si64(_mm_slli_si64(x, 8), mG));
    if constexpr (S == kGpR) return _mm_add_pi8(x, _mm_and_si64(_mm_srli_si64(x, 8), mG));
    if constexpr (S == kRpB) return _mm_add_pi8(x, _mm_and_si64(_mm_slli_si64(x, 16), mR));
    if constexpr (S == kRpG) return _mm_add_pi8(x, _mm_and_si64(_mm_slli_si64(x, 8), mR));
    // The doubled terms: one shift by 9 (17) and a mask without the target byte's
    // lowest bit give 2B modulo 256.
    if constexpr (S == kGp2B) return _mm_add_pi8(x, _mm_and_si64(_mm_slli_si64(x, 9), _mm_set1_pi32(0x0000FE00)));
    if constexpr (S == kRp2B) return _mm_add_pi8(x, _mm_and_si64(_mm_slli_si64(x, 17), _mm_set1_pi32(0x00FE0000)));
    return x;
}

template <int T>
inline __m64 Transform(__m64 x) {
    constexpr auto s = kTransformSteps[T];
    x = ApplyStep<s[0]>(x);
    x = ApplyStep<s[1]>(x);
    return ApplyStep<s[2]>(x);
}

// Transform<T> by a number known only at run time (the rows' tail pixels).
using TransformFn = __m64 (*)(__m64);
constexpr TransformFn kTransforms[16] = {&Transform<0>,  &Transform<1>,  &Transform<2>,  &Transform<3>,
                                         &Transform<4>,  &Transform<5>,  &Transform<6>,  &Transform<7>,
                                         &Transform<8>,  &Transform<9>,  &Transform<10>, &Transform<11>,
                                         &Transform<12>, &Transform<13>, &Transform<14>, &Transform<15>};

// Prediction of one pixel (low 32 bits) from left a, up b and upper-left c.
template <bool Avg, bool Ext>
inline __m64 Predict(__m64 a, __m64 b, __m64 c) {
    if constexpr (Avg) {
        if constexpr (Ext) return _mm_avg_pu8(a, b);
        const __m64 fe = _mm_set1_pi8(static_cast<char>(0xFE)), one = _mm_set1_pi8(1);
        return _mm_add_pi8(_mm_add_pi8(_mm_srli_pi16(_mm_and_si64(a, fe), 1), _mm_srli_pi16(_mm_and_si64(b, fe), 1)),
                           _mm_and_si64(_mm_or_si64(a, b), one));
    } else {
        __m64 mx, mn, clamp;
        if constexpr (Ext) {
            mx = _mm_max_pu8(a, b);
            mn = _mm_min_pu8(a, b);
            clamp = _mm_max_pu8(_mm_min_pu8(mx, c), mn);
        } else {
            mx = _mm_add_pi8(_mm_subs_pu8(a, b), b);
            mn = _mm_sub_pi8(b, _mm_subs_pu8(b, a));
            const __m64 minmc = _mm_sub_pi8(mx, _mm_subs_pu8(mx, c));
            clamp = _mm_add_pi8(_mm_subs_pu8(minmc, mn), mn);
        }
        return _mm_sub_pi8(_mm_add_pi8(mx, mn), clamp);
    }
}

// Eight pixels of one block. res points at the block's first residual word
// (forwards) or at its last (backwards: pixel j takes word -j).
template <int F, bool Fwd, bool Ext>
void DecodeBlock8(const uint32_t* above, uint32_t* out, const uint32_t* res, uint32_t* left, uint32_t* upLeft) {
    constexpr int T = F >> 1;
    constexpr bool Avg = (F & 1) != 0;
    __m64 a = _mm_cvtsi32_si64(static_cast<int>(*left));
    __m64 c = _mm_cvtsi32_si64(static_cast<int>(*upLeft));
    for (int j = 0; j < 8; j += 2) {
        // One 64-bit load brings the residuals of pixels j and j + 1.
        const __m64 pair = Transform<T>(Fwd ? Load64(res + j) : Load64(res - j - 1));
        const __m64 r0 = Fwd ? pair : _mm_srli_si64(pair, 32);
        const __m64 r1 = Fwd ? _mm_srli_si64(pair, 32) : pair;
        const __m64 b0 = Load32(above + j), b1 = Load32(above + j + 1);
        a = _mm_add_pi8(Predict<Avg, Ext>(a, b0, c), r0);
        Store32(out + j, a);
        c = b0;
        a = _mm_add_pi8(Predict<Avg, Ext>(a, b1, c), r1);
        Store32(out + j + 1, a);
        c = b1;
    }
    *left = Low32(a);
    *upLeft = Low32(c);
}

using BlockFn = void (*)(const uint32_t*, uint32_t*, const uint32_t*, uint32_t*, uint32_t*);

template <bool Fwd, bool Ext, size_t... F>
constexpr std::array<BlockFn, sizeof...(F)> MakeBlockTable(std::index_sequence<F...>) {
    return {&DecodeBlock8<static_cast<int>(F), Fwd, Ext>...};
}

// One specialised loop per filter byte and direction.
template <bool Ext>
struct BlockTables {
    static constexpr auto forward = MakeBlockTable<true, Ext>(std::make_index_sequence<32>{});
    static constexpr auto backward = MakeBlockTable<false, Ext>(std::make_index_sequence<32>{});
};

// The checks and the residual addressing of the portable reconstructor; whole
// blocks go through the specialised loops, a last block cut by the width pixel
// by pixel as the portable kernel does it.
template <bool Ext>
bool DecodeBlockRow(const uint32_t* prevRow, uint32_t* row, int width, int endBlock, const uint8_t* modes,
                    int resStride, const uint32_t* residuals, size_t residualCount, uint32_t start, int oddShift,
                    uint32_t flags, uint32_t* last) {
    uint32_t left = start, upLeft = start;
    if (last) *last = start;
    if (width < 0) return false;
    if (endBlock <= 0) return true;
    if (static_cast<int64_t>(endBlock - 1) * 8 >= width) return false;
    const bool fwd = (flags & 1) != 0;
    const int64_t count = static_cast<int64_t>(residualCount);
    bool ok = true;
    for (int b = 0; b < endBlock; ++b) {
        const int x0 = 8 * b;
        const int n = width - x0 < 8 ? width - x0 : 8;
        const uint32_t mode = modes[b];
        if (mode > 31) break;
        const int64_t base = static_cast<int64_t>(b) * resStride + ((b & 1) ? static_cast<int64_t>(n) * oddShift : 0);
        const int64_t lo = base, hi = base + n - 1;
        if (lo < 0 || hi >= count) {
            ok = false;
            break;
        }
        if (n == 8) {
            const auto& table = fwd ? BlockTables<Ext>::forward : BlockTables<Ext>::backward;
            table[mode](prevRow + x0, row + x0, residuals + (fwd ? lo : hi), &left, &upLeft);
        } else {
            // A block cut by the row's end: the portable kernel's pixel loop.
            for (int i = 0; i < n; ++i) {
                const uint32_t above = prevRow[x0 + i];
                const uint32_t r = residuals[fwd ? lo + i : hi - i];
                const uint32_t t = mode >> 1;
                const __m64 tr = _mm_cvtsi32_si64(static_cast<int>(r));
                const __m64 rr = kTransforms[t < 15 ? t : 15](tr);
                const __m64 a = _mm_cvtsi32_si64(static_cast<int>(left));
                const __m64 bb = _mm_cvtsi32_si64(static_cast<int>(above));
                const __m64 cc = _mm_cvtsi32_si64(static_cast<int>(upLeft));
                const __m64 p = (mode & 1) ? Predict<true, Ext>(a, bb, cc) : Predict<false, Ext>(a, bb, cc);
                left = Low32(_mm_add_pi8(p, rr));
                row[x0 + i] = left;
                upLeft = above;
            }
        }
        if (last) *last = left;
    }
    _mm_empty();
    return ok;
}

}  // namespace

bool DecodeBlockRowMmx(const uint32_t* prevRow, uint32_t* row, int width, int endBlock, const uint8_t* modes,
                       int resStride, const uint32_t* residuals, size_t residualCount, uint32_t start, int oddShift,
                       uint32_t flags, uint32_t* last) {
    return DecodeBlockRow<false>(prevRow, row, width, endBlock, modes, resStride, residuals, residualCount, start,
                                 oddShift, flags, last);
}

bool DecodeBlockRowMmxExt(const uint32_t* prevRow, uint32_t* row, int width, int endBlock, const uint8_t* modes,
                          int resStride, const uint32_t* residuals, size_t residualCount, uint32_t start, int oddShift,
                          uint32_t flags, uint32_t* last) {
    return DecodeBlockRow<true>(prevRow, row, width, endBlock, modes, resStride, residuals, residualCount, start,
                                oddShift, flags, last);
}
