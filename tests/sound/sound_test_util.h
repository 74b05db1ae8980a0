// Fixtures of the sound tests: WAVE files built in memory, Ogg Vorbis encoded with
// libvorbisenc, test tones and level measurements.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "sound/pcm_interfaces.h"
#include "storage/stream.h"

namespace soundtest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutTag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}

// A chunk with its header and pad byte.
inline void PutChunk(Bytes& b, const char* tag, const Bytes& body) {
    PutTag(b, tag);
    Put32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}

inline Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign,
                     const Bytes& extra = {}) {
    Bytes f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, blockAlign * rate);
    Put16(f, blockAlign);
    Put16(f, bits);
    if (!extra.empty() || tag != 1) {
        Put16(f, uint16_t(extra.size()));
        f.insert(f.end(), extra.begin(), extra.end());
    }
    return f;
}

// Cue points (id, sample position) with their "labl" names.
struct Cue {
    uint32_t id;
    uint32_t position;
    std::string label;
};

inline Bytes CueChunks(const std::vector<Cue>& cues) {
    Bytes out, cue, list;
    Put32(cue, uint32_t(cues.size()));
    for (const Cue& c : cues) {
        Put32(cue, c.id);
        Put32(cue, c.position);
        PutTag(cue, "data");
        Put32(cue, 0);
        Put32(cue, 0);
        Put32(cue, c.position);
    }
    PutChunk(out, "cue ", cue);
    PutTag(list, "adtl");
    for (const Cue& c : cues) {
        Bytes l;
        Put32(l, c.id);
        l.insert(l.end(), c.label.begin(), c.label.end());
        l.push_back(0);
        PutChunk(list, "labl", l);
    }
    PutChunk(out, "LIST", list);
    return out;
}

// RIFF file around the chunks; riffExtra is added to the stored RIFF size.
inline Bytes Riff(const Bytes& chunks, int32_t riffExtra = 0) {
    Bytes b;
    PutTag(b, "RIFF");
    Put32(b, uint32_t(int64_t(chunks.size()) + 4 + riffExtra));
    PutTag(b, "WAVE");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

inline Bytes PcmWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data,
                    const std::vector<Cue>& cues = {}) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtBody(1, channels, rate, bits, uint16_t(channels * bits / 8)));
    PutChunk(chunks, "data", data);
    if (!cues.empty()) {
        Bytes c = CueChunks(cues);
        chunks.insert(chunks.end(), c.begin(), c.end());
    }
    return Riff(chunks);
}

inline Bytes Samples16(const std::vector<int16_t>& s) {
    Bytes b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

// A sine of the frequency at the amplitude, interleaved over channels.
inline std::vector<int16_t> Sine(uint32_t frames, uint32_t channels, uint32_t rate, double hz, double amplitude) {
    std::vector<int16_t> s(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            s[size_t(i) * channels + c] = int16_t(std::lrint(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    return s;
}

// The values 0, 1, 2, ... (frame index) on every channel: shows where data comes from.
inline std::vector<int16_t> Ramp(uint32_t frames, uint32_t channels, int start = 0) {
    std::vector<int16_t> s(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c) s[size_t(i) * channels + c] = int16_t(start + int(i));
    return s;
}

// Root mean square of one channel of interleaved stereo.
inline double Rms(const int16_t* stereo, size_t frames, int channel) {
    double sum = 0;
    for (size_t i = 0; i < frames; ++i) sum += double(stereo[2 * i + channel]) * stereo[2 * i + channel];
    return frames ? std::sqrt(sum / double(frames)) : 0.0;
}
inline double Rms(const std::vector<int16_t>& stereo, int channel) {
    return Rms(stereo.data(), stereo.size() / 2, channel);
}

// A growable memory stream holding the bytes, at position 0.
inline ref_ptr<IQStream> MemStream(const Bytes& bytes) {
    auto s = MakeRef<QLibMemStream>();
    if (!bytes.empty()) s->Write(bytes.data(), uint32_t(bytes.size()));
    s->Seek(0);
    return ref_ptr<IQStream>(s);
}

// Ogg Vorbis of interleaved 16-bit samples (libvorbisenc, VBR quality q).
Bytes EncodeOgg(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate, float quality = 0.4f);

// IMA ADPCM WAVE of the samples; fact = -1 leaves the fact chunk out.
Bytes ImaWav(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate, uint32_t blockAlign, int64_t fact);

// G.711 encoders (ITU reference rounding): one byte per sample.
uint8_t EncodeALaw(int16_t sample);
uint8_t EncodeMuLaw(int16_t sample);

// The other compressed WAVE formats of the samples, each with a fact chunk (the frame
// count) as their writers put it.
enum class WaveKind { Float32, Float64, ExtensibleFloat, ALaw, MuLaw, MsAdpcm, Mp3 };
const char* KindName(WaveKind kind);
Bytes CompressedWav(WaveKind kind, const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate);
// An MPEG layer 3 stream of the samples (libmp3lame, 128 kbit/s CBR, with the LAME tag
// that lets a decoder drop the encoder's delay and padding).
Bytes EncodeMp3(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate);

}  // namespace soundtest
