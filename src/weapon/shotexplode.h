// What the damage code and the props ask of the projectiles: explosions, nearby detonations
// and the projectile types' hurt flash (the type flags are in weapon/shot.h).
#pragma once
#include "core/types.h"

struct PropRecord;
struct ProjectileRecord;
struct Vector3;

// An explosion of a kind (0..25) at a position, its burst along the normal (null: up);
// `credited` takes the damage's credit, `exploding` is the object that blew up. The lasting
// record, or null for an instant kind or a kind outside the table.
ProjectileRecord* shotExplode(i32 kind, i32 causeType, const Vector3* position, const Vector3* normal,
                              PropRecord* credited, PropRecord* exploding);
void shotDetonateNearby(const Vector3* pos, f32 radius, PropRecord* attacker);
// The hurt flash of a projectile type; false for none.
bool shotTypeHurtFlash(i32 projType, f32* strength, f32* fade);

i32 shotExplodeCallsForTests();
i32 shotDetonateNearbyCallsForTests();
