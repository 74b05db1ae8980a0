// Feeds arbitrary bytes to the WAVE reader and decoder (PCM passthrough and the IMA
// ADPCM converter): open, read to the end, seek, loop from the file's cue and from an
// arbitrary sample. Every read must return, within the bytes asked.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/pcm_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    auto stream = MakeRef<QLibMemStream>(data, uint32_t(size));
    auto d = MakeRef<QLibPcmDecorder>();
    if (d->Open(stream.Get()) < 0) return 0;
    std::vector<uint8_t> buf(65536);
    const uint32_t total = d->GetTotalSamples();
    d->GetLength();
    d->BytesForSeconds(4);
    // To the end, in odd pieces; the data is at most 1 MB, so this ends.
    for (int i = 0; i < 4096; ++i) {
        const int32_t got = d->Read(buf.data(), 4001);
        if (got < 0 || got > 4001) std::abort();
        if (got == 0) break;
    }
    d->Seek(total / 2);
    d->Seek(0xFFFFFFFFu);
    d->SetLoop(true);
    d->Seek(0);
    int32_t got = d->Read(buf.data(), int32_t(buf.size()));
    if (got < 0 || got > int32_t(buf.size())) std::abort();
    const uint32_t start = size >= 4 ? uint32_t(data[size - 1]) << 8 | data[size - 2] : 0;
    d->SetLoopFrom(true, start);
    got = d->Read(buf.data(), int32_t(buf.size()));
    if (got < 0 || got > int32_t(buf.size())) std::abort();
    d->Close();
    return 0;
}
