/*
 * Plain C++ row loops for drawing pictures, and the function that enters them in a kernel table.
 * The picture loops apply one pixel formula per index, while the quad loops first find the source
 * pixel by stepping a fixed-point position. A smooth stretch takes two passes:
 * SmoothRowHorizontalC turns a source row into 16-bit lanes, and SmoothRowVerticalC then mixes two
 * such rows into dst.
 */
#include "pixel/picture_rows.h"

#include "pixel/kernel_install.h"

void PictureAlphaToOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = PictureAlphaToOpaquePixel(dst[i], src[i]);
}

void PictureAlphaOpacityToOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    for (int32_t i = 0; i < count; ++i) dst[i] = PictureAlphaOpacityToOpaquePixel(dst[i], src[i], opacity);
}

void PictureOpacityToOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    for (int32_t i = 0; i < count; ++i) dst[i] = PictureOpacityPixel(dst[i], src[i], opacity);
}

void PictureMixKeepAlphaRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    for (int32_t i = 0; i < count; ++i) dst[i] = PictureMixKeepAlphaPixel(dst[i], src[i], opacity);
}

// u and v carry 19 fraction bits, so 786432 (1.5) selects index 1. v picks the row through the
// byte pitch and u a 32-bit pixel in it. Nothing is bounds-checked here: the caller must keep
// every sampled position inside the source.
void QuadRowMixKeepAlphaC(uint32_t* dst, int32_t count, const uint8_t* srcBits, int64_t srcPitch, int64_t u, int64_t v,
                          int64_t du, int64_t dv, uint32_t opacity) {
    for (int32_t i = 0; i < count; ++i, u += du, v += dv) {
        const uint32_t s = reinterpret_cast<const uint32_t*>(srcBits + (v >> 19) * srcPitch)[u >> 19];
        dst[i] = PictureMixKeepAlphaPixel(dst[i], s, opacity);
    }
}

void QuadRowCopyC(uint32_t* dst, int32_t count, const uint8_t* srcBits, int64_t srcPitch, int64_t u, int64_t v,
                  int64_t du, int64_t dv) {
    for (int32_t i = 0; i < count; ++i, u += du, v += dv)
        dst[i] = reinterpret_cast<const uint32_t*>(srcBits + (v >> 19) * srcPitch)[u >> 19];
}

void QuadRunsMixKeepAlphaC(const QuadRowRun* runs, int32_t n, const uint8_t* srcBits, int64_t srcPitch,
                           uint32_t opacity) {
    QuadRunsByRows<QuadRowMixKeepAlphaC>(runs, n, srcBits, srcPitch, opacity);
}

void QuadPiecesMixKeepAlphaC(const QuadPiece* pieces, int32_t n, const uint8_t* srcBits, int64_t srcPitch,
                             int64_t dstPitch) {
    QuadPiecesByRows<QuadRowMixKeepAlphaC>(pieces, n, srcBits, srcPitch, dstPitch);
}

void QuadRunsCopyC(const QuadRowRun* runs, int32_t n, const uint8_t* srcBits, int64_t srcPitch) {
    QuadRunsByRows<QuadRowCopyC>(runs, n, srcBits, srcPitch);
}

// Only every fourth weight is read, and it serves all four channels of a pixel. Lanes are signed
// and stored unclamped because the lerp can undershoot: from 1 to 0 at weight 128 it gives 1 + 2 *
// (-128 >> 16) = -1.
void SmoothRowHorizontalC(int16_t* out, const uint32_t* row, const int32_t* c0, const int32_t* c1,
                          const int16_t* weights, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t a = row[c0[i]], b = row[c1[i]];
        const int32_t w = weights[4 * i];
        for (int k = 0; k < 4; ++k)
            out[4 * i + k] = static_cast<int16_t>(SmoothLerpLane(static_cast<int32_t>((a >> (8 * k)) & 255),
                                                                 static_cast<int32_t>((b >> (8 * k)) & 255), w));
    }
}

void SmoothRowVerticalC(uint32_t* dst, const int16_t* h0, const int16_t* h1, int32_t fy, int32_t opacity,
                        int32_t count) {
    const int32_t wy = fy * 128, wo = opacity * 128;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
            int32_t v = SmoothLerpLane(h0[4 * i + k], h1[4 * i + k], wy);
            // Opacity 255 skips this lerp because it would round: 0 toward 255 gives 2 * (8323200
            // >> 16) = 254.
            if (opacity != 255) v = SmoothLerpLane(static_cast<int32_t>((dst[i] >> (8 * k)) & 255), v, wo);
            // Clamping waits until here so that an undershoot from either pass cannot spill into
            // the neighbouring channels.
            out |= static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)) << (8 * k);
        }
        // Stored after the channel loop, since each channel may still read the old dst[i].
        dst[i] = out;
    }
}

// Sets only these entries and leaves the rest of the table as it was.
void InstallPictureKernelsC(PixelKernelTable& table) {
    table.PictureAlphaToOpaque = PictureAlphaToOpaqueRow;
    table.PictureAlphaOpacityToOpaque = PictureAlphaOpacityToOpaqueRow;
    table.PictureOpacityToOpaque = PictureOpacityToOpaqueRow;
    table.PictureMixKeepAlpha = PictureMixKeepAlphaRow;
    table.QuadRowMixKeepAlpha = QuadRowMixKeepAlphaC;
    table.QuadRowCopy = QuadRowCopyC;
    table.QuadRunsMixKeepAlpha = QuadRunsMixKeepAlphaC;
    table.QuadRunsCopy = QuadRunsCopyC;
    table.QuadPiecesMixKeepAlpha = QuadPiecesMixKeepAlphaC;
    table.SmoothRowHorizontal = SmoothRowHorizontalC;
    table.SmoothRowVertical = SmoothRowVerticalC;
}
