/*
 * Turns compressed or floating-point wave data into 16-bit PCM, and encodes PCM into two ADPCM
 * formats. A caller passes the raw format header to QLibOpenPcmConverter, which looks up an opener
 * for its tag in a mutex-guarded table; the opener checks the header, fills in the output format
 * and returns a converter. The converters here consume whole blocks or frames and report how much
 * source they used, leaving the rest to the caller. Each ADPCM block restarts the decoder from its
 * own header. The encoders step the same channel state as the decoders, so both sides predict
 * alike.
 */
#include "sound/pcm_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

// In pcm_converter_mp3.cpp.
std::unique_ptr<QLibPcmConverter> QLibOpenMp3Converter(const uint8_t* fmt, uint32_t fmtSize, QLibWaveFormat* out);

namespace {

constexpr int16_t kImaSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// A byte count of a conversion, at most what 32 bits hold.
uint32_t Saturate(uint64_t bytes) { return uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFFu)); }

// Change of the step index per code. The sign bit (8) does not matter, so the second half repeats
// the first: small codes move the index down by one, large ones up by as much as eight.
constexpr int8_t kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
    int32_t predictor = 0;
    int32_t index = 0;
    // The fractions of the step chosen by the code's bits add up, on top of a constant eighth.
    // With predictor 0, index 0 (step 7) and nibble 7 the difference is 0 + 1 + 3 + 7 = 11, so the
    // predictor becomes 11 and the index 8.
    int16_t Decode(uint8_t nibble) {
        const int32_t step = kImaSteps[index];
        int32_t diff = step >> 3;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 4) diff += step;
        predictor += (nibble & 8) ? -diff : diff;
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + kImaIndex[nibble], 0, 88);
        return int16_t(predictor);
    }
    // Picks bits greedily from the full step down to its quarter. For sample 10 with predictor 0
    // and step 7, 10 >= 7 sets 4 and leaves 3, then 3 >= 3 sets 2 and leaves 0, so the nibble is
    // 6; decoding it gives 3 + 7 = 10 exactly.
    uint8_t Encode(int32_t sample) {
        const int32_t step = kImaSteps[index];
        int32_t diff = sample - predictor;
        uint8_t nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        if (diff >= step) nibble |= 4, diff -= step;
        if (diff >= step >> 1) nibble |= 2, diff -= step >> 1;
        if (diff >= step >> 2) nibble |= 1;
        Decode(nibble);  // keeps the encoder's state equal to the decoder's
        return nibble;
    }
};

// Converters of ADPCM blocks: each block starts with a header per channel, then the coded
// samples; a short last block yields the samples it holds.
class AdpcmBlockConverter : public QLibPcmConverter {
public:
    AdpcmBlockConverter(uint32_t channels, uint32_t blockAlign, uint32_t samplesPerBlock, uint32_t headerBytes)
        : m_channels(channels), m_blockAlign(blockAlign), m_spb(samplesPerBlock), m_headerBytes(headerBytes) {}

    // Stops at the first block that is cut inside its headers, would not fit into dstCap, or
    // cannot be decoded. That block is not counted in used, so the caller can tell it was not
    // consumed.
    uint32_t Convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstCap, uint32_t* used) override {
        const uint32_t frameBytes = 2 * m_channels;
        uint32_t written = 0;
        *used = 0;
        while (srcBytes >= m_headerBytes * m_channels) {
            // A block shorter than blockAlign is still taken, with only the samples its bytes
            // hold. Hand over a partial block only at the end of the data: otherwise its remainder
            // would be read as a new header.
            const uint32_t blockBytes = std::min(srcBytes, m_blockAlign);
            const uint32_t samples = std::min(SamplesIn(blockBytes), m_spb);
            if (written + samples * frameBytes > dstCap) break;
            if (!DecodeBlock(src, samples, reinterpret_cast<int16_t*>(dst + written))) break;
            written += samples * frameBytes;
            src += blockBytes;
            srcBytes -= blockBytes;
            *used += blockBytes;
        }
        return written;
    }
    // Counts the whole blocks that fit into dstBytes, but at least one, so a small buffer never
    // yields a size of zero. Mono with 256-byte blocks of 505 samples decodes to 1010 bytes a
    // block, so 4096 bytes take 4 blocks, or 1024 source bytes.
    uint32_t SourceSize(uint32_t dstBytes) override {
        return Saturate(std::max<uint64_t>(1, dstBytes / (uint64_t(m_spb) * 2 * m_channels)) * m_blockAlign);
    }
    uint32_t DestSize(uint32_t srcBytes) override {
        const uint64_t blocks = (uint64_t(srcBytes) + m_blockAlign - 1) / m_blockAlign;
        return Saturate(blocks * m_spb * 2 * m_channels);
    }
    uint32_t SamplesPerBlock() override { return m_spb; }

