// Portable row kernels: fills, byte setters, copies, swaps and reversals.
// A count of 0 or less writes nothing. Pixels are 0xAARRGGBB words.
#pragma once
#include <cstdint>

void FillRow(uint32_t* dst, int count, uint32_t colour);
void FillRowLarge(uint32_t* dst, int count, uint32_t colour);
void SetColorRow(uint32_t* dst, int count, uint32_t colour);
void SetAlphaRow(uint32_t* dst, int count, uint32_t alpha);
void SetAlphaBytesRow(uint32_t* dst, const uint8_t* alphas, int count);
void ColorKeyRow(uint32_t* dst, int count, uint32_t key);

void CopyRow(uint32_t* dst, const uint32_t* src, int count);
void CopyRowOpaque(uint32_t* dst, const uint32_t* src, int count);
void UnpremultiplyCopyRow(uint32_t* dst, const uint32_t* src, int count);
void SwapRows(uint32_t* a, uint32_t* b, int count);
void SwapBytes(uint8_t* a, uint8_t* b, int count);
void ReverseRow(uint32_t* row, int count);
void ReverseBytes(uint8_t* row, int count);
