// Reads of the sound-decoder fuzz targets: every read must return within the bytes asked.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

// Reads bytes (at most the buffer's size) and stops the run when the count is out of range.
template <class Decoder>
int32_t CheckedRead(Decoder& d, std::vector<uint8_t>& buf, int32_t bytes) {
    const int32_t got = d.Read(buf.data(), bytes);
    if (got < 0 || got > bytes) std::abort();
    return got;
}

// Reads in pieces of the given size until the decoder has nothing more, or after at most
// `pieces` of them (the data is bounded, so a decoder that keeps delivering ends too).
template <class Decoder>
void ReadToEnd(Decoder& d, std::vector<uint8_t>& buf, int32_t piece, int pieces) {
    for (int i = 0; i < pieces && CheckedRead(d, buf, piece) != 0; ++i) {}
}
