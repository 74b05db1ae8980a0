// Feeds arbitrary bytes to every LZSS decoder entry point, and checks that what the
// encoder makes of the same bytes decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "storage/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const auto n = static_cast<uint32_t>(size);
    auto coder = std::make_unique<QLibLZSS>();

    // Measured size, then a decode into exactly that much.
    const uint32_t measured = coder->GetDecodeSize(data, n);
    uint8_t* out = nullptr;
    uint32_t len = 0;
    if (coder->Decode(data, n, &out, &len, true) == QLIB_S_OK) {
        if (len > measured && measured != 0) std::abort();
    }
    delete[] out;

    // A caller-chosen size, as a stored header would give it.
    if (size >= 2) {
        const uint32_t want = (uint32_t(data[0]) << 8 | data[1]) % 8192;
        std::vector<uint8_t> buf(want + 16, 0xCD);
        uint8_t* p = buf.data();
        uint32_t consumed = 0;
        coder->DecodeToBuffer(data + 2, n - 2, &p, want, false, &consumed);
        if (consumed > n - 2) std::abort();
        for (size_t i = want; i < buf.size(); ++i)
            if (buf[i] != 0xCD) std::abort();  // nothing past the output
        ref_ptr<IQBuffer> unpacked = UnpackLZSS(data + 2, n - 2, want);
        if (unpacked && want != 0 && unpacked->GetSize() != want) std::abort();
    }

    // Round trip.
    ref_ptr<IQBuffer> packed = PackLZSS(data, n);
    if (!packed) std::abort();
    if (n > 0) {
        ref_ptr<IQBuffer> back = UnpackLZSS(packed->GetData(), packed->GetSize(), n);
        if (!back || back->GetSize() != n || std::memcmp(back->GetData(), data, n) != 0) std::abort();
    }
    return 0;
}
