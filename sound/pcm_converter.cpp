#include "sound/pcm_converter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr int16_t kImaSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int8_t kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
    int32_t predictor = 0;
    int32_t index = 0;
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

class ImaAdpcmConverter final : public QLibPcmConverter {
public:
    ImaAdpcmConverter(uint32_t channels, uint32_t blockAlign, uint32_t samplesPerBlock)
        : m_channels(channels), m_blockAlign(blockAlign), m_spb(samplesPerBlock) {}

    uint32_t Convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstCap) override {
        const uint32_t frameBytes = 2 * m_channels;
        uint32_t written = 0;
        while (srcBytes >= 4 * m_channels) {
            const uint32_t blockBytes = std::min(srcBytes, m_blockAlign);
            // Samples this (possibly short) block holds: the header sample, then 8 per
            // 4-byte group of every channel.
            const uint32_t groups = (blockBytes - 4 * m_channels) / (4 * m_channels);
            const uint32_t samples = std::min<uint32_t>(1 + groups * 8, m_spb);
            if (written + samples * frameBytes > dstCap) break;
            DecodeBlock(src, samples, reinterpret_cast<int16_t*>(dst + written));
            written += samples * frameBytes;
            src += blockBytes;
            srcBytes -= blockBytes;
        }
        return written;
    }
    uint32_t SourceSize(uint32_t dstBytes) override {
        const uint32_t blocks = std::max<uint32_t>(1, dstBytes / (m_spb * 2 * m_channels));
        return blocks * m_blockAlign;
    }
    uint32_t DestSize(uint32_t srcBytes) override {
        const uint64_t blocks = (uint64_t(srcBytes) + m_blockAlign - 1) / m_blockAlign;
        return uint32_t(std::min<uint64_t>(blocks * m_spb * 2 * m_channels, 0xFFFFFFFFu));
    }
    uint32_t SamplesPerBlock() override { return m_spb; }

private:
    void DecodeBlock(const uint8_t* block, uint32_t samples, int16_t* out) {
        ImaChannel ch[8];
        for (uint32_t c = 0; c < m_channels; ++c) {
            const uint8_t* h = block + 4 * c;
            ch[c].predictor = int16_t(uint16_t(h[0] | (h[1] << 8)));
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
                    if (s + k < samples) out[size_t(s + k) * m_channels + c] = v;
                }
                p += 4;
            }
        }
    }

    uint32_t m_channels, m_blockAlign, m_spb;
};

std::unique_ptr<QLibPcmConverter> OpenIma(const uint8_t* fmt, uint32_t fmtSize, QLibWaveFormat* out) {
    QLibWaveFormat f;
    std::memcpy(&f, fmt, sizeof f);
    if (fmtSize < 20 || f.channels < 1 || f.channels > 8 || f.bitsPerSample != 4 || f.samplesPerSec < 100 ||
        f.samplesPerSec > 200000)
        return nullptr;
    const uint32_t spb = uint32_t(fmt[18] | (fmt[19] << 8));
    if (spb == 0 || spb > QLibImaSamplesPerBlock(f.blockAlign, f.channels)) return nullptr;
    out->formatTag = QLIB_WAVE_FORMAT_PCM;
    out->channels = f.channels;
    out->samplesPerSec = f.samplesPerSec;
    out->bitsPerSample = 16;
    out->blockAlign = uint16_t(2 * f.channels);
    out->avgBytesPerSec = out->blockAlign * f.samplesPerSec;
    out->extraSize = 0;
    return std::make_unique<ImaAdpcmConverter>(f.channels, f.blockAlign, spb);
}

struct Registry {
    std::mutex lock;
    std::map<uint16_t, QLibPcmConverterOpen> open{{QLIB_WAVE_FORMAT_IMA_ADPCM, &OpenIma}};
};
Registry& TheRegistry() {
    static Registry r;
    return r;
}

}  // namespace

void QLibRegisterPcmConverter(uint16_t formatTag, QLibPcmConverterOpen open) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    if (open)
        r.open[formatTag] = open;
    else
        r.open.erase(formatTag);
}

std::unique_ptr<QLibPcmConverter> QLibOpenPcmConverter(const uint8_t* fmt, uint32_t fmtSize, QLibWaveFormat* out) {
    if (!fmt || fmtSize < sizeof(QLibWaveFormat) || !out) return nullptr;
    const uint16_t tag = uint16_t(fmt[0] | (fmt[1] << 8));
    QLibPcmConverterOpen open = nullptr;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.lock);
        auto it = r.open.find(tag);
        if (it != r.open.end()) open = it->second;
    }
    return open ? open(fmt, fmtSize, out) : nullptr;
}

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
