// Decals: their level hooks.
#pragma once
#include "core/types.h"

void decalResetAfter();
void decalRestartAfter();
void decalUpdate();
void decalLevelEnd();

// A particle colour (0xRRGGBB00) tinted by the light of a room; passes it through until room
// lighting of decals exists.
u32 decalRoomTint(u32 colour, i32 room);

struct PropRecord;
struct Vector3;
// Impact marks of projectiles and explosions (variant: the mark's material); until impact
// decals are drawn the request is only noted.
void fxDecalAddImpact(i32 projType, i32 variant, i32 room, PropRecord* object, const Vector3* position,
                      const Vector3* direction);
// A hit splash on a character's body; noted until hit splashes are drawn.
void fxHitSplashAdd(PropRecord* chrObject, const Vector3* position, const Vector3* direction);
