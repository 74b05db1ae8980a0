// The blocks of pages kept for the next request of their size: handed out again, kept
// within their bounds, the rest given back to the system at once, on any thread.
#include "platform/page_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kKiB = 1024;

// Whether the system still has the block mapped (mincore refuses a range with no mapping).
bool Mapped(void* block, size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    errno = 0;
    return mincore(block, bytes, resident.data()) == 0 || errno != ENOMEM;
}

TEST(PageBlockCache, ABlockLetGoIsHandedOutAgainForItsSizeAsItWas) {
    platform::PageBlockCache cache(8 * 1024 * kKiB, 1024 * kKiB);
    auto* block = static_cast<uint32_t*>(cache.Take(256 * kKiB));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0u) << "a new block holds zeros";
    block[0] = 0x600DF00D;
    cache.Give(block, 256 * kKiB);
    EXPECT_EQ(cache.KeptBytes(), 256 * kKiB);
    // Another size gets a block of its own.
    void* other = cache.Take(512 * kKiB);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, block);
    EXPECT_EQ(cache.KeptBlocks(), 1u);
    auto* again = static_cast<uint32_t*>(cache.Take(256 * kKiB));
    EXPECT_EQ(again, block);
    EXPECT_EQ(again[0], 0x600DF00Du) << "the block kept what it held";
    EXPECT_EQ(cache.KeptBlocks(), 0u);
    EXPECT_EQ(cache.KeptBytes(), 0u);
    // Of two blocks of one size, the one let go last comes first.
    void* second = cache.Take(512 * kKiB);
    ASSERT_NE(second, nullptr);
    cache.Give(other, 512 * kKiB);
    cache.Give(second, 512 * kKiB);
    EXPECT_EQ(cache.Take(512 * kKiB), second);
    EXPECT_EQ(cache.Take(512 * kKiB), other);
    cache.Give(other, 512 * kKiB);
    cache.Give(second, 512 * kKiB);
    cache.Give(again, 256 * kKiB);
    EXPECT_EQ(cache.KeptBlocks(), 3u);
    cache.Clear();
    EXPECT_EQ(cache.KeptBlocks(), 0u);
    EXPECT_FALSE(Mapped(block, 256 * kKiB));
}

// Each case lets go of blocks in order into a cache of 1 MiB with 256 KiB a size and
// tells which of them are still kept; every other one must be unmapped at once.
TEST(PageBlockCache, KeepsWithinItsBoundsAndGivesTheRestBack) {
    struct Case {
        const char* what;
        std::vector<size_t> kib;   // the blocks let go, in order
        std::vector<size_t> kept;  // the indices of those kept at the end
    } cases[] = {
        {"blocks of one size within its share", {128, 128}, {0, 1}},
        {"one size over its share: the oldest go", {128, 128, 128, 128}, {2, 3}},
        {"a block larger than a size's share: the latest alone", {384, 384, 384}, {2}},
        {"more than the whole: the oldest of any size go", {300, 308, 316, 324}, {1, 2, 3}},
        {"a block larger than the whole is not kept", {128, 2048}, {0}},
        {"the whole filled by other sizes, then a large one", {256, 252, 248, 244, 900}, {4}},
    };
    for (const Case& c : cases) {
        platform::PageBlockCache cache(1024 * kKiB, 256 * kKiB);
        std::vector<void*> blocks;
        for (size_t kib : c.kib) blocks.push_back(platform::MapPages(kib * kKiB));
        for (size_t i = 0; i < blocks.size(); ++i) {
            ASSERT_NE(blocks[i], nullptr) << c.what;
            cache.Give(blocks[i], c.kib[i] * kKiB);
            EXPECT_LE(cache.KeptBytes(), 1024 * kKiB) << c.what;
        }
        size_t keptBytes = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), i) != c.kept.end();
            if (kept) keptBytes += c.kib[i] * kKiB;
            EXPECT_EQ(Mapped(blocks[i], c.kib[i] * kKiB), kept) << c.what << ": block " << i;
        }
        EXPECT_EQ(cache.KeptBlocks(), c.kept.size()) << c.what;
        EXPECT_EQ(cache.KeptBytes(), keptBytes) << c.what;
        cache.Clear();
        for (size_t i : c.kept) EXPECT_FALSE(Mapped(blocks[i], c.kib[i] * kKiB)) << c.what << ": cleared block " << i;
        EXPECT_EQ(cache.KeptBytes(), 0u) << c.what;
    }
}

TEST(PageBlockCache, KeepsNoMoreThanItsCountOfBlocks) {
    platform::PageBlockCache cache(size_t(1) << 30, size_t(1) << 30);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t count = platform::PageBlockCache::kMaxKeptBlocks + 8;
    std::vector<void*> blocks;
    for (size_t i = 0; i < count; ++i) {
        blocks.push_back(platform::MapPages((i + 1) * page));
        ASSERT_NE(blocks.back(), nullptr);
        cache.Give(blocks.back(), (i + 1) * page);
    }
    EXPECT_EQ(cache.KeptBlocks(), platform::PageBlockCache::kMaxKeptBlocks);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(Mapped(blocks[i], (i + 1) * page), i >= 8) << "block " << i;
}

// Threads take and let go of blocks of a few sizes at once: no block is handed to two
// of them at a time (each writes its mark over the block and finds it whole), and the
// cache stays within its bounds.
TEST(PageBlockCache, ThreadsTakeAndGiveAtOnce) {
    constexpr size_t kBytes = 1024 * kKiB, kPerSize = 256 * kKiB;
    platform::PageBlockCache cache(kBytes, kPerSize);
    const size_t sizes[] = {64 * kKiB, 128 * kKiB, 200 * kKiB};
    std::atomic<int> shared{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                const size_t bytes = sizes[size_t(t + i) % 3];
                auto* block = static_cast<unsigned char*>(cache.Take(bytes));
                if (!block) {
                    ++refused;
                    continue;
                }
                const unsigned char mark = static_cast<unsigned char>(t + 1);
                std::memset(block, mark, bytes);
                std::this_thread::yield();
                if (block[0] != mark || block[bytes / 2] != mark || block[bytes - 1] != mark) ++shared;
                cache.Give(block, bytes);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(shared.load(), 0) << "blocks handed to two threads at once";
    EXPECT_EQ(refused.load(), 0) << "blocks the system refused";
    EXPECT_LE(cache.KeptBytes(), kBytes);
    EXPECT_GE(cache.KeptBlocks(), 3u) << "a block of every size kept";
    EXPECT_LE(cache.KeptBlocks(), 4 + 2 + 1u) << "more blocks of a size than its share";
}

}  // namespace
