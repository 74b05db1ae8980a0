// Blocks taken from the system in whole pages and handed back to it when they are let go,
// for large buffers such as a picture's pixels. The allocator keeps what is freed for its
// heap (one heap per thread that allocates), so pictures decoded on workers and dropped
// later would leave their memory with those heaps; a mapped block is gone when it is
// released. Any thread.
#pragma once
#include <cstddef>

namespace platform {

// A block of bytes (zero-filled, aligned to a page); null when the system refuses it.
void* MapPages(size_t bytes);
// Lets go of a block MapPages gave for the same bytes; null does nothing.
void UnmapPages(void* block, size_t bytes);

}  // namespace platform
