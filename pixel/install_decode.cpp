#include <cstdint>

#include "pixel/decode_rows.h"
#include "pixel/kernel_install.h"

// The LZSS entry holds the bounded decoder itself. The residual and
// reconstruction entries take no residual count or source length (their callers
// size the buffers for the stream); they hold adapters onto the bounded decoders
// that bound what their arguments allow: the residual decoders never write past
// count, and the reconstructor never reads before its residuals. Code that has the sizes
// calls the bounded decoders of decode_rows.h directly.

namespace {

constexpr size_t kUnknownLength = SIZE_MAX / 16;

int32_t RiceRunDecodeWordsEntry(uint32_t* dst, int32_t count, const uint8_t* src) {
    return RiceRunDecodeWords(dst, count, src, kUnknownLength);
}

int32_t RiceRunDecodePlaneEntry(uint8_t* dst, int32_t count, const uint8_t* src) {
    return RiceRunDecodePlane(dst, count, src, kUnknownLength);
}

uint32_t ReconstructRowBlocksEntry(const uint32_t* prevRow, uint32_t* row, int32_t width, int32_t firstBlock,
                                   int32_t endBlock, const uint8_t* modes, int32_t resStride, const uint32_t* residuals,
                                   uint32_t start, int32_t oddShift, uint32_t flags) {
    uint32_t last = start;
    ReconstructRowBlocks(prevRow, row, width, firstBlock, endBlock, modes, resStride, residuals, kUnknownLength, start,
                         oddShift, flags, &last);
    return last;
}

uint32_t ReconstructRowEntry(const uint32_t* prevRow, uint32_t* row, int32_t width, int32_t endBlock,
                             const uint8_t* modes, int32_t resStride, const uint32_t* residuals, uint32_t start,
                             int32_t oddShift, uint32_t flags) {
    return ReconstructRowBlocksEntry(prevRow, row, width, 0, endBlock, modes, resStride, residuals, start, oddShift,
                                     flags);
}

}  // namespace

void InstallDecodeKernelsC(PixelKernelTable& table) {
    table.ReconstructRow = ReconstructRowEntry;
    table.ReconstructRowBlocks = ReconstructRowBlocksEntry;
    table.RiceRunDecodeWords = RiceRunDecodeWordsEntry;
    table.RiceRunDecodePlane = RiceRunDecodePlaneEntry;
    table.LzssDecodeRing = LzssDecodeRing;
}
