/*
 * Replaces malloc and the global new and delete for the whole binary: malloc and new each bump one
 * shared counter, which benchAllocCount() reads. Callers subtract two readings; frees never lower
 * it.
 */
#include "bench/alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc(std::size_t size);

namespace {
std::atomic<std::uint64_t> s_allocs{0};
}

std::uint64_t benchAllocCount() { return s_allocs.load(std::memory_order_relaxed); }

extern "C" void* malloc(std::size_t size) {
    s_allocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* operator new(std::size_t size) {
    s_allocs.fetch_add(1, std::memory_order_relaxed);
    // Calls __libc_malloc, not malloc, so one new counts once.
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
