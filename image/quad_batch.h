// QuadMixBatch: many small quads of one source picture drawn onto one destination as
// BltQuad draws them (both pictures without alpha, mode 0, an opacity of 1 to 254: the
// mix that keeps the destination's alpha byte), their rows handed to the kernel a few
// dozen quads at a time in one call (the turned blocks of the block fade: thousands a
// frame, a dozen rows each).
#pragma once
#include <cstdint>

#include "image/bg.h"
#include "pixel/kernel_table.h"

class QuadMixBatch {
public:
    // Starts drawing from src onto dst with BltQuad's halfOpenSpans. False when the
    // pictures cannot take this path (then Takes refuses every quad).
    bool Reset(IQBg* dst, IQBg* src, bool halfOpenSpans);
    // True when Add draws the quad as BltQuad(src, srcPts, dstPts, opacity, clip,
    // halfOpenSpans, 0) does; else BltQuad must (an opacity of 0 or 255, a source
    // corner outside the source, pictures Reset refused).
    bool Takes(const POINT srcPts[4], uint8_t opacity) const;
    // The source corners' part of Takes, for a source of width x height: every corner
    // a pixel of it.
    static bool CornersInside(const POINT srcPts[4], int64_t width, int64_t height) {
        for (int i = 0; i < 4; ++i)
            if (srcPts[i].x < 0 || srcPts[i].x >= width || srcPts[i].y < 0 || srcPts[i].y >= height) return false;
        return true;
    }
    // Draws a quad Takes took, clipped to clip (cut to the destination here): at once
    // or with the next quads, in order, by Flush at the latest.
    void Add(const POINT srcPts[4], const POINT dstPts[4], uint8_t opacity, const RECT& clip);
    // Draws the quads added since the last call.
    void Flush();

private:
    static constexpr int32_t kPieces = 96;  // three a quad at most
    bool m_ready = false;
    bool m_halfOpen = false;
    bool m_srcInRange = false;  // every pixel of the source within kQuadCoordLimit
    RECT m_rect{};
    const uint8_t* m_srcBits = nullptr;
    int64_t m_srcPitch = 0, m_srcWidth = 0, m_srcHeight = 0;
    uint8_t* m_dstBits = nullptr;
    int64_t m_dstPitch = 0;
    QuadPiece m_pieces[kPieces];
    int32_t m_held = 0;
};