protected:
    // Samples a block of blockBytes (possibly a short last one) holds.
    virtual uint32_t SamplesIn(uint32_t blockBytes) const = 0;
    // Decodes samples frames of the block into out; false when the block is bad.
    virtual bool DecodeBlock(const uint8_t* block, uint32_t samples, int16_t* out) = 0;

    uint32_t m_channels, m_blockAlign, m_spb, m_headerBytes;
};

class ImaAdpcmConverter final : public AdpcmBlockConverter {
public:
    ImaAdpcmConverter(uint32_t channels, uint32_t blockAlign, uint32_t samplesPerBlock)
        : AdpcmBlockConverter(channels, blockAlign, samplesPerBlock, 4) {}

private:
    // The header sample, then 8 per 4-byte group of every channel.
    uint32_t SamplesIn(uint32_t blockBytes) const override {
        // Bytes that do not complete a group in every channel are ignored: a stereo block of 36
        // bytes has 28 after the headers, which is 3 groups of 8 bytes, hence 1 + 24 = 25 samples.
        return 1 + (blockBytes - 4 * m_channels) / (4 * m_channels) * 8;
    }
    bool DecodeBlock(const uint8_t* block, uint32_t samples, int16_t* out) override {
        ImaChannel ch[8];
        for (uint32_t c = 0; c < m_channels; ++c) {
            const uint8_t* h = block + 4 * c;
            ch[c].predictor = int16_t(uint16_t(h[0] | (h[1] << 8)));
            // Damaged data may hold an index beyond the step table, so it is capped at the last
            // entry.
            ch[c].index = std::min<int32_t>(h[2], 88);
            out[c] = int16_t(ch[c].predictor);
        }
        const uint8_t* p = block + 4 * m_channels;
        for (uint32_t s = 1; s < samples; s += 8) {
            for (uint32_t c = 0; c < m_channels; ++c) {
                for (uint32_t k = 0; k < 8; ++k) {
                    const uint8_t byte = p[k / 2];
                    const uint8_t nibble = (k & 1) ? byte >> 4 : byte & 0x0F;
                    const int16_t v = ch[c].Decode(nibble);
                    // The last group is decoded in full even if fewer samples are wanted; without
                    // this check the surplus would be written past the block's share of out.
                    if (s + k < samples) out[size_t(s + k) * m_channels + c] = v;
                }
                p += 4;
            }
        }
        return true;
    }
};

bool PlayableLayout(const QLibWaveFormat& f) {
    return f.channels >= 1 && f.channels <= 8 && f.samplesPerSec >= 100 && f.samplesPerSec <= 200000;
}

// QLibOpenPcmConverter has checked that fmt holds a QLibWaveFormat, but bytes 18 and 19 need the
// size check here. An extensible header is refused, as its own tag is not the IMA one.
std::unique_ptr<QLibPcmConverter> OpenIma(const uint8_t* fmt, uint32_t fmtSize, QLibWaveFormat* out) {
    QLibWaveFormat f;
    std::memcpy(&f, fmt, sizeof f);
    if (fmtSize < 20 || f.formatTag != QLIB_WAVE_FORMAT_IMA_ADPCM || !PlayableLayout(f) || f.bitsPerSample != 4)
        return nullptr;
    const uint32_t spb = uint32_t(fmt[18] | (fmt[19] << 8));
    if (spb == 0 || spb > QLibImaSamplesPerBlock(f.blockAlign, f.channels)) return nullptr;
    QLibPcmOutputFormat(f, out);
    return std::make_unique<ImaAdpcmConverter>(f.channels, f.blockAlign, spb);
}

