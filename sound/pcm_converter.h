// Converters from compressed WAVE data to 16-bit PCM, found by format tag in a registry.
// Registered from the start: MS ADPCM (2), IEEE float (3, 32 or 64 bits), A-law (6),
// mu-law (7), IMA ADPCM (0x11) and MPEG layer 3 (0x55, through libmpg123). An extensible
// format block (0xFFFE) is converted by the converter of its sub-format's tag. A block
// converter works on whole source blocks (the format's block align); a short last block
// yields the samples it holds. MPEG data is converted as a stream. A format nobody
// converts does not open.
//
// QLibEncodeImaAdpcm and QLibEncodeMsAdpcm are the matching encoders (used to make test
// data and demo sounds).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/pcm_interfaces.h"

class QLibPcmConverter {
public:
    virtual ~QLibPcmConverter() = default;
    // Converts source data into dst (room for dstCap bytes); returns the PCM bytes written
    // and sets *used to the source bytes taken (the caller gives the rest again). Block
    // converters take whole blocks whose output fits, and a short last block, whose
    // samples they deliver. A stream converter may keep data between calls: called with
    // no source bytes it delivers what it still holds.
    virtual uint32_t Convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstCap, uint32_t* used) = 0;
    // Source bytes whose output is about dstBytes (whole blocks, at least one block; at
    // most 0xFFFFFFFF: a size from the format block, not one to allocate unchecked).
    virtual uint32_t SourceSize(uint32_t dstBytes) = 0;
    // PCM bytes that srcBytes of source data give (an estimate for stream converters;
    // at most 0xFFFFFFFF).
    virtual uint32_t DestSize(uint32_t srcBytes) = 0;
    // Samples (frames) that one source block holds; 0 for a stream converter.
    virtual uint32_t SamplesPerBlock() = 0;
    // Whether every block decodes on its own, so that decoding may start at any block. A
    // stream converter carries its state across the data: it starts only at the beginning.
    virtual bool DecodesBlocksAlone() { return true; }
    // Forgets the state carried between calls, before decoding starts again at the
    // beginning of the data.
    virtual void Reset() {}
};

// Opens a converter for the format block (fmtSize bytes of a fmt chunk, at least 20);
// fills the PCM output format. Null when nobody converts the format or the block is bad.
using QLibPcmConverterOpen = std::unique_ptr<QLibPcmConverter> (*)(const uint8_t* fmt, uint32_t fmtSize,
                                                                   QLibWaveFormat* out);
void QLibRegisterPcmConverter(uint16_t formatTag, QLibPcmConverterOpen open);
std::unique_ptr<QLibPcmConverter> QLibOpenPcmConverter(const uint8_t* fmt, uint32_t fmtSize, QLibWaveFormat* out);

// The 16-bit PCM format a converter of format f delivers (same channels and rate).
void QLibPcmOutputFormat(const QLibWaveFormat& f, QLibWaveFormat* out);

// The tag a format block is converted by: the sub-format's for an extensible block of
// at least 40 bytes, else the block's own.
uint16_t QLibConversionTag(const uint8_t* fmt, uint32_t fmtSize);

// IMA ADPCM block layout of a format: samples per block from the block align.
constexpr uint32_t QLibImaSamplesPerBlock(uint32_t blockAlign, uint32_t channels) {
    return channels == 0 || blockAlign < 4 * channels ? 0 : (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
}

// MS ADPCM block layout: samples per block from the block align.
constexpr uint32_t QLibMsAdpcmSamplesPerBlock(uint32_t blockAlign, uint32_t channels) {
    return channels == 0 || blockAlign < 7 * channels ? 0 : (blockAlign - 7 * channels) * 2 / channels + 2;
}

// Encodes interleaved 16-bit PCM as MS ADPCM blocks of blockAlign bytes with the seven
// standard coefficient pairs (the last block padded with silence); returns the data
// chunk's bytes. QLibMsAdpcmFormatExtra gives the fmt chunk's bytes after cbSize.
std::vector<uint8_t> QLibEncodeMsAdpcm(const int16_t* samples, uint32_t frames, uint32_t channels, uint32_t blockAlign);
std::vector<uint8_t> QLibMsAdpcmFormatExtra(uint32_t samplesPerBlock);

// Encodes interleaved 16-bit PCM as IMA ADPCM blocks of blockAlign bytes (the last block
// padded with silence); returns the data chunk's bytes.
std::vector<uint8_t> QLibEncodeImaAdpcm(const int16_t* samples, uint32_t frames, uint32_t channels,
                                        uint32_t blockAlign);
