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
