// Row kernels of the compositing operations (Copy, OpaqueToAlpha, Alpha,
// AlphaToAlpha, Premul, PremulToPremul, AlphaToPremul, OpaqueToPremul), the row
// copies of CopyRect, and whole-row and surface conversions.
// Rows: (dst, src, count[, opacity 1-254]); count <= 0 writes nothing; dst may
// equal src.
#pragma once
#include <cstdint>

#include "pixel/pixel_surface.h"

// Colour bytes from src, alpha of dst kept. Rows of one surface may overlap: the
// result is that of reading the whole source row first.
void BlendRowCopyKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count);
// Alpha byte from src, colour of dst kept; overlap as above.
void CopyRowAlpha(uint32_t* dst, const uint32_t* src, int32_t count);

void BlendRowCopyOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendRowCopyOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendRowOpaque(uint32_t* dst, const uint32_t* src, int32_t count);
void BlendRowOpaqueToAlphaOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendRowAlpha(uint32_t* dst, const uint32_t* src, int32_t count);
void BlendRowAlphaKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count);
void BlendRowAlphaOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendRowAlphaOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendRowAlphaToAlpha(uint32_t* dst, const uint32_t* src, int32_t count);
void BlendRowAlphaToAlphaOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendRowPremul(uint32_t* dst, const uint32_t* src, int32_t count);
void BlendRowPremulKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count);
void BlendRowPremulOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendRowPremulOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendRowPremulToPremul(uint32_t* dst, const uint32_t* src, int32_t count);
void BlendRowPremulToPremulOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendRowAlphaToPremul(uint32_t* dst, const uint32_t* src, int32_t count);
void BlendRowAlphaToPremulOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendRowOpaqueToPremulOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);

// In place: colour floor(c * a / 256), alpha kept.
void PremultiplyRow(uint32_t* row, int32_t count);
// In place: colour UnpremultiplyTable[a * 256 + c], alpha kept.
void UnpremultiplyRow(uint32_t* row, int32_t count);
// In place: the pixel laid over a solid colour by its own alpha; alpha 255.
void BlendRowOntoColour(uint32_t* row, uint32_t colour, int32_t count);
// Writes 0 into every pixel; the middle argument is not used.
void ClearRow(uint32_t* row, uint32_t unused, int32_t count);

// PremultiplyRow / UnpremultiplyRow over every row, top row first.
void PremultiplySurface(const PixelSurface& surface);
void UnpremultiplySurface(const PixelSurface& surface);
