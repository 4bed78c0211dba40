// What explosions ask of the props: debris thrown from a point, and the explosion hook.
#pragma once
#include "core/types.h"

struct Vector3;

void propSpawnDebris(i32 kind, const Vector3* position, const Vector3* direction, i32 count, f32 floorY);
// Called by every lasting explosion with its centre and squared damage radius; 0.
i32 propExplosionHook(const Vector3* position, f32 radiusSq);
// Test hook: debris calls and explosion-hook calls since start-up.
i32 propSpawnDebrisCallsForTests();
i32 propExplosionHookCallsForTests();
