/*
 * Maps private, zero-filled pages from the system and keeps returned blocks so that a later
 * request of exactly the same size can reuse one. Take hands out a kept block or maps a new one,
 * Give stores a block after evicting older ones to fit the limits, and Clear empties the cache.
 * One mutex guards the array, its count and the byte total, while mapping and unmapping run
 * outside it. A reused block still holds its old contents, unlike a freshly mapped one.
 */
#include "platform/page_memory.h"

#include <sys/mman.h>

namespace platform {

void* MapPages(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void UnmapPages(void* block, size_t bytes) {
    if (block) ::munmap(block, bytes);
}

void* PageBlockCache::Take(size_t bytes) {
    void* block = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t found = m_count;
        for (size_t i = 0; i < m_count; ++i)
            if (m_kept[i].bytes == bytes && (found == m_count || m_kept[i].order > m_kept[found].order)) found = i;
        if (found < m_count) {
            block = m_kept[found].block;
            m_keptBytes -= bytes;
            // The last entry fills the gap, so a position says nothing about age; only the order
            // field does.
            m_kept[found] = m_kept[--m_count];
        }
    }
    return block ? block : MapPages(bytes);
}

// Returns m_count when nothing matches; a size of 0 matches every block.
size_t PageBlockCache::Oldest(size_t bytes) const {
    size_t oldest = m_count;
    for (size_t i = 0; i < m_count; ++i)
        if ((bytes == 0 || m_kept[i].bytes == bytes) && (oldest == m_count || m_kept[i].order < m_kept[oldest].order))
            oldest = i;
    return oldest;
}

size_t PageBlockCache::KeptOfSize(size_t bytes) const {
    size_t kept = 0;
    for (size_t i = 0; i < m_count; ++i)
        if (m_kept[i].bytes == bytes) kept += bytes;
    return kept;
}

// The caller holds m_mutex and unmaps what lands in out after releasing it.
void PageBlockCache::Drop(size_t i, Kept* out, size_t* outCount) {
    out[(*outCount)++] = m_kept[i];
    m_keptBytes -= m_kept[i].bytes;
    m_kept[i] = m_kept[--m_count];
}

// With a per-size limit of 100 and two 40-byte blocks kept, a third evicts one: 80 + 40 exceeds
// 100, 40 + 40 does not.
void PageBlockCache::Give(void* block, size_t bytes) {
    if (!block) return;
    // Given back once the lock is left: the system's unmapping takes a while.
    Kept out[kMaxKeptBlocks + 1];
    size_t outCount = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (bytes > m_limit) {
            out[outCount++] = Kept{block, bytes, 0};
        } else {
            // The oldest of its size leave while the size would hold more than its share,
            // then the oldest of all while the whole would.
            for (size_t i = Oldest(bytes); i < m_count && KeptOfSize(bytes) + bytes > m_limitPerSize; i = Oldest(bytes))
                Drop(i, out, &outCount);
            while (m_count == kMaxKeptBlocks || m_keptBytes + bytes > m_limit) Drop(Oldest(0), out, &outCount);
            m_kept[m_count++] = Kept{block, bytes, m_nextOrder++};
            m_keptBytes += bytes;
        }
    }
    for (size_t i = 0; i < outCount; ++i) UnmapPages(out[i].block, out[i].bytes);
}

void PageBlockCache::Clear() {
    Kept out[kMaxKeptBlocks];
    size_t outCount = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (m_count > 0) Drop(m_count - 1, out, &outCount);
    }
    for (size_t i = 0; i < outCount; ++i) UnmapPages(out[i].block, out[i].bytes);
}

size_t PageBlockCache::KeptBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keptBytes;
}

size_t PageBlockCache::KeptBlocks() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

}  // namespace platform
