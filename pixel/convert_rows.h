// Portable row kernels: grey and pixel-format conversions, ordered dither,
// tone curves, 65-level mask building, delta-plane decoding and 2x
// enlargement. A count of 0 or less writes nothing.
#pragma once
#include <cstdint>

#include "pixel/kernel_table.h"

// ToneParams (the levels-and-gamma record) comes with the table.

// Grey value of a blue, green, red triple.
inline uint32_t GreyValue(uint32_t b, uint32_t g, uint32_t r) { return (19 * b + 183 * g + 54 * r) >> 8; }

void GreyRow(uint32_t* row, int count);
void Grey8ToPixelRow(uint32_t* dst, const uint8_t* src, int count);
void PixelToGrey8Row(uint8_t* dst, const uint32_t* src, int count);
void Pixel24ToGrey8Row(uint8_t* dst, const uint8_t* src, int count);
void Pixel24ToPixelRow(uint32_t* dst, const uint8_t* src, int count);
void Pixel555ToPixelRow(uint32_t* dst, const uint16_t* src, int count);
void Pixel555ToGrey8Row(uint8_t* dst, const uint16_t* src, int count);

void Index1ToByteRow(uint8_t* dst, const uint8_t* src, int count, const uint32_t* palette);
void Index1ToIndexRow(uint8_t* dst, const uint8_t* src, int count);
void Index1ToPixelRow(uint32_t* dst, const uint8_t* src, int count, const uint32_t* palette);
void Index4ToByteRow(uint8_t* dst, const uint8_t* src, int count, const uint32_t* palette);
void Index4ToIndexRow(uint8_t* dst, const uint8_t* src, int count);
void Index4ToPixelRow(uint32_t* dst, const uint8_t* src, int count, const uint32_t* palette);
void Index8ToByteRow(uint8_t* dst, const uint8_t* src, int count, const uint32_t* palette);
void Index8ToPixelRow(uint32_t* dst, const uint8_t* src, int count, const uint32_t* palette);

// Tone table: 768 bytes, blue row at 0, green at 256, red at 512.
void BuildToneTable(uint8_t* table, const ToneParams* params);
void ToneTableDone(uint8_t* table);
void ToneRow(uint32_t* row, int count, const uint8_t* table);
bool IsIdentityTone(const ToneParams& params);

// 65-level masks (values 0-64).
void MaskLevelRow(uint8_t* dst, const uint8_t* src, int count, int k);
void MaskLevelAddRow(uint8_t* dst, const uint8_t* src, int count, int k);
// Spreads src (width x srcRows) over a disc of the radius into dst, which is
// cleared first. dst has dstRows rows of dstPitch bytes, dstWidth of them used;
// writes outside dstWidth x dstRows are dropped (a full result needs
// dstWidth >= width + 2 radius and dstRows >= srcRows + 2 radius).
void SpreadMaskDisc(uint8_t* dst, int dstPitch, int dstWidth, int dstRows, const uint8_t* src, int srcPitch, int width,
                    int srcRows, int radius, int strength);

void DeltaDecodeRow3(uint32_t* dst, const uint8_t* above, const uint8_t* const planes[3], int count);
void DeltaDecodeRow4(uint32_t* dst, const uint8_t* above, const uint8_t* const planes[4], int count);

// count is the number of destination pixels; src holds (count + 1) / 2 pixels
// (read backwards from src in the reversed form).
void Enlarge2xRow(uint32_t* dst, int count, const uint32_t* src);
void Enlarge2xRowReversed(uint32_t* dst, int count, const uint32_t* src);
void AverageRows(uint32_t* dst, int count, const uint32_t* a, const uint32_t* b);

// Conversions through the lookup tables (convert_dither.cpp).
void UnpremultiplyCopyRow(uint32_t* dst, const uint32_t* src, int count);
void PixelTo565DitherRow(uint16_t* dst, const uint32_t* src, int count, int x, int y);
void PixelTo555DitherRow(uint16_t* dst, const uint32_t* src, int count, int x, int y);
void PixelToPalette676DitherRow(uint8_t* dst, const uint32_t* src, int count, int x, int y);
void ToneRowPremul(uint32_t* row, int count, const uint8_t* table);
