// Portable row kernels of the stretch blend (the StretchRow slots).
//
// Nearest rows: for i = 0 .. count-1, s = srcRow[(x + i * stepX) >> 16] and
// dst[i] = f(dst[i], s). Filtered rows: row0/row1 are the two source rows, fy
// the vertical weight 0-255; per pixel i = x >> 16, fx = (x >> 8) & 255 and
// c = lerp(lerp(row0[i], row0[i+1], fx), lerp(row1[i], row1[i+1], fx),
// fy + (fy >> 7)), all four bytes. A count of 0 or less writes nothing; the
// caller keeps every tap inside the source, and dst shares no memory with it.
//
// Per pixel (s the source, d the destination, o the opacity 0-255; lerp is
// d + floor((s - d) * w / 256) on the colour bytes with alpha byte 0 unless
// kept; PremulOver(d, s) = min(255, s + floor(d * (255 - sa) / 256)) with alpha
// sa; the union alpha is min(255, sa + da - floor(sa * da / 256))):
//   Copy: s. CopyKeepAlpha: colour of s, alpha da. CopyOpacity(KeepAlpha): lerp(d, s, o).
//   Opaque: colour of s, alpha 255. OpaqueToAlphaOpacity: straight over through
//   OverWeightTable/OverAlphaTable at coverage o (the source alpha is not read).
//   Alpha(KeepAlpha): lerp(d, s, sa). AlphaOpacity(KeepAlpha): lerp(d, s, floor(sa * o / 256)).
//   AlphaToAlpha(Opacity): the table over at coverage sa (or floor(sa * o / 256)).
//   Premul(KeepAlpha): PremulOver(d, s). PremulOpacity(KeepAlpha): PremulOver(d, s * o / 256 per byte).
//   PremulToPremul(Opacity): PremulOver colour with the union alpha (source scaled by o).
//   AlphaToPremul: the same over premultiply(s); Opacity: with alpha a' = floor(sa * o / 256).
//   OpaqueToPremulOpacity: colour of s unscaled with alpha o, then as PremulToPremul.
#pragma once
#include <cstdint>

void StretchRowCopy(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX);
void StretchRowCopyKeepAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX);
void StretchRowCopyOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity);
void StretchRowCopyOpacityKeepAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity);
void StretchRowOpaque(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX);
void StretchRowOpaqueToAlphaOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity);
void StretchRowAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX);
void StretchRowAlphaKeepAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX);
void StretchRowAlphaOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity);
void StretchRowAlphaOpacityKeepAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity);
void StretchRowAlphaToAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX);
void StretchRowAlphaToAlphaOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity);
void StretchRowPremul(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX);
void StretchRowPremulKeepAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX);
void StretchRowPremulOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity);
void StretchRowPremulOpacityKeepAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity);
void StretchRowPremulToPremul(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX);
void StretchRowPremulToPremulOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity);
void StretchRowAlphaToPremul(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX);
void StretchRowAlphaToPremulOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity);
void StretchRowOpaqueToPremulOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity);
// Writes 0 into every pixel of the row (no slot holds it).
void StretchRowClear(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX);

// Filtered rows: d = c; all four bytes lerp(d, c, o + 1 when o > 7, else o);
// premultiplied over of c; premultiplied over of c scaled by o.
void StretchRowFilteredCopy(uint32_t* dst, int count, const uint32_t* row0, const uint32_t* row1, int fy, int x,
                            int stepX);
void StretchRowFilteredCopyOpacity(uint32_t* dst, int count, const uint32_t* row0, const uint32_t* row1, int fy, int x,
                                   int stepX, int opacity);
void StretchRowFilteredPremul(uint32_t* dst, int count, const uint32_t* row0, const uint32_t* row1, int fy, int x,
                              int stepX);
void StretchRowFilteredPremulOpacity(uint32_t* dst, int count, const uint32_t* row0, const uint32_t* row1, int fy,
                                     int x, int stepX, int opacity);
