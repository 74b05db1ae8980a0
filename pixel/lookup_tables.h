// Lookup tables of the pixel kernels. BuildBlendTables fills all of them once, at
// the end of InstallPixelKernelsC; afterwards they are only read (by any thread).
// The floating-point steps of the builders are fixed (single or double precision per
// step, no contraction), since the kernels' results are defined by these bytes.
#pragma once
#include <cstdint>

// Straight-alpha over: index sa * 256 + da. Weight of the source colour, and the
// resulting alpha.
extern uint8_t OverWeightTable[65536];
extern uint8_t OverAlphaTable[65536];
// The same for a 65-level coverage: index level * 256 + da, level 0-64.
extern uint8_t OverWeightTable65[65 * 256];
extern uint8_t OverAlphaTable65[65 * 256];
// Index a * 256 + c: 0 for a = 0, else min(255, 255 * c / a).
extern uint8_t UnpremultiplyTable[65536];
// Per 4x4 dither position p (row-major) a 512-byte block: 256 bytes of 5-bit levels,
// then 256 bytes of 6-bit levels. The 8192 bytes are stored twice in a row.
extern uint8_t DitherTable565[16384];
// Three parts of 4096 bytes (red, green, blue contributions to a 6x7x6 palette
// index); within a part, index (4 * x + y) * 256 + v.
extern uint8_t PaletteDitherTable[3 * 4096];
// The 6x7x6 palette: three arrays of 256 bytes (first, second, third channel).
extern uint8_t Palette676[3 * 256];
// [0] = 65536, [i] = 65536 / i.
extern uint32_t ReciprocalTable[256];
// [0] = 32767, [i] = min(32767, 65536 / i).
extern uint16_t ReciprocalTable16[256];
// [0] = 0, [i] = 1 + number of trailing zero bits of i.
extern uint8_t LowestBitTable[4096];
// 1024 entries of 4 bytes: byte r of entry e is the symbol of row r covering e.
extern uint8_t DistributionTable[1024 * 4];
// Layer-mode tables: index s * 256 + d (source channel, destination channel).
extern uint8_t LayerOverlayTable[65536];
extern uint8_t LayerColorDodgeTable[65536];
extern uint8_t LayerColorBurnTable[65536];
extern uint8_t LayerSoftLightTable[65536];

// Stored constants used by the builders.
extern const uint8_t BayerMatrix4[16];
extern const int16_t DistributionCounts[4][9];

void BuildBlendTables();
void BuildDitherTables();
void BuildDistributionTable();
void BuildLayerModeTables();
void BuildLowestBitTable();