// Converters whose every block is one sample frame: float, A-law and mu-law.
class FrameConverter : public QLibPcmConverter {
public:
    FrameConverter(uint32_t channels, uint32_t blockAlign) : m_channels(channels), m_blockAlign(blockAlign) {}

    // Whichever side runs out first sets the count: for stereo 32-bit float (8 bytes a frame), 100
    // source bytes hold 12 frames and 40 output bytes take 10, so 80 bytes are used and 40
    // written.
    uint32_t Convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstCap, uint32_t* used) override {
        const uint32_t frames = std::min(srcBytes / m_blockAlign, dstCap / (2 * m_channels));
        auto* out = reinterpret_cast<int16_t*>(dst);
        for (uint32_t i = 0; i < frames; ++i)
            for (uint32_t c = 0; c < m_channels; ++c) out[i * m_channels + c] = Sample(src + i * m_blockAlign, c);
        *used = frames * m_blockAlign;
        return frames * 2 * m_channels;
    }
    uint32_t SourceSize(uint32_t dstBytes) override {
        return Saturate(std::max<uint64_t>(1, dstBytes / (2 * m_channels)) * m_blockAlign);
    }
    uint32_t DestSize(uint32_t srcBytes) override {
        return Saturate(uint64_t(srcBytes / m_blockAlign) * 2 * m_channels);
    }
    uint32_t SamplesPerBlock() override { return 1; }

protected:
    // Channel c of the frame at `frame`.
    virtual int16_t Sample(const uint8_t* frame, uint32_t c) = 0;
    uint32_t m_channels, m_blockAlign;
};

class FloatConverter final : public FrameConverter {
public:
    FloatConverter(uint32_t channels, uint32_t blockAlign, uint32_t bytes)
        : FrameConverter(channels, blockAlign), m_bytes(bytes) {}

private:
    int16_t Sample(const uint8_t* frame, uint32_t c) override {
        double v;
        if (m_bytes == 4) {
            float f;
            std::memcpy(&f, frame + 4 * c, 4);
            v = f;
        } else {
            std::memcpy(&v, frame + 8 * c, 8);
        }
        // Full scale is +-1.0; beyond it (and NaN) the sample is clipped.
        if (!(v > -1.0)) return -32768;
        if (v >= 1.0) return 32767;
        // Values just below 1.0 can round up to 32768, as 0.99999 does, so the clamp is still
        // needed; 0.5 becomes 16384.
        return int16_t(std::clamp(std::lrint(v * 32768.0), -32768L, 32767L));
    }
    uint32_t m_bytes;
};

