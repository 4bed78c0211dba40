// What the damage code asks of the projectiles: explosions, nearby detonations and the hurt
// flash of a projectile type.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

void shotExplode(i32 kind, i32 power, const Vector3* pos, const Vector3* normal, PropRecord* attacker,
                 PropRecord* source);
void shotDetonateNearby(const Vector3* pos, f32 radius, PropRecord* attacker);
// The hurt flash of a projectile type; false for none.
bool shotTypeHurtFlash(i32 projType, f32* strength, f32* fade);

i32 shotExplodeCallsForTests();
i32 shotDetonateNearbyCallsForTests();
