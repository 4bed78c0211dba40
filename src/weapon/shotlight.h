// Lights of projectiles for the model lighting.
#pragma once
#include "core/types.h"

struct FxLightEntry;

// The three nearest projectile lights of a point (index -1: no light there).
void shotNearestLights(i32 unused0, i32 unused1, const f32 position[3], i32 room, FxLightEntry* out[3]);
// The muzzle-flash light colour of a projectile type (0..1 components); black for none.
void shotFlashColour(i32 shotType, f32 out[3]);
