// Until the reaction behaviours own it, a hit character plays its hit reaction for the side
// the hit came from, as the default reaction to a shot does.
#include "enemy/aihitreaction.h"

#include "anim/animhitreact.h"
#include "character/damage.h"
#include "enemy/aihitside.h"

i32 aiHitSideOf(PropRecord* object, const DamageRecord* damage) {
    return damage && damage->hitNormal ? chrGetHitSide(object, damage->hitNormal.get(), 0) : 0;
}

void aiHitReaction(PropRecord* object, i32, DamageRecord* damage) {
    animPlayHitReaction(object, aiHitSideOf(object, damage), damage);
}
