// Stand-ins until the character record keeps these: the values live beside the records, by
// slot, and nothing but the gun code and tests sets them.
#include "character/chrgunstate.h"

#include "character/chrrecord.h"

#include <cstring>

namespace {
constexpr i32 SLOTS = 64;
u32 s_instant[SLOTS];
f32 s_seconds[SLOTS];
i32 s_shots[SLOTS];
f32 s_none;
i32 s_noShots;
bool inRange(const ChrRecord* chr) { return chr && chr->slot >= 0 && chr->slot < SLOTS; }
}  // namespace

u32 chrInstantDraw(const ChrRecord* chr) { return inRange(chr) ? s_instant[chr->slot] : 0u; }

void chrSetInstantDraw(ChrRecord* chr, u32 on) {
    if (inRange(chr)) s_instant[chr->slot] = on ? 1u : 0u;
}

f32* chrSecondsSinceShot(ChrRecord* chr) { return inRange(chr) ? &s_seconds[chr->slot] : &s_none; }

i32* chrShotCount(ChrRecord* chr) { return inRange(chr) ? &s_shots[chr->slot] : &s_noShots; }

void chrGunStateReset() {
    std::memset(s_seconds, 0, sizeof s_seconds);
    std::memset(s_shots, 0, sizeof s_shots);
}
