// Views of a picture's pixels for the blit and fill loops, and the clip record
// that says which source pixels land on which destination pixels.
//
// A Surface never owns anything: it is built on the stack for one blit from the
// picture's pixels, size, pitch and row table. Surface<PixelARGB> marks a picture
// whose alpha bytes are coverage, Surface<PixelXRGB> one whose alpha bytes are
// ignored; nothing else differs.
//
// Both clip computations first cut the source rectangle to the source picture and
// the clip to the destination picture, so the loops that trust a region never read
// or write outside either picture, whatever rectangles the caller passes.
#pragma once
#include <cstdint>

#include "image/geometry.h"

// The result of clipping one blit.
struct BltRegion {
    RECT src{};             // the source pixels read
    RECT dst{};             // the destination pixels written
    uint8_t unscaled = 1;   // one source pixel per destination pixel; then only src and dst count
    int32_t errX = 0, errY = 0;    // stepping accumulators, negative between steps
    int32_t fracX = 0, fracY = 0;  // added per destination pixel (row)
    int32_t stepX = 0, stepY = 0;  // whole source pixels (rows) per destination pixel (row)
    int32_t denX = 0, denY = 0;    // subtracted when an accumulator reaches 0 or more
};

// The 16.16 start positions and steps behind a scaled region of ComputeStretchClip:
// destination column i of the region (from 0) lies over source position u + i * stepU
// on a forward axis (likewise rows with v and stepV). A mirrored axis has a negative
// step and starts at the far edge of the source rectangle.
struct StretchPositions {
    int64_t u = 0, v = 0;
    int64_t stepU = 0, stepV = 0;
    bool mirrorX = false, mirrorY = false;
};

// How a nearest-pixel loop steps through a scaled region: AfterPixel uses the
// current source pixel and then advances (the loops onto pictures without alpha);
// BeforePixel advances first (the over loops onto pictures with alpha).
enum class RegionStepping { AfterPixel, BeforePixel };

class SurfaceBase {
public:
    SurfaceBase(uint32_t* bits, int32_t width, int32_t height, int32_t pitch, uint32_t** rows)
        : m_bits(bits), m_rect{0, 0, width, height}, m_size{width, height}, m_pitch(pitch), m_rows(rows) {}
    virtual ~SurfaceBase() = default;

    virtual int32_t GetPitch() const { return m_pitch; }
    virtual const RECT* GetRect() const { return &m_rect; }
    virtual const SIZE* GetSize() const { return &m_size; }

    uint32_t* Bits() const { return m_bits; }
    uint32_t** Rows() const { return m_rows; }
    int32_t Width() const { return m_size.cx; }
    int32_t Height() const { return m_size.cy; }
    uint32_t* Row(int32_t y) const {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(m_bits) + static_cast<intptr_t>(y) * m_pitch);
    }

    // Called on the destination. Fills region for a blit of srcRect (null: the whole
    // source) with its top-left corner at (x, y), scaled to dstSize (null or equal to
    // the source rectangle's size: unscaled), inside clip (null: the whole
    // destination). Nearest-pixel stepping. Returns false when nothing is visible.
    //
    // The source rectangle is first cut to the source picture; when unscaled, (x, y)
    // moves with its top-left corner, so the pixels that remain land where they would
    // have landed. A scaled region is then limited so that the stepping of the given
    // kind never reads past the source picture's right or bottom edge.
    bool ComputeClip(BltRegion* region, const SurfaceBase& src, int32_t x, int32_t y, const RECT* srcRect,
                     const SIZE* dstSize, const RECT* clip,
                     RegionStepping stepping = RegionStepping::AfterPixel) const;

    // Called on the destination: the 16.16 clip of the smooth stretch. A null dstSize
    // means the destination picture's own size. When the sizes are equal only
    // region->unscaled is set (the caller then runs the unscaled loops). positions,
    // when given, receives the 16.16 starts and steps of a scaled region.
    bool ComputeStretchClip(BltRegion* region, const SurfaceBase& src, int32_t x, int32_t y, const RECT* srcRect,
                            const SIZE* dstSize, const RECT* clip, StretchPositions* positions = nullptr) const;

private:
    uint32_t* m_bits;
    RECT m_rect;
    SIZE m_size;
    int32_t m_pitch;
    uint32_t** m_rows;
};

struct PixelARGB {};
struct PixelXRGB {};

template <class Pixel>
class Surface : public SurfaceBase {
public:
    using SurfaceBase::SurfaceBase;
};

// The largest width or height of a picture. Larger pictures are refused when they
// are created, so every coordinate inside a picture and every 16.16 position of one
// fits comfortably in 32 bits.
constexpr int32_t kMaxPictureSide = 16384;
