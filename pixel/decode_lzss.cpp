#include "pixel/decode_rows.h"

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
            if (in >= srcLength) break;
        }
        const bool match = flags & 1;
        flags >>= 1;
        --flagsLeft;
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
        if (srcLength - in < 2) {
            ok = false;
            break;
        }
        const uint32_t b0 = src[in], b1 = src[in + 1];
        in += 2;
        uint32_t from = b0 | ((b1 & 15) << 8);
        uint32_t length = (b1 >> 4) + 3;
        if ((b1 >> 4) == 15) {
            if (in >= srcLength) {
                ok = false;
                break;
            }
            length = src[in++] + 18u;
        }
        if (dstCapacity - out < length) {
            ok = false;
            break;
        }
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
