/*
 * Expands LZSS tokens into dst, copying matches out of the ring and writing them back to it.
 * Passing the same ring and the returned position to the next call continues the history. Flag
 * bits do not carry over, so every call begins with a flag byte.
 */
#include "pixel/decode_rows.h"
#include "pixel/lzss_tokens.h"

uint32_t LzssDecodeRing(uint8_t* dst, uint32_t dstCapacity, const uint8_t* src, uint32_t srcLength, uint8_t* ring,
                        uint32_t ringPos, uint32_t* written) {
    uint32_t in = 0, out = 0;
    uint32_t pos = ringPos & 4095;
    uint32_t flags = 0;
    int flagsLeft = 0;
    bool ok = true;
    while (in < srcLength) {
        if (flagsLeft == 0) {
            flags = src[in++];
            flagsLeft = 8;
            // A final flag byte with no token behind it ends the stream normally.
            if (in >= srcLength) break;
        }
        const bool match = flags & 1;
        flags >>= 1;
        --flagsLeft;
        if (!match) {
            if (!LzssLiteral(dst, dstCapacity, src, in, out, ring, pos)) {
                ok = false;
                break;
            }
            continue;
        }
        uint32_t from = 0, length = 0;
        if (!LzssMatch(src, srcLength, in, from, length) || dstCapacity - out < length) {
            ok = false;
            break;
        }
        // One byte at a time, because a match may overlap its own output: with from one behind
        // pos, a single byte repeats length times.
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t c = ring[from];
            from = (from + 1) & 4095;
            dst[out++] = c;
            ring[pos] = c;
            pos = (pos + 1) & 4095;
        }
    }
    if (written) *written = out;
    return ok ? pos : kLzssRingFailed;
}
