// Blocks taken from the system in whole pages and handed back to it when they are let go,
// for large buffers such as a picture's pixels. The allocator keeps what is freed for its
// heap (one heap per thread that allocates), so pictures decoded on workers and dropped
// later would leave their memory with those heaps; a mapped block is gone when it is
// released. Any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace platform {

// A block of bytes (zero-filled, aligned to a page); null when the system refuses it.
void* MapPages(size_t bytes);
// Lets go of a block MapPages gave for the same bytes; null does nothing.
void UnmapPages(void* block, size_t bytes);

// A few blocks of MapPages that were let go, kept for the next request of the same size.
// A new block's pages each cost the system a fault and a clearing at their first touch,
// several times what writing them costs; a buffer that follows another of its size (a
// picture decoded after one of its size was dropped) takes the pages that one had
// instead. What is kept is bounded: blocks of one size while their bytes stay within
// bytesPerSize (always the latest one), all blocks within bytes, the ones let go longest
// ago leaving first; whatever is not kept goes back to the system at once. Any thread.
class PageBlockCache {
public:
    PageBlockCache(size_t bytes, size_t bytesPerSize) : m_limit(bytes), m_limitPerSize(bytesPerSize) {}
    // Gives back what it keeps.
    ~PageBlockCache() { Clear(); }
    PageBlockCache(const PageBlockCache&) = delete;
    PageBlockCache& operator=(const PageBlockCache&) = delete;

    // A block of bytes: the block of that size let go last, holding what it held then,
    // or else a new one from MapPages (zero-filled); null when the system refuses it.
    void* Take(size_t bytes);
    // Keeps a block that Take or MapPages gave for the same bytes, within the bounds
    // (giving back the kept blocks it displaces), or gives it back; null does nothing.
    void Give(void* block, size_t bytes);
    // Gives back every kept block.
    void Clear();
    size_t KeptBytes() const;
    size_t KeptBlocks() const;

    // The most blocks kept at once, whatever their bytes.
    static constexpr size_t kMaxKeptBlocks = 64;

private:
    struct Kept {
        void* block = nullptr;
        size_t bytes = 0;
        uint64_t order = 0;  // higher: let go later
    };
    // Under the lock: the slot of the block of bytes (0: of any size) let go longest ago,
    // m_count when there is none; the bytes kept in blocks of that size; moving slot i's
    // block to the blocks to give back.
    size_t Oldest(size_t bytes) const;
    size_t KeptOfSize(size_t bytes) const;
    void Drop(size_t i, Kept* out, size_t* outCount);

    const size_t m_limit;
    const size_t m_limitPerSize;
    mutable std::mutex m_mutex;  // guards what follows
    Kept m_kept[kMaxKeptBlocks];
    size_t m_count = 0;
    size_t m_keptBytes = 0;
    uint64_t m_nextOrder = 0;
};

}  // namespace platform
