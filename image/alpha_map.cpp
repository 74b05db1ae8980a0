/*
 * Holds an 8-bit mask in one owned block and converts it from pictures and to and from a packed
 * stream form. Create is the one place that allocates, and both BuildFromBg and Load go through
 * it, so its size limits hold for all of them. Buffer, pitch and size change together: Destroy
 * resets all three, and Create sets pitch and size only once the memory is there. Save and Load
 * share a fixed header written byte by byte.
 */
#include "image/alpha_map.h"

#include <cstring>
#include <memory>
#include <new>

#include "storage/lzss.h"

namespace {

constexpr char kMagic[4] = {'A', 'M', 'A', 'P'};

// Assembling the value from single bytes makes the result independent of the machine's byte order
// and of alignment.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

QLibAlphaMap::~QLibAlphaMap() { Destroy(); }

HRESULT QLibAlphaMap::Create(int32_t width, int32_t height) {
    Destroy();
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return QLIB_E_FAIL;
    // Widened before multiplying, because 65535 x 65535 does not fit a signed 32-bit product. A
    // map of 16384 x 16384 is exactly kMaxBytes and still passes.
    const uint64_t bytes = uint64_t(width) * uint64_t(height);
    if (bytes > kMaxBytes) return QLIB_E_FAIL;
    // A zero side succeeds without a buffer: m_values stays null while the size is kept, so users
    // of the bits must allow for null.
    if (bytes > 0) {
        m_values = new (std::nothrow) uint8_t[size_t(bytes)];
        if (!m_values) return QLIB_E_FAIL;
    }
    m_pitch = width;
    m_size = SIZE{width, height};
    return Clear();
}

HRESULT QLibAlphaMap::Destroy() {
    delete[] m_values;
    m_values = nullptr;
    m_pitch = 0;
    m_size = SIZE{};
    return QLIB_S_OK;
}

HRESULT QLibAlphaMap::Clear() {
    if (m_values) std::memset(m_values, 0, size_t(m_pitch) * size_t(m_size.cy));
    return QLIB_S_OK;
}

HRESULT QLibAlphaMap::BuildFromBg(IQBg* picture) {
    // The old map is gone even when the picture turns out to be unusable.
    Destroy();
    if (!picture || !picture->GetPixels()) return QLIB_E_FAIL;
    const SIZE size = *picture->GetSizePtr();
    HRESULT hr = Create(size.cx, size.cy);
    if (QLibFailed(hr)) return hr;
    const bool alpha = picture->HasAlpha();
    const uint8_t* rowBytes = reinterpret_cast<const uint8_t*>(picture->GetPixels());
    const size_t pitch = size_t(picture->GetPitch());
    // Source rows advance by the picture's own pitch in bytes, which can differ from the map's
    // pitch of one byte per pixel.
    for (int32_t y = 0; y < size.cy; ++y, rowBytes += pitch) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(rowBytes);
        uint8_t* out = m_values + size_t(y) * size_t(m_pitch);
        for (int32_t x = 0; x < size.cx; ++x) {
            const uint32_t p = src[x];
            // The weights add up to 1023, so white gives 260865: 254 without alpha, 253 with alpha
            // 255 and 127 with alpha 128. The product with alpha still fits 32 bits.
            const uint32_t s = 306 * ((p >> 16) & 255) + 600 * ((p >> 8) & 255) + 117 * (p & 255);
            out[x] = uint8_t(alpha ? (s * (p >> 24)) >> 18 : s >> 10);
        }
    }
    return QLIB_S_OK;
}

HRESULT QLibAlphaMap::Save(IQStream* stream) {
    if (!stream) return QLIB_E_FAIL;
    // The header holds 16-bit sides: a larger map is refused rather than stored cut.
    if (m_size.cx > 0xFFFF || m_size.cy > 0xFFFF) return QLIB_E_FAIL;
    const uint32_t unpacked = uint32_t(m_pitch) * uint32_t(m_size.cy);
    ref_ptr<IQBuffer> packed = PackLZSS(m_values, m_values ? unpacked : 0);
    if (!packed) return QLIB_E_FAIL;
    uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, 4);
    Put16(header + 4, uint32_t(m_size.cx));
    Put16(header + 6, uint32_t(m_size.cy));
    Put16(header + 8, 8);
    Put16(header + 10, 0);
    Put32(header + 12, packed->GetSize());
    Put32(header + 16, unpacked);
    if (stream->Write(header, kHeaderSize) < kHeaderSize) return QLIB_E_FAIL;
    const uint32_t n = packed->GetSize();
    if (n && stream->Write(packed->GetData(), n) < n) return QLIB_E_FAIL;
    return QLIB_S_OK;
}

HRESULT QLibAlphaMap::Load(IQStream* stream) {
    if (!stream) return QLIB_E_FAIL;
    uint8_t header[kHeaderSize];
    if (stream->Read(header, kHeaderSize) < kHeaderSize) return QLIB_E_FAIL;
    if (std::memcmp(header, kMagic, 4) != 0) return QLIB_E_FAIL;
    const int32_t width = Get16(header + 4), height = Get16(header + 6);
    const uint32_t packedSize = Get32(header + 12), unpackedSize = Get32(header + 16);

    // Sizes come from the file: the values must be exactly width x height bytes, and
    // the packed data must be in the stream, before anything is allocated.
    const uint64_t bytes = uint64_t(width) * uint64_t(height);
    if (unpackedSize != bytes || bytes > kMaxBytes) return QLIB_E_FAIL;
    // Checking position first keeps size - position from wrapping, and comparing against the
    // remainder avoids a sum that could overflow.
    const uint64_t position = stream->Tell(), size = stream->GetSize();
    if (position > size || uint64_t(packedSize) > size - position) return QLIB_E_FAIL;
    if (bytes == 0 && packedSize != 0) return QLIB_E_FAIL;

    ref_ptr<IQBuffer> values;
    if (bytes > 0) {
        // At least one byte is allocated even for a packed size of 0; the check after unpacking
        // then decides whether the data was enough.
        std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[packedSize ? packedSize : 1]);
        if (!packed) return QLIB_E_FAIL;
        if (stream->Read(packed.get(), packedSize) < packedSize) return QLIB_E_FAIL;
        values = UnpackLZSS(packed.get(), packedSize, unpackedSize);
        if (!values || values->GetSize() != unpackedSize) return QLIB_E_FAIL;
    }

    // Create destroys the old map, so it waits until the new values are unpacked and checked; the
    // failures above leave the map as it was.
    HRESULT hr = Create(width, height);
    if (QLibFailed(hr)) return hr;
    if (bytes > 0) std::memcpy(m_values, values->GetData(), size_t(bytes));
    return QLIB_S_OK;
}

bool QLibAlphaMap::CanLoad(IQStream* stream) {
    if (!stream) return false;
    const uint32_t position = stream->Tell();
    uint8_t header[kHeaderSize];
    const uint32_t n = stream->Read(header, kHeaderSize);
    // Done before the result is looked at, so a short read also puts the position back.
    stream->Seek(position);
    return n == kHeaderSize && std::memcmp(header, kMagic, 4) == 0;
}
