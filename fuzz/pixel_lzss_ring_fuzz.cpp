// LzssDecodeRing on arbitrary bytes: the first two bytes choose the output
// capacity and the ring position, the rest is the stream. The output buffer is
// exactly the capacity, so any write past it is caught by the address sanitizer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pixel/decode_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    const uint32_t capacity = (static_cast<uint32_t>(data[0]) << 6) % 16384;
    const uint32_t ringPos = static_cast<uint32_t>(data[1]) * 16;
    std::vector<uint8_t> stream(data + 2, data + size);  // exactly the stream, nothing after it
    std::vector<uint8_t> out(capacity);
    std::vector<uint8_t> ring(4096);
    for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<uint8_t>(i * 7);
    uint32_t written = 0;
    const uint32_t pos = LzssDecodeRing(out.data(), capacity, stream.data(), static_cast<uint32_t>(stream.size()),
                                        ring.data(), ringPos, &written);
    if (written > capacity) std::abort();
    if (pos != kLzssRingFailed && pos > 4095) std::abort();
    // The same call again gives the same result (no state outside the ring).
    std::vector<uint8_t> again(capacity);
    std::vector<uint8_t> ring2(4096);
    for (size_t i = 0; i < ring2.size(); ++i) ring2[i] = static_cast<uint8_t>(i * 7);
    uint32_t written2 = 0;
    const uint32_t pos2 = LzssDecodeRing(again.data(), capacity, stream.data(), static_cast<uint32_t>(stream.size()),
                                         ring2.data(), ringPos, &written2);
    if (pos2 != pos || written2 != written || (written && std::memcmp(again.data(), out.data(), written) != 0))
        std::abort();
    return 0;
}
