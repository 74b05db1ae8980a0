// Decoders of compressed pixel data: LZSS through a caller-held ring, the
// run-length and Golomb-Rice residual decoders, and the block row
// reconstructor. Every entry point takes the sizes of its input and output and
// stops with a failure on a stream that would leave them; it never reads or
// writes outside the buffers it was given.
#pragma once
#include <cstddef>
#include <cstdint>

// Returned by LzssDecodeRing for a malformed stream (a valid ring position is 0-4095).
constexpr uint32_t kLzssRingFailed = 0xFFFFFFFFu;

// Decodes src[0 .. srcLength) into dst (at most dstCapacity bytes) through the
// 4096-byte ring, starting at ringPos. Returns the new ring position, or
// kLzssRingFailed when a match is cut by the end of the source or the output
// would pass dstCapacity. *written (when not null) receives the bytes written,
// also on failure.
uint32_t LzssDecodeRing(uint8_t* dst, uint32_t dstCapacity, const uint8_t* src, uint32_t srcLength, uint8_t* ring,
                        uint32_t ringPos, uint32_t* written);

// Decode count residual values from src[0 .. srcLength): the Words form writes
// dst[i] (count words), the Plane form writes dst[4 i] (4 (count - 1) + 1 bytes).
// Return the bit position (0-7) in the byte where decoding stopped, 1 when
// count <= 0, or -1 when the stream is malformed (runs past count, bits past
// the end of the source, a run length that cannot be right).
int RiceRunDecodeWords(uint32_t* dst, int count, const uint8_t* src, size_t srcLength);
int RiceRunDecodePlane(uint8_t* dst, int count, const uint8_t* src, size_t srcLength);

// Rebuilds blocks firstBlock .. endBlock - 1 of a row of width pixels (block b
// covers pixels 8b .. min(8b + 8, width) - 1) from residuals[0 .. residualCount);
// modes holds a mode per block (at least endBlock entries), prevRow and row
// width pixels each. A mode above 31 ends the row early (not a failure).
// Returns false, with the row possibly partly written, when a block lies
// outside the row or its residuals outside the residual buffer. *last receives
// the last pixel written (the initial left value when none).
bool ReconstructRowBlocks(const uint32_t* prevRow, uint32_t* row, int width, int firstBlock, int endBlock,
                          const uint8_t* modes, int resStride, const uint32_t* residuals, size_t residualCount,
                          uint32_t start, int oddShift, uint32_t flags, uint32_t* last);
bool ReconstructRow(const uint32_t* prevRow, uint32_t* row, int width, int endBlock, const uint8_t* modes,
                    int resStride, const uint32_t* residuals, size_t residualCount, uint32_t start, int oddShift,
                    uint32_t flags, uint32_t* last);

// Four bytes at once, modulo 256 per byte.
uint32_t ByteGreaterMask(uint32_t a, uint32_t b);
uint32_t ByteAdd(uint32_t a, uint32_t b);
uint32_t MedPredict(uint32_t a, uint32_t b, uint32_t c);
uint32_t MedPredictAdd(uint32_t a, uint32_t b, uint32_t c, uint32_t r);
uint32_t AveragePredictAdd(uint32_t a, uint32_t b, uint32_t c, uint32_t r);
