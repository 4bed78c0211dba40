// Stand-ins until the character record keeps these: the values live beside the records, by
// slot, and nothing but the gun code and tests sets them.
#include "character/chrgunstate.h"

#include "character/chrrecord.h"

namespace {
constexpr i32 SLOTS = 64;
u32 s_instant[SLOTS];
f32 s_seconds[SLOTS];
f32 s_none;
bool inRange(const ChrRecord* chr) { return chr && chr->slot >= 0 && chr->slot < SLOTS; }
}  // namespace

u32 chrInstantDraw(const ChrRecord* chr) { return inRange(chr) ? s_instant[chr->slot] : 0u; }

void chrSetInstantDraw(ChrRecord* chr, u32 on) {
    if (inRange(chr)) s_instant[chr->slot] = on ? 1u : 0u;
}

f32* chrSecondsSinceShot(ChrRecord* chr) { return inRange(chr) ? &s_seconds[chr->slot] : &s_none; }
