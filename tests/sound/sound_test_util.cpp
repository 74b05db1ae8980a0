#include "sound/sound_test_util.h"

#include <cstdlib>

#include "sound/pcm_converter.h"
#include "sound/vorbis_encoder.h"

namespace soundtest {

Bytes EncodeOgg(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate, float quality) {
    return QLibEncodeOggVorbis(samples.data(), uint32_t(samples.size() / channels), channels, rate, quality);
}

Bytes ImaWav(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate, uint32_t blockAlign, int64_t fact) {
    const uint32_t frames = uint32_t(samples.size() / channels);
    const Bytes data = QLibEncodeImaAdpcm(samples.data(), frames, channels, blockAlign);
    Bytes extra;
    Put16(extra, QLibImaSamplesPerBlock(blockAlign, channels));
    Bytes fmt = FmtBody(0x11, uint16_t(channels), rate, 4, uint16_t(blockAlign), extra);
    const uint32_t avg = blockAlign * rate / QLibImaSamplesPerBlock(blockAlign, channels);
    std::memcpy(fmt.data() + 8, &avg, 4);
    Bytes chunks;
    PutChunk(chunks, "fmt ", fmt);
    if (fact >= 0) {
        Bytes f;
        Put32(f, uint32_t(fact));
        PutChunk(chunks, "fact", f);
    }
    PutChunk(chunks, "data", data);
    return Riff(chunks);
}

}  // namespace soundtest