// The byte is stored inverted and holds a sign bit, three exponent bits and four mantissa bits.
// 0xFF becomes 0, giving 0x84 - 0x84 = 0; 0x00 becomes 0xFF, giving (120 + 132) << 7 = 32256 and
// so 132 - 32256 = -32124.
int16_t MuLawSample(uint8_t u) {
    u = uint8_t(~u);
    const int32_t t = ((int32_t(u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return int16_t((u & 0x80) ? 0x84 - t : t - 0x84);
}

// The XOR undoes the flipping of every other bit, and a set sign bit means positive here. 0xD5
// becomes 0x80, segment 0, hence +8; 0xAA becomes 0xFF, segment 7, hence (240 + 264) << 6 = 32256.
int16_t ALawSample(uint8_t a) {
    a ^= 0x55;
    int32_t t = int32_t(a & 0x0F) << 4;
    const int32_t segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return int16_t((a & 0x80) ? t : -t);
}

class CompandConverter final : public FrameConverter {
public:
    CompandConverter(uint32_t channels, bool aLaw) : FrameConverter(channels, channels) {
        for (int i = 0; i < 256; ++i) m_table[i] = aLaw ? ALawSample(uint8_t(i)) : MuLawSample(uint8_t(i));
    }

private:
    int16_t Sample(const uint8_t* frame, uint32_t c) override { return m_table[frame[c]]; }
    int16_t m_table[256];
};

// The header's own tag is not compared, so an extensible header whose sub-format is float opens
// too. blockAlign must match exactly, as Sample finds a channel by its byte offset in the frame.
std::unique_ptr<QLibPcmConverter> OpenFloat(const uint8_t* fmt, uint32_t, QLibWaveFormat* out) {
    QLibWaveFormat f;
    std::memcpy(&f, fmt, sizeof f);
    if (!PlayableLayout(f) || (f.bitsPerSample != 32 && f.bitsPerSample != 64) ||
        f.blockAlign != f.channels * f.bitsPerSample / 8)
        return nullptr;
    QLibPcmOutputFormat(f, out);
    return std::make_unique<FloatConverter>(f.channels, f.blockAlign, f.bitsPerSample / 8);
}

std::unique_ptr<QLibPcmConverter> OpenCompand(const uint8_t* fmt, bool aLaw, QLibWaveFormat* out) {
    QLibWaveFormat f;
    std::memcpy(&f, fmt, sizeof f);
    if (!PlayableLayout(f) || f.bitsPerSample != 8 || f.blockAlign != f.channels) return nullptr;
    QLibPcmOutputFormat(f, out);
    return std::make_unique<CompandConverter>(f.channels, aLaw);
}
std::unique_ptr<QLibPcmConverter> OpenALaw(const uint8_t* fmt, uint32_t, QLibWaveFormat* out) {
    return OpenCompand(fmt, true, out);
}
std::unique_ptr<QLibPcmConverter> OpenMuLaw(const uint8_t* fmt, uint32_t, QLibWaveFormat* out) {
    return OpenCompand(fmt, false, out);
}

// MS ADPCM: a block holds, per channel, a coefficient index, the step (delta) and the two
// newest samples, then 4-bit codes interleaved over the channels, high nibble first.
constexpr int32_t kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
// Predictor weights in units of 1/256: {256, 0} repeats the last sample, {512, -256} continues the
// line, so 90 then 100 predicts 110.
constexpr int16_t kMsCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                           {240, 0}, {460, -208}, {392, -232}};

struct MsChannel {
    int32_t c1 = 256, c2 = 0, delta = 16, s1 = 0, s2 = 0;
    // 64-bit sums: damaged data may hold any coefficients and steps.
    int32_t Predict() const { return int32_t((int64_t(s1) * c1 + int64_t(s2) * c2) >> 8); }
    // With the pair {256, 0}, s1 = 100 and delta 16, code 6 gives 100 + 6 * 16 = 196, and the step
    // becomes 512 * 16 / 256 = 32. Code 15 stands for -1 and would give 84.
    int16_t Decode(uint8_t code) {
        const int64_t signedCode = code >= 8 ? int64_t(code) - 16 : int64_t(code);
        const int32_t sample = int32_t(std::clamp<int64_t>(Predict() + signedCode * delta, -32768, 32767));
        s2 = s1;
        s1 = sample;
        delta = int32_t(std::clamp<int64_t>((kMsAdaptation[code] * int64_t(delta)) >> 8, 16, 1 << 24));
        return int16_t(sample);
    }
};

int16_t Get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }
void Put16(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(uint32_t(v) >> 8);
}

class MsAdpcmConverter final : public AdpcmBlockConverter {
public:
    MsAdpcmConverter(uint32_t channels, uint32_t blockAlign, uint32_t spb, std::vector<std::array<int16_t, 2>> coef)
        : AdpcmBlockConverter(channels, blockAlign, spb, 7), m_coef(std::move(coef)) {}

private:
    uint32_t SamplesIn(uint32_t blockBytes) const override {
        return QLibMsAdpcmSamplesPerBlock(blockBytes, m_channels);
    }
    // False when the block names a coefficient pair the format does not have.
    bool DecodeBlock(const uint8_t* block, uint32_t samples, int16_t* out) override {
        MsChannel ch[2];
        const uint32_t n = m_channels;
        for (uint32_t c = 0; c < n; ++c) {
            const uint8_t index = block[c];
            if (index >= m_coef.size()) return false;
            ch[c].c1 = m_coef[index][0];
            ch[c].c2 = m_coef[index][1];
            // The header's fields are grouped by kind, not by channel. In stereo, bytes 0 and 1
            // are the indices, the steps start at 2 and 4, the newer samples at 6 and 8, the older
            // ones at 10 and 12, and the codes at 14.
            ch[c].delta = Get16(block + n + 2 * c);
            ch[c].s1 = Get16(block + 3 * n + 2 * c);
            ch[c].s2 = Get16(block + 5 * n + 2 * c);
            out[c] = int16_t(ch[c].s2);
            if (samples > 1) out[n + c] = int16_t(ch[c].s1);
        }
        const uint8_t* p = block + 7 * n;
        uint32_t code = 0;  // nibbles taken, over all channels
        for (uint32_t s = 2; s < samples; ++s) {
            for (uint32_t c = 0; c < n; ++c, ++code) {
                const uint8_t byte = p[code / 2];
                out[size_t(s) * n + c] = ch[c].Decode((code & 1) ? byte & 0x0F : byte >> 4);
            }
        }
        return true;
    }

    std::vector<std::array<int16_t, 2>> m_coef;
};

std::unique_ptr<QLibPcmConverter> OpenMsAdpcm(const uint8_t* fmt, uint32_t fmtSize, QLibWaveFormat* out) {
    QLibWaveFormat f;
    std::memcpy(&f, fmt, sizeof f);
    // The extra bytes: samples per block, the number of coefficient pairs, the pairs.
    if (fmtSize < 22 || f.formatTag != QLIB_WAVE_FORMAT_MS_ADPCM || !PlayableLayout(f) || f.channels > 2 ||
        f.bitsPerSample != 4)
        return nullptr;
    const uint32_t spb = uint32_t(fmt[18] | (fmt[19] << 8));
    const uint32_t count = uint32_t(fmt[20] | (fmt[21] << 8));
    // A block's header alone carries two samples, hence the minimum. The pairs may be read only if
    // all their bytes are there, so 7 pairs need 50 bytes; 256 is the most a one-byte index can
    // name.
    if (spb < 2 || spb > QLibMsAdpcmSamplesPerBlock(f.blockAlign, f.channels) || count < 7 || count > 256 ||
        fmtSize < 22 + 4 * count)
        return nullptr;
    std::vector<std::array<int16_t, 2>> coef(count);
    for (uint32_t i = 0; i < count; ++i) coef[i] = {Get16(fmt + 22 + 4 * i), Get16(fmt + 24 + 4 * i)};
    QLibPcmOutputFormat(f, out);
    return std::make_unique<MsAdpcmConverter>(f.channels, f.blockAlign, spb, std::move(coef));
}

struct Registry {
    std::mutex lock;
    std::map<uint16_t, QLibPcmConverterOpen> open{
        {QLIB_WAVE_FORMAT_MS_ADPCM, &OpenMsAdpcm}, {QLIB_WAVE_FORMAT_IEEE_FLOAT, &OpenFloat},
        {QLIB_WAVE_FORMAT_ALAW, &OpenALaw},        {QLIB_WAVE_FORMAT_MULAW, &OpenMuLaw},
        {QLIB_WAVE_FORMAT_IMA_ADPCM, &OpenIma},    {QLIB_WAVE_FORMAT_MPEGLAYER3, &QLibOpenMp3Converter}};
};
Registry& TheRegistry() {
    static Registry r;
    return r;
}

}  // namespace

