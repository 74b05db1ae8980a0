// Building a resized copy of a picture: the nine-part stretch of frame pictures
// (corners kept, edges and centre stretched or tiled) and the block-average shrink.
//
// Both make a new heap picture through the interface manager that has alpha exactly
// when the source has, and hand it out through *out with one reference.
#pragma once
#include <cstdint>

#include "image/bg.h"

// Resizes sourceRect of source (null: the whole picture) to width x height. left,
// top, right and bottom are the border widths, the same in source and destination:
// corners are copied at their size; edges and centre are stretched once (whole source
// pixels, no filtering) or tiled, cut at their area.
//
// The source area is first cut to the source picture, and the borders to the area
// (each at least 0, left + right at most its width, top + bottom at most its height),
// so that no piece ever reads outside the source. Pieces whose destination area is
// empty (borders wider than the destination) are left out.
//
// 0 and the picture in *out; the picture's failure code (0x80010001 for a size that
// is not positive) or 0x80004005 when no picture could be made, *out unchanged.
HRESULT StretchBorderedBg(IQBg* source, const RECT* sourceRect, int32_t width, int32_t height, int32_t left,
                          int32_t top, int32_t right, int32_t bottom, bool edgesStretched, bool centreStretched,
                          IQBg** out);

// A picture of size in which every pixel is the truncated average of the block of
// source pixels it covers (block bounds floor(i * sw / dw)); where the destination is
// larger than the source in a direction, the block's first source pixel is copied.
// With alpha the four channels are averaged independently; without, the alpha byte
// of an averaged pixel is 0.
//
// 0 and the picture in *out; a failure code with *out unchanged when the source has
// no pixels, size is null or not positive, or no picture could be made.
HRESULT ShrinkBgAverage(IQBg* source, const SIZE* size, IQBg** out);
