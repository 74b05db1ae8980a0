/*
 * Turns interleaved 16-bit samples into compressed audio in memory, as input for decoder tests.
 * EncodeOgg and EncodeMp3 return bare streams, while ImaWav and CompressedWav wrap coded data in a
 * RIFF file, with the fmt chunk first, then fact, then data. CompressedWav chooses the coder by
 * WaveKind and calls the A-law, mu-law and MP3 encoders here. Frame counts come from dividing the
 * sample count by channels, so channels must not be 0.
 */
#include "sound/sound_test_util.h"

#include <lame/lame.h>

#include <algorithm>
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
    // FmtBody stores blockAlign * rate, which fits only blocks of one frame. Here a block holds
    // many, so the rate is divided by them: 256-byte blocks of 505 samples at 22050 Hz give 11177
    // bytes per second.
    const uint32_t avg = blockAlign * rate / QLibImaSamplesPerBlock(blockAlign, channels);
    // Offset 8 follows the tag (2 bytes), channels (2) and sample rate (4). The copy uses the
    // machine's byte order, so it relies on a little-endian host.
    std::memcpy(fmt.data() + 8, &avg, 4);
    Bytes chunks;
    PutChunk(chunks, "fmt ", fmt);
    // The count is written as given and not compared with frames, so a caller can store a length
    // that differs from the data.
    if (fact >= 0) {
        Bytes f;
        Put32(f, uint32_t(fact));
        PutChunk(chunks, "fact", f);
    }
    PutChunk(chunks, "data", data);
    return Riff(chunks);
}

namespace {

// Index of the first segment whose upper end is not below value, or 8 when value lies above them
// all.
int Segment(int32_t value, const int32_t* ends) {
    for (int i = 0; i < 8; ++i)
        if (value <= ends[i]) return i;
    return 8;
}

}  // namespace

