// What the pickups ask of the guns: a weapon given to a character and the switch to a gun
// whose ammunition was just picked up.
#pragma once
#include "core/types.h"

struct ChrRecord;

void gunGiveWeapon(ChrRecord* chr, i32 heldWeapon);
void gunSelectOnNewAmmo(ChrRecord* chr, i32 ammoType, i32 reserveBefore);
// The calls made since the last clear (tests): each as {kind (1 give, 2 select), value}.
struct GunPickupCall {
    i32 kind, value;
};
i32 gunPickupCallCount();
const GunPickupCall* gunPickupCall(i32 i);
void gunPickupCallsClear();
