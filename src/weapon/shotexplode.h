// What the damage code asks of the projectiles: explosions, nearby detonations and the
// projectile type rows' damage words.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

constexpr u32 SHOT_TYPE_FLAG_MULTI_IMPACT = 0x2;
constexpr u32 SHOT_TYPE_FLAG_FIRE = 0x800;   // sets flammable props alight

void shotExplode(i32 kind, i32 power, const Vector3* pos, const Vector3* normal, PropRecord* attacker,
                 PropRecord* source);
void shotDetonateNearby(const Vector3* pos, f32 radius, PropRecord* attacker);
u32 shotTypeFlags(i32 projType);             // 0 outside the table
// The hurt flash of a projectile type; false for none.
bool shotTypeHurtFlash(i32 projType, f32* strength, f32* fade);

i32 shotExplodeCallsForTests();
i32 shotDetonateNearbyCallsForTests();
