/*
 * Gives the decal interface empty level hooks and hands a colour back untinted, while the two add
 * requests leave an entry in the effect call log.
 */
#include "fx/decal.h"

#include "fx/fxcalllog.h"

// Stand-ins until decals exist.
void decalResetAfter() {}
void decalRestartAfter() {}
void decalUpdate() {}
void decalLevelEnd() {}
u32 decalRoomTint(u32 colour, i32) { return colour; }
void fxDecalAddImpact(i32 projType, i32 variant, i32 room, PropRecord*, const Vector3* position, const Vector3*) {
    (void)room;
    fxCallLog("fxDecalAddImpact", projType, variant, position);
}
void fxHitSplashAdd(PropRecord*, const Vector3* position, const Vector3*) { fxCallLog("fxHitSplashAdd", 0, 0, position); }
