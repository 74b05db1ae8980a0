// Converters from compressed WAVE data to 16-bit PCM, found by format tag in a registry.
// A converter works on whole source blocks (the format's block align); a short last
// block yields the samples it holds. IMA ADPCM (tag 0x11) is registered from the start;
// a format nobody converts does not open.
//
// QLibEncodeImaAdpcm is the matching encoder (used to make test data and demo sounds).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/pcm_interfaces.h"

class QLibPcmConverter {
public:
    virtual ~QLibPcmConverter() = default;
    // Converts srcBytes of source data into dst (room for dstCap bytes); returns the PCM
    // bytes written. Source blocks whose output does not fit are left unconverted.
    virtual uint32_t Convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstCap) = 0;
    // Whole source blocks whose output is at most dstBytes (at least one block).
    virtual uint32_t SourceSize(uint32_t dstBytes) = 0;
    // PCM bytes that srcBytes of source data give.
    virtual uint32_t DestSize(uint32_t srcBytes) = 0;
    // Samples (frames) that one source block holds.
    virtual uint32_t SamplesPerBlock() = 0;
};

// Opens a converter for the format block (fmtSize bytes of a fmt chunk, at least 20);
// fills the PCM output format. Null when nobody converts the format or the block is bad.
using QLibPcmConverterOpen = std::unique_ptr<QLibPcmConverter> (*)(const uint8_t* fmt, uint32_t fmtSize,
                                                                   QLibWaveFormat* out);
void QLibRegisterPcmConverter(uint16_t formatTag, QLibPcmConverterOpen open);
std::unique_ptr<QLibPcmConverter> QLibOpenPcmConverter(const uint8_t* fmt, uint32_t fmtSize, QLibWaveFormat* out);

// IMA ADPCM block layout of a format: samples per block from the block align.
constexpr uint32_t QLibImaSamplesPerBlock(uint32_t blockAlign, uint32_t channels) {
    return channels == 0 || blockAlign < 4 * channels ? 0 : (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
}

// Encodes interleaved 16-bit PCM as IMA ADPCM blocks of blockAlign bytes (the last block
// padded with silence); returns the data chunk's bytes.
std::vector<uint8_t> QLibEncodeImaAdpcm(const int16_t* samples, uint32_t frames, uint32_t channels,
                                        uint32_t blockAlign);
