// Pickups: the type registration and level hooks.
#pragma once
#include "core/types.h"

void pickupInit();  // the pickup type's registrations (none yet)
void pickupMake();  // the start-up list's step: pickupInit
void pickupResetAfter();
void pickupRestartAfter();
void pickupLevelEnd();
struct PropRecord;
constexpr u32 PROP_TYPE_PICKUP = 0x40;

// An item definition: the kind, index and ammunition row of a pickup row name one.
struct PickupDef {
    i32 word0, word1;
    i32 propDef;         // the two prop definitions the level preloads
    i32 propDef2;
};
const PickupDef* pickupFindDef(i32 kind, i32 index, i32 ammoRow);  // null when none
PropRecord* pickupCreateAtPad(u32 flags, i32 kind, i32 item, i32 pad, i32 argument, i32 ammoType1, i32 amount1,
                              i32 ammoType2, i32 amount2);
void pickupMarkTaken(PropRecord* object);
// The pickups created since the level reset, with what they were made from (tests, checks).
struct PickupMade {
    i32 kind, item, pad, ammoType1, amount1, ammoType2, amount2;
    u32 flags;
};
i32 pickupMadeCount();
const PickupMade* pickupMade(i32 i);
