// Moving objects (type 0x4000000): animated props whose model movement per frame is measured.
#pragma once
#include "core/types.h"

struct PropRecord;

constexpr u32 PROP_TYPE_MOVING = 0x4000000;
constexpr i32 PROPVEL_MAX = 10;

struct PropVelRecord {
    f32 position[3];      // the model root's translation this frame
    f32 previous[3];      // the same one frame earlier
    f32 delta[3];         // position - previous (world units per frame)
};
static_assert(sizeof(PropVelRecord) == 36);

void propVelMake();       // registers create, free and early update of the type
void propvelMake();       // the start-up list's step: propVelMake
void propVelReset();      // prop restart: the pool of 10 free records
void propVelLevelEnd();   // the pool emptied
u32 propVelCreate(PropRecord* prop, uptr arg);
u32 propVelFree(PropRecord* prop, uptr arg);
u32 propVelUpdate(PropRecord* prop, uptr arg);
i32 propVelFreeCount();
