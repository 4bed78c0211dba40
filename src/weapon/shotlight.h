// Lights and muzzle effects of projectiles: the model lighting's query, the muzzle lights,
// explosion flashes, muzzle quads and gun smoke.
#pragma once
#include "core/types.h"

struct FxLightEntry;
struct PropRecord;
struct Vector3;

// The three nearest projectile lights of a point (index -1: no light there).
void shotNearestLights(i32 unused0, i32 unused1, const f32 position[3], i32 room, FxLightEntry* out[3]);
// The muzzle-flash light colour of a projectile type (0..1 components); black for none.
void shotFlashColour(i32 shotType, f32 out[3]);

i32 shotEnableMuzzleLights(i32 on);            // the old setting
void shotAddMuzzleLight(PropRecord* object, u32 colour);  // colour: alpha 0x80, blue, green, red low
void shotAddFlash(const Vector3* position, u32 colour);
void shotGunSmoke(u32 viewMask, const Vector3* position, const Vector3* direction, f32 strength, i32 kind,
                  i32 withQuad);
// The early tick's flash, muzzle-light and muzzle-quad advance, before the projectiles run.
void shotLightsTick();
// The restart's share: the muzzle-light and flash lists and the muzzle quads emptied.
void shotEffectsRestart();
void shotMuzzleQuadsDraw();