// Example: 1000 >> 2 is 250, plus the bias 33 is 283, in segment 3; 283 >> 4 leaves low bits 1, so
// 0x31 ^ 0xFF gives 0xCE. For -1000 only the mask differs, giving 0x4E.
uint8_t EncodeMuLaw(int16_t sample) {
    static const int32_t ends[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int32_t pcm = sample >> 2;
    uint8_t mask = 0xFF;
    if (pcm < 0) {
        pcm = -pcm;
        mask = 0x7F;
    }
    // The bias makes the value at least 33, so its top bit sits at seg + 5 and the four bits below
    // it are the ones kept. A clipped 8159 becomes 8192, just past the last end, and takes the seg
    // >= 8 return.
    pcm = std::min(pcm, 8159) + (0x84 >> 2);
    const int seg = Segment(pcm, ends);
    if (seg >= 8) return uint8_t(0x7F ^ mask);
    return uint8_t(((seg << 4) | ((pcm >> (seg + 1)) & 0x0F)) ^ mask);
}

uint8_t EncodeALaw(int16_t sample) {
    static const int32_t ends[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int32_t pcm = sample >> 3;
    uint8_t mask = 0xD5;
    if (pcm < 0) {
        mask = 0x55;
        // The extra -1 maps -4096 to 4095, so both signs stay within the last end, 0xFFF.
        pcm = -pcm - 1;
    }
    const int seg = Segment(pcm, ends);
    if (seg >= 8) return uint8_t(0x7F ^ mask);
    // Segments 0 and 1 share the same step, so both shift by 1. Example: 1000 >> 3 is 125, in
    // segment 2; 125 >> 2 leaves 15, so 0x2F ^ 0xD5 gives 0xFA.
    const int32_t a = (seg << 4) | ((seg < 2 ? pcm >> 1 : pcm >> seg) & 0x0F);
    return uint8_t(a ^ mask);
}

const char* KindName(WaveKind kind) {
    switch (kind) {
        case WaveKind::Float32: return "float32";
        case WaveKind::Float64: return "float64";
        case WaveKind::ExtensibleFloat: return "extensible float";
        case WaveKind::ALaw: return "A-law";
        case WaveKind::MuLaw: return "mu-law";
        case WaveKind::MsAdpcm: return "MS ADPCM";
        case WaveKind::Mp3: return "MP3";
    }
    return "?";
}

// Returns an empty result when LAME cannot be set up or any encoding step fails.
Bytes EncodeMp3(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate) {
    Bytes out;
    lame_global_flags* lame = lame_init();
    if (!lame) return out;
    lame_set_in_samplerate(lame, int(rate));
    lame_set_out_samplerate(lame, int(rate));
    lame_set_num_channels(lame, int(channels));
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    // CompressedWav writes 128000 into its MP3 format block, so the two must change together.
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, 1);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return out;
    }
    const int frames = int(samples.size() / channels);
    std::vector<unsigned char> buffer(size_t(1.25 * frames + 7200) + 16384);
    // The interleaved call reads two channels per frame, so mono goes through the separate-channel
    // call with no right channel.
    int n = channels == 1 ? lame_encode_buffer(lame, const_cast<short*>(samples.data()), nullptr, frames, buffer.data(),
                                               int(buffer.size()))
                          : lame_encode_buffer_interleaved(lame, const_cast<short*>(samples.data()), frames,
                                                           buffer.data(), int(buffer.size()));
    if (n >= 0) {
        out.assign(buffer.begin(), buffer.begin() + n);
        // The buffer can be reused because its first contents are already copied to out.
        n = lame_encode_flush(lame, buffer.data(), int(buffer.size()));
        if (n >= 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        // The tag frame written first as a placeholder gets its real contents.
        std::vector<unsigned char> tag(8192);
        // Asked for after the flush, since the tag describes the whole stream; a size of 0 means
        // there is none.
        const size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
        if (tagSize > 0 && tagSize <= out.size()) std::memcpy(out.data(), tag.data(), tagSize);
    }
    // n holds the result of the last call, so a failed encode or flush both drop the partial
    // stream.
    if (n < 0) out.clear();
    lame_close(lame);
    return out;
}

Bytes CompressedWav(WaveKind kind, const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate) {
    const uint32_t frames = uint32_t(samples.size() / channels);
    Bytes fmt, data;
    // Appends the samples scaled to the range from -1 up to just under 1: -32768 becomes -1.0 and
    // 16384 becomes 0.5.
    auto floats = [&](uint32_t bytes) {
        for (int16_t s : samples) {
            const double v = s / 32768.0;
            if (bytes == 4) {
                const float f = float(v);
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&f);
                data.insert(data.end(), p, p + 4);
            } else {
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
                data.insert(data.end(), p, p + 8);
            }
        }
    };
    switch (kind) {
        case WaveKind::Float32:
        case WaveKind::Float64: {
            const uint16_t bits = kind == WaveKind::Float32 ? 32 : 64;
            fmt = FmtBody(3, uint16_t(channels), rate, bits, uint16_t(channels * bits / 8));
            floats(bits / 8);
            break;
        }
        // Tag 0xFFFE says that the real format is named in the extra bytes, 2 + 4 + 16 = 22 of
        // them.
        case WaveKind::ExtensibleFloat: {
            Bytes extra;
            Put16(extra, 32);                           // valid bits
            Put32(extra, channels == 1 ? 0x4u : 0x3u);  // speaker positions
            const uint8_t guid[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
            extra.insert(extra.end(), guid, guid + 16);
            fmt = FmtBody(0xFFFE, uint16_t(channels), rate, 32, uint16_t(channels * 4), extra);
            floats(4);
            break;
        }
        case WaveKind::ALaw:
        case WaveKind::MuLaw:
            // One byte per sample makes a block one frame, so FmtBody's byte rate is already
            // right.
            fmt = FmtBody(kind == WaveKind::ALaw ? 6 : 7, uint16_t(channels), rate, 8, uint16_t(channels));
            for (int16_t s : samples) data.push_back(kind == WaveKind::ALaw ? EncodeALaw(s) : EncodeMuLaw(s));
            break;
        case WaveKind::MsAdpcm: {
            const uint32_t align = 256 * channels;
            const uint32_t spb = QLibMsAdpcmSamplesPerBlock(align, channels);
            fmt = FmtBody(2, uint16_t(channels), rate, 4, uint16_t(align), QLibMsAdpcmFormatExtra(spb));
            const uint32_t avg = align * rate / spb;
            std::memcpy(fmt.data() + 8, &avg, 4);
            data = QLibEncodeMsAdpcm(samples.data(), frames, channels, align);
            break;
        }
        case WaveKind::Mp3: {
            // The MPEG layer 3 format block: id, flags, block size, frames per block, delay.
            Bytes extra;
            Put16(extra, 1);
            Put32(extra, 2);
            // Bytes in a frame of 1152 samples without padding: at 44100 Hz, 18432000 / 44100
            // gives 417.
            Put16(extra, uint16_t(144 * 128000 / rate));
            Put16(extra, 1);
            Put16(extra, 1393);
            fmt = FmtBody(0x55, uint16_t(channels), rate, 0, 1, extra);
            const uint32_t avg = 128000 / 8;
            std::memcpy(fmt.data() + 8, &avg, 4);
            data = EncodeMp3(samples, channels, rate);
            break;
        }
    }
    Bytes chunks;
    PutChunk(chunks, "fmt ", fmt);
    Bytes fact;
    // Counts the source frames, not what the coder's blocks or padding would decode to.
    Put32(fact, frames);
    PutChunk(chunks, "fact", fact);
    PutChunk(chunks, "data", data);
    return Riff(chunks);
}

}  // namespace soundtest
