#include "core/lowmem.h"
#include "core/ptr32.h"

#include <sys/mman.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

void* lowmemMap(std::size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (reinterpret_cast<std::uintptr_t>(p) + size > 0x100000000ull) {
        munmap(p, size);
        return nullptr;
    }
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
