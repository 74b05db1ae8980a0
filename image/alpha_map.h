// IQAlphaMap / QLibAlphaMap: an 8-bit picture, one unsigned byte per pixel, rows top
// first with pitch = width; the rule masks of cross-fades.
//
// File form (little-endian), written by Save and read by Load:
//   0  "AMAP"
//   4  u16 width, 6 u16 height, 8 u16 8, 10 u16 0 (8-11 ignored when reading)
//   12 u32 packed size, 16 u32 unpacked size (= width * height)
//   20 the values packed with the engine's LZSS coder
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "core/object.h"
#include "image/bg.h"
#include "storage/stream.h"

class IQAlphaMap : public IUnknown {
public:
    // Destroy, then a map of width x height cleared to 0. 0x80004005 for a negative
    // or too large size (nothing allocated then, and the map is empty).
    virtual HRESULT Create(int32_t width, int32_t height) = 0;
    // The picture's luminance S = 306 R + 600 G + 117 B: (S * A) >> 18 with alpha,
    // S >> 10 without (254 at most). 0x80004005 for a picture without pixels.
    virtual HRESULT BuildFromBg(IQBg* picture) = 0;
    virtual HRESULT Destroy() = 0;
    virtual HRESULT Clear() = 0;
    virtual const SIZE* GetSize() = 0;
    virtual uint8_t* GetBits() = 0;
    virtual int32_t GetPitch() = 0;
    // Writes the header and the packed values at the stream's position. 0x80004005
    // on a short write, and for a map whose sides do not fit the header's 16 bits
    // (nothing written then).
    virtual HRESULT Save(IQStream* stream) = 0;
    // Reads a map at the stream's position. 0, or 0x80004005 with the map unchanged
    // (short header or data, wrong magic, sizes that disagree or that the stream
    // cannot hold, data that does not unpack to width x height bytes).
    virtual HRESULT Load(IQStream* stream) = 0;
    // True when an alpha-map header is at the position; the position is kept.
    virtual bool CanLoad(IQStream* stream) = 0;
};

class QLibAlphaMap : public QLibUnknown<IQAlphaMap> {
public:
    static constexpr GUID CLSID = MakeGUID("{5026b60e-1fdd-4b70-8ad7-68d99820dbcd}");
    static constexpr uint32_t kHeaderSize = 20;
    // Largest side Create accepts (the header stores 16 bits).
    static constexpr int32_t kMaxSide = 65535;
    // Largest map Create allocates (bytes).
    static constexpr uint64_t kMaxBytes = uint64_t(256) << 20;

    QLibAlphaMap() = default;
    ~QLibAlphaMap() override;
    QLibAlphaMap(const QLibAlphaMap&) = delete;
    QLibAlphaMap& operator=(const QLibAlphaMap&) = delete;

    HRESULT Create(int32_t width, int32_t height) override;
    HRESULT BuildFromBg(IQBg* picture) override;
    HRESULT Destroy() override;
    HRESULT Clear() override;
    const SIZE* GetSize() override { return &m_size; }
    uint8_t* GetBits() override { return m_values; }
    int32_t GetPitch() override { return m_pitch; }
    HRESULT Save(IQStream* stream) override;
    HRESULT Load(IQStream* stream) override;
    bool CanLoad(IQStream* stream) override;

private:
    uint8_t* m_values = nullptr;
    SIZE m_size{};
    int32_t m_pitch = 0;
};
