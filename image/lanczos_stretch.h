// Lanczos resampling that stretches each axis by its own scale: the whole source fills
// the whole destination, whatever the proportions of the two.
//
// When both axes have the same scale (single precision, as LanczosResizeBg computes
// it) the call is LanczosResizeBg and gives its results exactly. Otherwise the picture
// is resampled in two passes, across then down, with the same weights per axis as the
// one-scale resampler (its enlarging rule on an axis that grows, its reducing rule on
// one that shrinks or keeps its length); the pass between holds unrounded sums, the
// second rounds to the nearest level. Written pixels are B | G << 8 | R << 16 with alpha
// byte 0, as LanczosResizeBg writes them. The two passes run on the calling thread.
#pragma once
#include <cstdint>

#include "image/bg.h"

// 0 on success; 0x80004005 when a picture is null or has no storage, or when the
// weights or the pass between cannot be allocated. threads goes to LanczosResizeBg.
HRESULT LanczosStretchBg(IQBg* source, IQBg* destination, int32_t threads = 0);
