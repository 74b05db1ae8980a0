// Portable row kernels: cross-fades, masked fades through a ramp, a solid
// colour through 256- and 65-level masks, tints, colour fills and alpha fades.
// Every kernel writes count pixels of dst (nothing for a count of 0 or less) and
// reads only the same index of its inputs, so dst may be one of the sources.
// Weights are 0-256, opacities 0-255; the kernels that index a lookup table cap
// their index to the table, and 65-level mask bytes above 64 count as 64.
#pragma once
#include <cstdint>

void CrossFadeRowColor(uint32_t* dst, const uint32_t* a, const uint32_t* b, int count, int w);
void CrossFadeRowAll(uint32_t* dst, const uint32_t* a, const uint32_t* b, int count, int w);
void CrossFadeRowAlpha(uint32_t* dst, const uint32_t* a, const uint32_t* b, int count, int w);

void MaskFadeRowColor(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask, const uint32_t* ramp,
                      int count);
void MaskFadeRowAll(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask, const uint32_t* ramp,
                    int count);
void MaskFadeRowAlpha(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask, const uint32_t* ramp,
                      int count);
void MaskFadeRowColorThreshold(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask,
                               const uint32_t* ramp, int count, int hi, int lo);
void MaskFadeRowAllThreshold(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask,
                             const uint32_t* ramp, int count, int hi, int lo);
void MaskFadeRowAlphaThreshold(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask,
                               const uint32_t* ramp, int count, int hi, int lo);

// 256 falling entries: 255 below edge - width, 0 from edge on.
void BuildFadeRamp(uint32_t* ramp, int edge, int width);

void MaskColorRow(uint32_t* dst, const uint8_t* mask, int count, uint32_t col);
void MaskColorRowKeepAlpha(uint32_t* dst, const uint8_t* mask, int count, uint32_t col);
void MaskColorRowAlpha(uint32_t* dst, const uint8_t* mask, int count, uint32_t col);
void MaskColorRowPremul(uint32_t* dst, const uint8_t* mask, int count, uint32_t col);
void MaskColorRowOpacity(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o);
void MaskColorRowOpacityKeepAlpha(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o);
void MaskColorRowAlphaOpacity(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o);
void MaskColorRowPremulOpacity(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o);

void MaskColorRow64(uint32_t* dst, const uint8_t* mask, int count, uint32_t col);
void MaskColorRow64KeepAlpha(uint32_t* dst, const uint8_t* mask, int count, uint32_t col);
void MaskColorRow64Alpha(uint32_t* dst, const uint8_t* mask, int count, uint32_t col);
void MaskColorRow64Premul(uint32_t* dst, const uint8_t* mask, int count, uint32_t col);
void MaskColorRow64Opacity(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o);
void MaskColorRow64OpacityKeepAlpha(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o);
void MaskColorRow64AlphaOpacity(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o);
void MaskColorRow64PremulOpacity(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o);

void TintRow(uint32_t* dst, int count, uint32_t col, int k);
void ColorFillRowAlpha(uint32_t* dst, int count, uint32_t col, int k);
void ColorFillRowPremul(uint32_t* dst, int count, uint32_t col, int k);
void FadeAlphaRow(uint32_t* dst, int count, int k);

void MaskEraseAlphaRow(uint32_t* dst, const uint8_t* mask, int count);
void MaskEraseAlphaRowOpacity(uint32_t* dst, const uint8_t* mask, int count, int o);
void MaskEraseAlphaRow64(uint32_t* dst, const uint8_t* mask, int count);
void MaskEraseAlphaRow64Opacity(uint32_t* dst, const uint8_t* mask, int count, int o);
