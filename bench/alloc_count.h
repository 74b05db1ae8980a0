// Counting of heap allocations for the benchmark programs: including this header in
// one source file of a program replaces the global operator new with one that counts
// every call in g_allocations (the memory comes from malloc, the matching delete gives
// it back to free).
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

inline std::atomic<uint64_t> g_allocations{0};

namespace alloccount {
inline void* Counted(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
}  // namespace alloccount

void* operator new(size_t size) {
    if (void* p = alloccount::Counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (void* p = alloccount::Counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return alloccount::Counted(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return alloccount::Counted(size); }
// This operator new takes its memory from malloc, so free is the matching release
// (the compiler cannot see that pairing).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
