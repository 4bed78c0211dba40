// A character's hand slots and reserve. The caps of the ammunition types come with the gun
// definitions: until then a reserve takes every round it is given.
#include "weapon/gunchr.h"

#include "character/chrrecord.h"

#include <cstring>

void gunChrHandReset(ChrGunHand* hand, ChrRecord* owner) {
    std::memset(hand, 0, sizeof *hand);
    hand->gun = -1;
    hand->owner = owner;
    hand->ticksSinceShot = hand->ticksSinceShotMode1 = 1000;
    hand->fireSound = -1;
}

i32 gunAddAmmo(ChrRecord* chr, i32 ammoType, i32 count) {
    if (!chr || ammoType < 0 || ammoType >= 13 || count <= 0) return 0;
    chr->ammo[ammoType] += static_cast<u32>(count);
    return count;
}

void gunChrHandReturnAmmo(ChrRecord* chr, ChrGunHand* hand) {
    for (i32 t = 0; t < 13; ++t) {
        if (hand->loaded[t] > 0) chr->ammo[t] += static_cast<u32>(hand->loaded[t]);
        hand->loaded[t] = 0;
    }
    hand->gun = -1;
}

// The fire modes come with the gun definitions: no mode has a flag yet.
i32 gunModeHasFlag(i32, i32, u32) { return 0; }
