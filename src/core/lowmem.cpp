/*
 * Hands out memory below 4 GiB, either as whole mappings or from a small heap built on them. A
 * heap request is rounded up to a power-of-two class and served from that class's list of freed
 * blocks, or else cut from the current 1 MiB chunk; larger requests get a mapping of their own. A
 * 16-byte header in front of the returned pointer tells lowmemFree which route the block took. The
 * lists and the chunk cursor are shared without a lock.
 */
#include "core/lowmem.h"
#include "core/ptr32.h"

#include <sys/mman.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

void* lowmemMap(std::size_t size, bool largePages) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // The end is tested as well as the start, because every byte of the block must be addressable
    // in 32 bits.
    if (reinterpret_cast<std::uintptr_t>(p) + size > 0x100000000ull) {
        munmap(p, size);
        return nullptr;
    }
    if (largePages) madvise(p, size, MADV_HUGEPAGE);  // only advice: refused, the pages stay small
    return p;
}

void lowmemUnmap(void* p, std::size_t size) {
    if (p) munmap(p, size);
}

void ptr32Refuse(const char* fieldType, std::uintptr_t address) {
    std::fprintf(stderr, "fatal: %s cannot hold address %#llx (above 4 GiB)\n", fieldType,
                 static_cast<unsigned long long>(address));
    std::fflush(stderr);
    std::abort();
}

namespace {

// Size classes of 16 << k bytes up to 64 KiB; larger blocks get pages of their own.
constexpr int LOWHEAP_CLASSES = 13;
constexpr std::size_t LOWHEAP_HEADER = 16;
constexpr std::size_t LOWHEAP_CHUNK = 1u << 20;
constexpr std::uint32_t LOWHEAP_LARGE = 0xFFFFFFFFu;

// The link overlays the block's header, so a freed block loses its class index until lowmemAlloc
// writes it again.
struct LowFreeBlock { LowFreeBlock* next; };

LowFreeBlock* s_lowFree[LOWHEAP_CLASSES];
unsigned char* s_lowCursor;
unsigned char* s_lowEnd;

int lowClassOf(std::size_t total) {
    int k = 0;
    while ((std::size_t{16} << k) < total) ++k;
    return k;
}

}  // namespace

void* lowmemAlloc(std::size_t size) {
    std::size_t total = size + LOWHEAP_HEADER;
    if (size > (std::size_t{16} << (LOWHEAP_CLASSES - 1)) - LOWHEAP_HEADER) {
        std::size_t pages = (total + 4095) & ~std::size_t{4095};
        auto* p = static_cast<unsigned char*>(lowmemMap(pages));
        if (!p) return nullptr;
        reinterpret_cast<std::uint32_t*>(p)[0] = LOWHEAP_LARGE;
        reinterpret_cast<std::uint32_t*>(p)[1] = static_cast<std::uint32_t>(pages >> 12);
        return p + LOWHEAP_HEADER;
    }
    // For example, 100 bytes make a total of 116, which lands in class 3 (128 bytes).
    int k = lowClassOf(total);
    unsigned char* block;
    if (s_lowFree[k]) {
        block = reinterpret_cast<unsigned char*>(s_lowFree[k]);
        s_lowFree[k] = s_lowFree[k]->next;
    } else {
        std::size_t bytes = std::size_t{16} << k;
        if (!s_lowCursor || static_cast<std::size_t>(s_lowEnd - s_lowCursor) < bytes) {
            // Whatever remains of the old chunk is dropped. Recycled blocks keep their old
            // contents, so callers cannot count on zeroed memory.
            s_lowCursor = static_cast<unsigned char*>(lowmemMap(LOWHEAP_CHUNK));
            if (!s_lowCursor) return nullptr;
            s_lowEnd = s_lowCursor + LOWHEAP_CHUNK;
        }
        block = s_lowCursor;
        s_lowCursor += bytes;
    }
    reinterpret_cast<std::uint32_t*>(block)[0] = static_cast<std::uint32_t>(k);
    return block + LOWHEAP_HEADER;
}

void lowmemFree(void* p) {
    if (!p) return;
    unsigned char* block = static_cast<unsigned char*>(p) - LOWHEAP_HEADER;
    std::uint32_t k = reinterpret_cast<std::uint32_t*>(block)[0];
    if (k == LOWHEAP_LARGE) {
        lowmemUnmap(block, std::size_t{reinterpret_cast<std::uint32_t*>(block)[1]} << 12);
        return;
    }
    auto* f = reinterpret_cast<LowFreeBlock*>(block);
    f->next = s_lowFree[k];
    s_lowFree[k] = f;
}
