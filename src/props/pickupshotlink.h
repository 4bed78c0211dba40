// What the projectiles ask of the pickups: a thrown weapon's pickup and its back link to the
// projectile that flies it.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

PropRecord* pickupCreate(u32 flags, i32 kind, i32 item, const Vector3* position, i32 preset, i32 a6, i32 a7,
                         i32 a8, i32 a9, i32 a10);
void pickupShotLinkSet(PropRecord* pickup, void* record);  // the word after the link is set to 0
void pickupShotLinkClear(PropRecord* pickup);
