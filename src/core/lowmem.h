// Memory mapped below 4 GiB, so that Ptr32 fields may point into it.
#pragma once
#include <cstddef>

// Maps `size` bytes of zeroed, read-write memory below 4 GiB; null when that fails.
void* lowmemMap(std::size_t size);
void lowmemUnmap(void* p, std::size_t size);

// A small heap below 4 GiB for host objects that game records point to (textures,
// surfaces, meshes). One thread, like the game; blocks are 16-byte aligned.
void* lowmemAlloc(std::size_t size);
void lowmemFree(void* p);