void QLibPcmOutputFormat(const QLibWaveFormat& f, QLibWaveFormat* out) {
    out->formatTag = QLIB_WAVE_FORMAT_PCM;
    out->channels = f.channels;
    out->samplesPerSec = f.samplesPerSec;
    out->bitsPerSample = 16;
    out->blockAlign = uint16_t(2 * f.channels);
    out->avgBytesPerSec = out->blockAlign * f.samplesPerSec;
    out->extraSize = 0;
}

void QLibRegisterPcmConverter(uint16_t formatTag, QLibPcmConverterOpen open) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    if (open)
        r.open[formatTag] = open;
    else
        r.open.erase(formatTag);
}

// In an extensible header the real tag is the first two bytes of the sub-format GUID at offset 24.
// The result is 0 when fmt is too short to hold a tag.
uint16_t QLibConversionTag(const uint8_t* fmt, uint32_t fmtSize) {
    if (!fmt || fmtSize < 2) return 0;
    const uint16_t tag = uint16_t(fmt[0] | (fmt[1] << 8));
    return tag == QLIB_WAVE_FORMAT_EXTENSIBLE && fmtSize >= 40 ? uint16_t(fmt[24] | (fmt[25] << 8)) : tag;
}

std::unique_ptr<QLibPcmConverter> QLibOpenPcmConverter(const uint8_t* fmt, uint32_t fmtSize, QLibWaveFormat* out) {
    if (!fmt || fmtSize < sizeof(QLibWaveFormat) || !out) return nullptr;
    const uint16_t tag = QLibConversionTag(fmt, fmtSize);
    QLibPcmConverterOpen open = nullptr;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.lock);
        auto it = r.open.find(tag);
        if (it != r.open.end()) open = it->second;
    }
    // Called after the lock is released, so an opener may itself register converters without
    // deadlocking on the mutex.
    return open ? open(fmt, fmtSize, out) : nullptr;
}

