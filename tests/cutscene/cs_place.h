// Kit-made files copied into level memory, where the game keeps what it reads.
#pragma once
#include <cstring>
#include <vector>

#include "core/mem.h"

inline u8* csTestPlace(const std::vector<uint8_t>& bytes) {
    u8* p = static_cast<u8*>(memAlloc(static_cast<u32>(bytes.size()), MEM_LEVEL));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}
