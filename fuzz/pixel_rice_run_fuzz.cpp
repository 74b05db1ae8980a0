// RiceRunDecodeWords and RiceRunDecodePlane on arbitrary bytes: the first byte
// chooses the value count, the rest is the stream, copied into a buffer of its
// own size so that any read past it is caught by the address sanitizer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pixel/decode_rows.h"
#include "pixel/kernel_install.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (InitPixelKernels(), true);
    (void)started;
    if (size < 1 || size > (1u << 16)) return 0;
    const int count = static_cast<int>(data[0]) * 4;
    std::vector<uint8_t> stream(data + 1, data + size);
    std::vector<uint32_t> words(static_cast<size_t>(count));
    const int a = RiceRunDecodeWords(words.data(), count, stream.data(), stream.size());
    std::vector<uint8_t> plane(count > 0 ? static_cast<size_t>(4 * (count - 1) + 1) : 0);
    const int b = RiceRunDecodePlane(plane.data(), count, stream.data(), stream.size());
    if (a != b || a < -1 || a > 7) std::abort();
    if (a >= 0)
        for (int i = 0; i < count; ++i)
            if (words[static_cast<size_t>(i)] != plane[4 * static_cast<size_t>(i)]) std::abort();
    return 0;
}