// Blocks are written in full, with frames past the end encoded as silence; no frames or an
// unusable layout give an empty result. The step index carries over between blocks, so a new block
// starts with a step that suits the signal.
std::vector<uint8_t> QLibEncodeImaAdpcm(const int16_t* samples, uint32_t frames, uint32_t channels,
                                        uint32_t blockAlign) {
    std::vector<uint8_t> out;
    const uint32_t spb = QLibImaSamplesPerBlock(blockAlign, channels);
    if (spb == 0 || channels > 8) return out;
    ImaChannel ch[8];
    auto at = [&](uint32_t frame, uint32_t c) -> int32_t {
        return frame < frames ? samples[size_t(frame) * channels + c] : 0;
    };
    for (uint32_t first = 0; first < frames; first += spb) {
        const size_t base = out.size();
        // The zero fill matters, because the nibbles are ORed in below and the fourth byte of each
        // channel's header is not written.
        out.resize(base + blockAlign, 0);
        uint8_t* b = out.data() + base;
        for (uint32_t c = 0; c < channels; ++c) {
            ch[c].predictor = at(first, c);
            const uint16_t p = uint16_t(int16_t(ch[c].predictor));
            b[4 * c] = uint8_t(p);
            b[4 * c + 1] = uint8_t(p >> 8);
            b[4 * c + 2] = uint8_t(ch[c].index);
        }
        uint8_t* p = b + 4 * channels;
        for (uint32_t s = 1; s < spb; s += 8) {
            for (uint32_t c = 0; c < channels; ++c) {
                for (uint32_t k = 0; k < 8; ++k) {
                    const uint8_t n = ch[c].Encode(at(first + s + k, c));
                    p[k / 2] |= (k & 1) ? uint8_t(n << 4) : n;
                }
                p += 4;
            }
        }
    }
    return out;
}

