// Cupboards (objects of type 0x200000): one hinged panel that characters open by hand and the
// player hides behind; the level's cupboard rows, the panel's update and what the player's
// cupboard mode and the searching guards ask.
#pragma once
#include "core/types.h"

#include <cstddef>

struct PropRecord;

constexpr u32 PROP_TYPE_CUPBOARD = 0x200000;
constexpr i32 CUPBOARD_POOL_SIZE = 20;

// flags bits.
constexpr u32 CUPBOARD_RELEASED = 1u << 1;      // the panel may close; the cupboard is not usable
constexpr u32 CUPBOARD_SOUND_PLAYED = 1u << 2;
constexpr u32 CUPBOARD_PULLED_OUT = 1u << 3;
constexpr u32 CUPBOARD_OCCUPIED = 1u << 4;
// states.
constexpr i32 CUPBOARD_IDLE = 0;
constexpr i32 CUPBOARD_OPENING = 1;
constexpr i32 CUPBOARD_CLOSING = 3;

struct CupboardRecord {
    i32 kind;              // 1 the panel turns about y, 2 about x
    i32 state;
    i32 occupancy;         // 0 nobody, 1 someone inside, 2 opened from outside
    u32 flags;             // CUPBOARD_*
    f32 speed;             // radians per tick
    f32 angle;             // 0 closed .. -pi/2 open
    f32 push;              // kept by the hinged-panel collision
    u32 user;              // handle of the character opening it or getting in
    Ptr32<PropRecord> occupant;
    Ptr32<PropRecord> prop;
    i32 openSound;
    i32 closeSound;
};
static_assert(sizeof(CupboardRecord) == 48);
static_assert(offsetof(CupboardRecord, user) == 28);

void cupboardMake();
void cupboardAlloc();   // prop reset: the 20 rows from level memory
void cupboardReset();   // prop restart: the rows and their count cleared
i32 cupboardCount();
// The next row for a placed cupboard (kind, sounds, object, its extension); null (logged)
// when all 20 are in use.
CupboardRecord* cupboardAttach(PropRecord* prop, i32 kind, i32 openSound, i32 closeSound);
CupboardRecord* cupboardOf(const PropRecord* prop);

u32 cupboardBuildMatrix(PropRecord* prop, uptr arg);   // type slot 2
void cupboardOpen(PropRecord* prop, i32 chrHandle);     // per-prop use slot
bool cupboardCanUse(PropRecord* prop);
void cupboardSetOccupant(PropRecord* prop, PropRecord* chrProp);
void cupboardRelease(PropRecord* prop);
void cupboardForceOpen(PropRecord* prop);
void cupboardPullOut(PropRecord* prop);
PropRecord* cupboardGetOccupant(PropRecord* prop);
void cupboardEnemyAnims(PropRecord* prop, i32* grab, i32* pulled, i32* close);
void cupboardUpdate(PropRecord* prop, i32 arg);         // per-prop slot 3 while in use
void cupboardIdleTick(PropRecord* prop, i32 arg);       // per-prop slot 3 while idle
void cupboardDebugDraw();
