// The token reads of the LZSS decoders: a literal into the output and the ring, and a
// match's ring position and length (both decoders read matches through LzssMatch; the
// processor-specific one keeps its literal copy written out in its loop, which measured
// a few per cent faster there).
#pragma once
#include <cstdint>

// Copies the literal src[in] to dst[out] and to the ring at pos, moving all three on;
// false when the output is full.
inline bool LzssLiteral(uint8_t* dst, uint32_t dstCapacity, const uint8_t* src, uint32_t& in, uint32_t& out,
                        uint8_t* ring, uint32_t& pos) {
    if (out >= dstCapacity) return false;
    const uint8_t c = src[in++];
    dst[out++] = c;
    ring[pos] = c;
    pos = (pos + 1) & 4095;
    return true;
}

// Reads the match at src[in] (two bytes, a third for the long lengths) into from (a
// ring position) and length; false when the source ends inside it.
inline bool LzssMatch(const uint8_t* src, uint32_t srcLength, uint32_t& in, uint32_t& from, uint32_t& length) {
    if (srcLength - in < 2) return false;
    const uint32_t b0 = src[in], b1 = src[in + 1];
    in += 2;
    from = b0 | ((b1 & 15) << 8);
    length = (b1 >> 4) + 3;
    if ((b1 >> 4) == 15) {
        if (in >= srcLength) return false;
        length = src[in++] + 18u;
    }
    return true;
}
