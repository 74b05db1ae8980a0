// Memory-to-memory zlib streams, through the zlib library.
#pragma once
#include <cstdint>

// Expands a zlib stream. Returns the bytes produced, 0 on failure: a corrupt or
// truncated stream, or output larger than capacity (reported on the error channel).
// A null destination only measures (capacity 0 = no limit then). With a destination
// the capacity is the room it has; no byte is written beyond it.
uint32_t InflateToBuffer(const void* source, uint32_t sourceLength, void* destination, uint32_t capacity);
// Compresses into a zlib stream at the library's default level; same conventions.
uint32_t DeflateToBuffer(const void* source, uint32_t sourceLength, void* destination, uint32_t capacity);
