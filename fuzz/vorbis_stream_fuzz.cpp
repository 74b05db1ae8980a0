// Feeds arbitrary bytes to the Ogg Vorbis decoder through its stream callbacks: open,
// read to the end, seek past the end, loop from arbitrary starts. Reads must return.
#include <cstdint>
#include <vector>

#include "decoder_reads.h"
#include "sound/pcm_decoder_ogg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    auto stream = MakeRef<QLibMemStream>(data, uint32_t(size));
    auto d = MakeRef<QLibPcmDecorderOgg>();
    if (d->Open(stream.Get()) < 0) return 0;
    std::vector<uint8_t> buf(32768);
    const uint32_t length = d->GetLength();
    d->BytesForSeconds(4);
    ReadToEnd(*d, buf, 4096, 2048);
    const uint32_t start = size >= 4 ? uint32_t(data[size - 1]) << 8 | data[size - 2] : 0;
    for (uint32_t loopStart : {0u, start, length, length + 1}) {
        d->SetLoopFrom(true, loopStart);
        d->Seek(length + 12345);
        CheckedRead(*d, buf, int32_t(buf.size()));
    }
    d->Close();
    return 0;
}
