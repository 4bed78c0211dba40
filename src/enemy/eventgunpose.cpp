#include "enemy/event.h"

#include "anim/anim.h"

// An aimed look at an event of kind bit 30 needs animation flag 8; every other kind one of
// flags 26 and 27.
bool eventAnimAllowsAim(i32 animId, u32 kindBits) {
    const u64 need = (kindBits >> 30 & 1) ? ANIMFLAG(8) : (ANIMFLAG(26) | ANIMFLAG(27));
    return (animGetFlags(animId) & need) != 0;
}

i32 eventKindWantsGunPose(i32 id, u32 kindBits) { return eventAnimAllowsAim(id, kindBits) ? 1 : 0; }
