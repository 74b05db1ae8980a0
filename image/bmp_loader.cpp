/*
 * Turns the rows of a bitmap into 4-byte B, G, R, A pixels. The three methods parse the same 54
 * header bytes and remember the stream position on entry; CanLoad and GetInfo return to it after
 * reading, Load when it fails. Load checks sizes and limits before creating the picture, then
 * fills it from the bottom row up through one row buffer and a converter chosen by bit depth.
 * Compression is judged in CanLoad alone, so that has to be asked first.
 */
#include "image/bmp_loader.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

struct BmpHeader {
    uint32_t offset = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bitCount = 0;
    uint32_t compression = 0;
};

// h must hold at least 34 bytes. The height keeps its sign, from which Load tells the row order.
BmpHeader ParseHeader(const uint8_t* h) {
    BmpHeader r;
    r.offset = BgGetU32(h + 10);
    r.width = static_cast<int32_t>(BgGetU32(h + 18));
    r.height = static_cast<int32_t>(BgGetU32(h + 22));
    r.bitCount = BgGetU16(h + 28);
    r.compression = BgGetU32(h + 30);
    return r;
}

// x1r5g5b5 channel to 8 bits, truncated.
inline uint32_t Expand5(uint32_t v) { return (v & 31) * 255 / 31; }

void ConvertRow16(const uint8_t* src, uint8_t* dst, int32_t width) {
    for (int32_t x = 0; x < width; ++x, src += 2, dst += 4) {
        const uint32_t v = BgGetU16(src);
        dst[0] = static_cast<uint8_t>(Expand5(v));
        dst[1] = static_cast<uint8_t>(Expand5(v >> 5));
        // The mask in Expand5 removes the bits of the higher channels. A channel of 16 becomes 16
        // * 255 / 31 = 131, and 31 becomes 255.
        dst[2] = static_cast<uint8_t>(Expand5(v >> 10));
        dst[3] = 0;
    }
}

void ConvertRow24(const uint8_t* src, uint8_t* dst, int32_t width) {
    for (int32_t x = 0; x < width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 0;
    }
}

void ConvertRow32(const uint8_t* src, uint8_t* dst, int32_t width) {
    for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = src[3];
    }
}

}  // namespace

HRESULT QLibBMPLoader::CanLoad(IQStream* stream) {
    if (!stream) return QLIB_E_FAIL;
    const uint32_t p = stream->Tell();
    uint8_t h[kFileHeaderSize + kInfoHeaderSize];
    bool ok = false;
    if (BgReadExact(stream, h, kFileHeaderSize) && h[0] == 0x42 && h[1] == 0x4D &&
        BgReadExact(stream, h + kFileHeaderSize, kInfoHeaderSize)) {
        const BmpHeader bh = ParseHeader(h);
        ok = bh.compression == 0 && bh.bitCount >= 16;
    }
    stream->Seek(p);
    return ok ? QLIB_S_OK : QLIB_E_FAIL;
}

HRESULT QLibBMPLoader::GetInfo(IQStream* stream, BgLoadInfo* info) {
    if (!stream || !info) return QLIB_E_FAIL;
    const uint32_t p = stream->Tell();
    uint8_t h[kFileHeaderSize + kInfoHeaderSize];
    const bool ok = BgReadExact(stream, h, sizeof(h));
    stream->Seek(p);
    if (!ok) return QLIB_E_FAIL;
    const BmpHeader bh = ParseHeader(h);
    info->width = bh.width;
    info->height = bh.height;
    info->hasAlpha = bh.bitCount == 32;
    return QLIB_S_OK;
}

HRESULT QLibBMPLoader::Load(IQStream* stream, IQBg** out, bool useDIB) {
    if (!stream || !out) return QLIB_E_FAIL;
    const uint32_t p = stream->Tell();
    auto fail = [&]() {
        stream->Seek(p);
        return QLIB_E_FAIL;
    };
    uint8_t h[kFileHeaderSize + kInfoHeaderSize];
    if (!BgReadExact(stream, h, sizeof(h)) || h[0] != 0x42 || h[1] != 0x4D) return fail();
    const BmpHeader bh = ParseHeader(h);
    // The offset counts from the start of the file; small values mean "rows follow
    // the headers" (the test is against the information header's size).
    if (bh.offset > kInfoHeaderSize) {
        const uint64_t start = static_cast<uint64_t>(p) + bh.offset;
        // The cast below keeps only 32 bits, so a larger sum would wrap to an earlier position.
        if (start > 0xFFFFFFFFu) return fail();
        stream->Seek(static_cast<uint32_t>(start));
    }
    const int64_t width = bh.width;
    // Widened first, because the magnitude of the lowest int32_t does not fit in an int32_t.
    const int64_t rows = std::llabs(static_cast<int64_t>(bh.height));
    if (width <= 0 || rows <= 0 || width > kMaxPictureSide || rows > kMaxPictureSide) return fail();
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3) &
    // ~3 = 16.
    const int64_t rowBytes = ((static_cast<int64_t>(bh.bitCount) * width) / 8 + 3) & ~int64_t{3};
    // Every row must be in the stream before anything is allocated.
    const int64_t here = stream->Tell();
    const int64_t size = stream->GetSize();
    if (here > size || rowBytes * rows > size - here) return fail();
    // A whole file of a picture too large to hold is refused before anything is allocated.
    if (!FitsPictureLimit(width, rows)) {
        stream->Seek(p);
        return QLIB_E_TOO_LARGE;
    }

    ref_ptr<IQBg> bg = CreateBg(static_cast<int32_t>(width), static_cast<int32_t>(rows), false, useDIB);
    if (!bg) return fail();

    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    const bool topFirst = bh.height < 0;
    // The loop fills the picture from the bottom, so a top-first file is read from its last row
    // backwards. With 3 rows of 16 bytes starting at 54, the reads begin at 86, 70 and 54.
    if (topFirst && rows > 1) stream->Seek(static_cast<uint32_t>(here + (rows - 1) * rowBytes));
    uint8_t* pixels = reinterpret_cast<uint8_t*>(bg->GetPixels());
    const int32_t w = static_cast<int32_t>(width);
    for (int64_t y = rows - 1; y >= 0; --y) {
        if (!BgReadExact(stream, row.data(), static_cast<uint32_t>(rowBytes))) return fail();
        // Relies on picture rows of exactly width * 4 bytes with nothing between them.
        uint8_t* dst = pixels + y * width * 4;
        switch (bh.bitCount) {
            case 16: ConvertRow16(row.data(), dst, w); break;
            case 24: ConvertRow24(row.data(), dst, w); break;
            case 32: ConvertRow32(row.data(), dst, w); break;
            default: break;  // read, left as created
        }
        // The read moved one row forward, so two rows back reach the start of the preceding one.
        // After the final read there is no step, as it would land ahead of the pixel data.
        if (topFirst && y > 0) stream->Seek(static_cast<uint32_t>(stream->Tell() - 2 * rowBytes));
    }
    BgHandOut(bg, out);
    return QLIB_S_OK;
}
