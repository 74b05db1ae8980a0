// Unseals arbitrary bytes: the stream must either refuse them and stay empty, or hold
// a body whose checksum matched.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "storage/seal_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ref_ptr<QLibMemStream> source = MakeRef<QLibMemStream>(data, static_cast<uint32_t>(size));
    ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>(nullptr);
    const bool ok = sealed->Unseal(source.Get());
    if (!ok && sealed->GetSize() != 0) std::abort();
    if (ok) {
        std::vector<uint8_t> body(sealed->GetSize());
        sealed->Read(body.data(), static_cast<uint32_t>(body.size()));
        const uint32_t stored =
            size >= 8 ? uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24
                      : 0;
        if (SealChecksum(body.data(), static_cast<uint32_t>(body.size())) != stored) std::abort();
        if (source->Tell() != 12 + body.size()) std::abort();  // nothing read past the body
    }
    return 0;
}
