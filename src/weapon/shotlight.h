// Lights and muzzle effects of projectiles: the model lighting's query, the muzzle lights,
// explosion flashes, muzzle quads and gun smoke.
#pragma once
#include "core/types.h"

struct FxLightEntry;
struct PropRecord;
struct Vector3;

// The three nearest projectile lights of a point (index -1: no light there).
void shotNearestLights(i32 unused0, i32 unused1, const f32 position[3], i32 room, FxLightEntry* out[3]);
void shotRebuildLightList();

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
// Marks what sticks to the object a view looks out of (null: clears every mark).
void shotHideStuckInView(PropRecord* object);

// Draw handlers of the type table.
struct ProjectileRecord;
void shotDrawRocketGlow(ProjectileRecord* record);
void shotDrawBolt(ProjectileRecord* record);
void shotDrawBoltFadeIn(ProjectileRecord* record);
void shotDrawRing(ProjectileRecord* record);
void shotDrawSpriteGlow(ProjectileRecord* record);    // type 28
void shotDrawSpriteSpark(ProjectileRecord* record);   // types 34 and 41
void shotDrawSpriteSpin(ProjectileRecord* record);    // type 35
// The side and up axes of a unit flight direction (not normalised).
void shotFlightAxes(const Vector3* forward, Vector3* side, Vector3* up);

i32 shotMuzzleLightCountForTests();
i32 shotFlashCountForTests();
i32 shotMuzzleQuadAlphaForTests(i32 index);
i32 shotMuzzleQuadCursorForTests();
i32 shotLightFrameForTests();
