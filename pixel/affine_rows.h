// Portable row kernels of the affine blit (the AffineRow slots).
//
// For i = 0 .. count-1 the source position is (u + i*du, v + i*dv) in 16.16.
// Nearest rows read the pixel at row v >> 16, column u >> 16 (the span loop
// has already added the rounding offset). Filtered rows form the bilinear
// sample with both weights widened (f + (f >> 7)). No bounds are tested; a
// count of 0 or less writes nothing, and dst shares no memory with the source.
// Per pixel, each AffineRow kernel computes what the StretchRow kernel of the
// same name computes (stretch_rows.h; AffineRowOpaqueToAlpha is StretchRowOpaque),
// except that the filtered opacity rows mix with o + (o >> 7).
#pragma once
#include <cstdint>

void AffineRowCopy(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv, int srcPitch);
void AffineRowCopyKeepAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                            int srcPitch);
void AffineRowCopyOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv, int srcPitch,
                          int opacity);
void AffineRowCopyOpacityKeepAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                   int srcPitch, int opacity);
void AffineRowOpaqueToAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                            int srcPitch);
void AffineRowOpaqueToAlphaOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                   int srcPitch, int opacity);
void AffineRowAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv, int srcPitch);
void AffineRowAlphaKeepAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                             int srcPitch);
void AffineRowAlphaOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv, int srcPitch,
                           int opacity);
void AffineRowAlphaOpacityKeepAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                    int srcPitch, int opacity);
void AffineRowAlphaToAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                           int srcPitch);
void AffineRowAlphaToAlphaOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                  int srcPitch, int opacity);
void AffineRowPremul(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv, int srcPitch);
void AffineRowPremulKeepAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                              int srcPitch);
void AffineRowPremulOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                            int srcPitch, int opacity);
void AffineRowPremulOpacityKeepAlpha(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                     int srcPitch, int opacity);
void AffineRowPremulToPremul(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                             int srcPitch);
void AffineRowPremulToPremulOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                    int srcPitch, int opacity);
void AffineRowAlphaToPremul(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                            int srcPitch);
void AffineRowAlphaToPremulOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                   int srcPitch, int opacity);
void AffineRowOpaqueToPremulOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                    int srcPitch, int opacity);
// Writes 0 into every pixel of the span (no slot holds it).
void AffineRowClear(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv, int srcPitch);

// Filtered rows: d = c; all four bytes lerp(d, c, o + (o >> 7)); premultiplied
// over of c; premultiplied over of c scaled by o + (o >> 7).
void AffineRowFilteredCopy(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                           int srcPitch);
void AffineRowFilteredCopyOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                  int srcPitch, int opacity);
void AffineRowFilteredPremul(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                             int srcPitch);
void AffineRowFilteredPremulOpacity(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du, int dv,
                                    int srcPitch, int opacity);
