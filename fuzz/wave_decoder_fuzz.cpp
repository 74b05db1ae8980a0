// Feeds arbitrary bytes to the WAVE reader and decoder (PCM passthrough and the IMA
// ADPCM converter): open, read to the end, seek, loop from the file's cue and from an
// arbitrary sample. Every read must return, within the bytes asked.
#include <cstdint>
#include <vector>

#include "decoder_reads.h"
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
    ReadToEnd(*d, buf, 4001, 4096);
    d->Seek(total / 2);
    d->Seek(0xFFFFFFFFu);
    d->SetLoop(true);
    d->Seek(0);
    CheckedRead(*d, buf, int32_t(buf.size()));
    const uint32_t start = size >= 4 ? uint32_t(data[size - 1]) << 8 | data[size - 2] : 0;
    d->SetLoopFrom(true, start);
    CheckedRead(*d, buf, int32_t(buf.size()));
    d->Close();
    return 0;
}
