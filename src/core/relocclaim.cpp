/*
 * Keeps one bit per 4-byte word of the image being relocated. A scope that does not lie inside the
 * open one sets the base and size and clears the bits it needs. relocClaim tests the whole range
 * before marking it, so a refused range leaves no bits behind.
 */
#include "core/relocclaim.h"

#include "core/mem.h"

#include <cstring>

namespace {

// Every image lies in the game's memory buffer: one bit per word of it is enough.
constexpr u32 CLAIM_WORDS = MEM_BUFFER_SIZE / 4 / 32 + 1;
u32 s_bits[CLAIM_WORDS];
const u8* s_base;
u32 s_size;
i32 s_depth;

bool claimTest(u32 w) { return (s_bits[w >> 5] >> (w & 31)) & 1u; }
void claimSet(u32 w) { s_bits[w >> 5] |= 1u << (w & 31); }

// The words of a range inside the open scope's image, or false.
bool claimWords(const void* p, u64 bytes, u32* first, u32* end) {
    const u8* at = static_cast<const u8*>(p);
    // The count is compared with the bytes left after the start, not added to the offset, so a
    // huge count cannot wrap past the check.
    if (!s_base || at < s_base || static_cast<u64>(at - s_base) > s_size || bytes > s_size - static_cast<u64>(at - s_base))
        return false;
    // Both ends round outward: 4 bytes at offset 6 touch words 1 and 2, so end is 3.
    const u64 off = static_cast<u64>(at - s_base);
    *first = static_cast<u32>(off / 4);
    *end = static_cast<u32>((off + bytes + 3) / 4);
    return true;
}

}  // namespace

RelocClaimScope::RelocClaimScope(const u8* base, u32 size) {
    const bool inside = s_depth > 0 && base >= s_base && static_cast<u64>(base - s_base) + size <= s_size;
    if (!inside) {
        s_base = base;
        s_size = size > MEM_BUFFER_SIZE ? MEM_BUFFER_SIZE : size;
        std::memset(s_bits, 0, (s_size / 4 / 32 + 1) * 4u);
    }
    ++s_depth;
}

RelocClaimScope::~RelocClaimScope() {
    if (--s_depth == 0) s_base = nullptr;
}

bool relocClaimed(const void* p, u64 bytes) {
    u32 first, end;
    if (!claimWords(p, bytes, &first, &end)) return false;
    for (u32 w = first; w < end; ++w)
        if (claimTest(w)) return true;
    return false;
}

bool relocClaim(const void* p, u64 bytes) {
    u32 first, end;
    if (!claimWords(p, bytes, &first, &end) || relocClaimed(p, bytes)) return false;
    for (u32 w = first; w < end; ++w) claimSet(w);
    return true;
}
