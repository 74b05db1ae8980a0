// ReconstructRowBlocks on arbitrary bytes: a 12-byte header chooses the row
// width, the block range, the residual stride, the odd shift, the direction and
// the number of residuals; the modes and residuals follow. Every buffer has
// exactly its size, so the address sanitizer catches any access past one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pixel/decode_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12 || size > (1u << 16)) return 0;
    const int width = data[0] | (data[1] & 3) << 8;
    const int firstBlock = static_cast<int8_t>(data[2]);
    const int endBlock = static_cast<int8_t>(data[3]);
    const int resStride = static_cast<int8_t>(data[4]);
    const int oddShift = static_cast<int8_t>(data[5]);
    const uint32_t flags = data[6];
    const size_t residualCount = data[7] | static_cast<size_t>(data[8]) << 8;
    uint32_t start;
    std::memcpy(&start, data + 8, 4);
    const uint8_t* rest = data + 12;
    const size_t restSize = size - 12;

    // Modes for every block the call may visit (at least endBlock), the rest of
    // the input as residual bytes (repeated to the chosen count).
    const size_t blocks = endBlock > 0 ? static_cast<size_t>(endBlock) : 0;
    std::vector<uint8_t> modes(blocks);
    for (size_t i = 0; i < blocks; ++i) modes[i] = restSize ? static_cast<uint8_t>(rest[i % restSize] & 0x3F) : 0;
    std::vector<uint32_t> residuals(residualCount);
    for (size_t i = 0; i < residualCount && restSize; ++i) residuals[i] = rest[i % restSize] * 0x01030507u;
    std::vector<uint32_t> prev(static_cast<size_t>(width), 0x80808080u), row(static_cast<size_t>(width));
    uint32_t last = 0;
    ReconstructRowBlocks(prev.data(), row.data(), width, firstBlock, endBlock, modes.data(), resStride,
                         residuals.data(), residuals.size(), start, oddShift, flags, &last);
    return 0;
}
