// Memory mapped below 4 GiB, so that Ptr32 fields may point into it.
#pragma once
#include <cstddef>

// Maps `size` bytes of zeroed, read-write memory below 4 GiB; null when that fails.
// `largePages`: the system may back it with large pages, so that first touching a big
// buffer costs one fault per large page rather than per page.
void* lowmemMap(std::size_t size, bool largePages = false);
void lowmemUnmap(void* p, std::size_t size);

// A small heap below 4 GiB for host objects that game records point to (textures,
// surfaces, meshes). One thread, like the game; blocks are 16-byte aligned.
void* lowmemAlloc(std::size_t size);
void lowmemFree(void* p);
