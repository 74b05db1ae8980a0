// Feeds arbitrary data to the converters of the compressed WAVE formats (MS ADPCM, IEEE
// float, A-law, mu-law, MPEG layer 3 and the extensible float) through the decoder:
// the first bytes choose the format and its layout, the rest is the data chunk. Open,
// read to the end, seek, loop. Every read must return, within the bytes asked.
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoder_reads.h"
#include "sound/pcm_converter.h"
#include "sound/pcm_decoder.h"

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Chunk(std::vector<uint8_t>& b, const char* id, const uint8_t* data, size_t size) {
    b.insert(b.end(), id, id + 4);
    Put32(b, uint32_t(size));
    b.insert(b.end(), data, data + size);
    if (size & 1) b.push_back(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    static const uint16_t tags[] = {2, 3, 6, 7, 0x55, 0xFFFE};
    const uint16_t tag = tags[data[0] % 6];
    const uint16_t channels = uint16_t(1 + data[1] % 2);
    const uint32_t rate = data[2] & 1 ? 22050 : 44100;
    const bool wide = data[3] & 1;  // 64-bit float
    const bool withFact = data[3] & 2;
    data += 4;
    size -= 4;

    std::vector<uint8_t> fmt;
    Put16(fmt, tag);
    Put16(fmt, channels);
    Put32(fmt, rate);
    uint16_t align = 0, bits = 0;
    std::vector<uint8_t> extra;
    switch (tag) {
        case 2:
            align = uint16_t(256 * channels);
            bits = 4;
            extra = QLibMsAdpcmFormatExtra(QLibMsAdpcmSamplesPerBlock(align, channels));
            break;
        case 3:
            bits = wide ? 64 : 32;
            align = uint16_t(channels * bits / 8);
            break;
        case 6:
        case 7:
            bits = 8;
            align = channels;
            break;
        case 0x55:
            align = 1;
            Put16(extra, 1);
            Put32(extra, 2);
            Put16(extra, 417);
            Put16(extra, 1);
            Put16(extra, 1393);
            break;
        default:  // extensible float
            bits = 32;
            align = uint16_t(channels * 4);
            Put16(extra, 32);
            Put32(extra, 3);
            extra.insert(extra.end(), {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
            break;
    }
    Put32(fmt, tag == 0x55 ? 16000 : align * rate);
    Put16(fmt, align);
    Put16(fmt, bits);
    Put16(fmt, uint16_t(extra.size()));
    fmt.insert(fmt.end(), extra.begin(), extra.end());

    std::vector<uint8_t> chunks;
    Chunk(chunks, "fmt ", fmt.data(), fmt.size());
    if (withFact) {
        const uint32_t frames = size >= 4 ? uint32_t(data[0] | (data[1] << 8)) : 0;
        uint8_t fact[4];
        std::memcpy(fact, &frames, 4);
        Chunk(chunks, "fact", fact, 4);
    }
    Chunk(chunks, "data", data, size);
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    Put32(file, uint32_t(chunks.size() + 4));
    file.insert(file.end(), {'W', 'A', 'V', 'E'});
    file.insert(file.end(), chunks.begin(), chunks.end());

    auto stream = MakeRef<QLibMemStream>(file.data(), uint32_t(file.size()));
    auto d = MakeRef<QLibPcmDecorder>();
    if (d->Open(stream.Get()) < 0) return 0;
    std::vector<uint8_t> buf(65536);
    d->GetLength();
    d->BytesForSeconds(4);
    // To the end, in odd pieces; the data is at most 1 MB, so this ends.
    ReadToEnd(*d, buf, 4001, 8192);
    const uint32_t start = size >= 2 ? uint32_t(data[size - 1]) << 8 | data[size - 2] : 0;
    d->Seek(start);
    CheckedRead(*d, buf, int32_t(buf.size()));
    d->SetLoopFrom(true, start);
    CheckedRead(*d, buf, int32_t(buf.size()));
    d->Close();
    return 0;
}