// Lays out the bytes that follow the 18-byte format header just as OpenMsAdpcm reads them: samples
// per block, the count 7, then the pairs, 4 + 28 = 32 bytes in all.
std::vector<uint8_t> QLibMsAdpcmFormatExtra(uint32_t samplesPerBlock) {
    std::vector<uint8_t> extra(4 + 4 * 7);
    Put16(extra.data(), int32_t(samplesPerBlock));
    Put16(extra.data() + 2, 7);
    for (int i = 0; i < 7; ++i) {
        Put16(extra.data() + 4 + 4 * i, kMsCoefficients[i][0]);
        Put16(extra.data() + 6 + 4 * i, kMsCoefficients[i][1]);
    }
    return extra;
}

// Tries 7 coefficient pairs with 4 first steps each, so 28 passes per channel and block, and keeps
// the combination with the smallest squared error. Frames past the end count as silence, and the
// last block is still written in full.
std::vector<uint8_t> QLibEncodeMsAdpcm(const int16_t* samples, uint32_t frames, uint32_t channels,
                                       uint32_t blockAlign) {
    std::vector<uint8_t> out;
    const uint32_t spb = QLibMsAdpcmSamplesPerBlock(blockAlign, channels);
    if (spb < 2 || channels > 2) return out;
    auto at = [&](uint32_t frame, uint32_t c) -> int32_t {
        return frame < frames ? samples[size_t(frame) * channels + c] : 0;
    };
    // Encodes one channel of a block with a coefficient pair; the codes and the error.
    auto encode = [&](uint32_t first, uint32_t c, int pair, int32_t delta, std::vector<uint8_t>* codes) {
        MsChannel ch;
        ch.c1 = kMsCoefficients[pair][0];
        ch.c2 = kMsCoefficients[pair][1];
        ch.delta = delta;
        ch.s2 = at(first, c);
        ch.s1 = at(first + 1, c);
        double error = 0;
        for (uint32_t s = 2; s < spb; ++s) {
            const int32_t want = at(first + s, c);
            // The code is how many steps the wanted sample lies from the prediction, cut towards
            // zero. A distance of 50 with step 16 gives 3; -3 is kept as 0x0D, which Decode turns
            // back into -3.
            const int32_t q = (want - ch.Predict()) / std::max(ch.delta, 1);
            const int32_t r = std::clamp(q, -8, 7);
            const int16_t got = ch.Decode(uint8_t(r & 0x0F));
            error += double(want - got) * double(want - got);
            if (codes) codes->push_back(uint8_t(r & 0x0F));
        }
        return error;
    };
    for (uint32_t first = 0; first < frames; first += spb) {
        const size_t base = out.size();
        out.resize(base + blockAlign, 0);
        uint8_t* b = out.data() + base;
        std::vector<uint8_t> codes[2];
        for (uint32_t c = 0; c < channels; ++c) {
            // The pair and the first step that follow this block best.
            int bestPair = 0;
            int32_t bestDelta = 16;
            double best = -1;
            for (int pair = 0; pair < 7; ++pair) {
                for (int32_t delta : {16, 64, 256, 1024}) {
                    const double e = encode(first, c, pair, delta, nullptr);
                    if (best < 0 || e < best) best = e, bestPair = pair, bestDelta = delta;
                }
            }
            // The trials passed no code list; only this repeated pass with the winner stores
            // codes, exactly spb - 2 for each channel.
            encode(first, c, bestPair, bestDelta, &codes[c]);
            b[c] = uint8_t(bestPair);
            Put16(b + channels + 2 * c, bestDelta);
            Put16(b + 3 * channels + 2 * c, at(first + 1, c));
            Put16(b + 5 * channels + 2 * c, at(first, c));
        }
        uint8_t* p = b + 7 * channels;
        uint32_t code = 0;
        // Channels alternate nibble by nibble, high nibble first, which is the order in which
        // DecodeBlock takes them.
        for (uint32_t s = 0; s + 2 < spb; ++s) {
            for (uint32_t c = 0; c < channels; ++c, ++code) {
                const uint8_t v = codes[c][s];
                p[code / 2] |= (code & 1) ? v : uint8_t(v << 4);
            }
        }
    }
    return out;
}
