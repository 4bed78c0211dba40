// Claims on the bytes of one file image that is relocated in place.
//
// A record that the relocation rewrites, or whose counts it checks and later code trusts,
// claims its bytes; a record that overlaps one already claimed is refused. So no relocation
// step rewrites what an earlier step checked, and no word is relocated twice. Claims are
// kept per 4-byte word. Scopes nest: a level image relocating the models inside it shares
// one set of claims with them.
#pragma once
#include "core/types.h"

class RelocClaimScope {
public:
    RelocClaimScope(const u8* base, u32 size);
    ~RelocClaimScope();
    RelocClaimScope(const RelocClaimScope&) = delete;
    RelocClaimScope& operator=(const RelocClaimScope&) = delete;
};

// True when the bytes [p, p + bytes) lie inside the open scope's image and none of their
// words is claimed yet; they are claimed then. False (nothing claimed) otherwise.
bool relocClaim(const void* p, u64 bytes);
// True when any word of [p, p + bytes) is claimed in the open scope.
bool relocClaimed(const void* p, u64 bytes);
