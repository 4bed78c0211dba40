// Destructible props: the two damage handlers that make ordinary objects burn, fuse, topple,
// break and explode, their destruction effects and the destruction flag word.
#pragma once
#include "core/types.h"

struct PropRecord;

// The destruction flag word (the placement row's word 21).
constexpr u32 DESTRUCT_TOPPLES = 1u << 0;
constexpr u32 DESTRUCT_FLAMMABLE = 1u << 1;
constexpr u32 DESTRUCT_EXPLOSIVE = 1u << 2;
constexpr u32 DESTRUCT_FX_PRESET = 1u << 3;         // effect preset 20
constexpr u32 DESTRUCT_SPARKS = 1u << 4;
constexpr u32 DESTRUCT_DEBRIS_0 = 1u << 5;          // bits 5..10: debris kinds 0..5
constexpr u32 DESTRUCT_BREAKS = 1u << 12;
constexpr u32 DESTRUCT_KEEPS_HANDLER = 1u << 13;
constexpr u32 DESTRUCT_DEBRIS_9 = 1u << 14;         // bits 14..17: debris kinds 9..12
constexpr u32 DESTRUCT_DEBRIS_8 = 1u << 19;
constexpr u32 DESTRUCT_EXPLOSIONS_ONLY = 1u << 20;  // and fire
constexpr u32 DESTRUCT_NO_EXPLOSION_AT_ZERO = 1u << 21;
constexpr u32 DESTRUCT_BURNING_DEBRIS = 1u << 22;
constexpr u32 DESTRUCT_DEBRIS_13 = 1u << 23;

// Look flags of the prop's model instance.
constexpr u32 DESTRUCT_LOOK_INTACT = 2;
constexpr u32 DESTRUCT_LOOK_DAMAGED = 4;
constexpr u32 DESTRUCT_LOOK_DESTROYED = 8;
constexpr u32 DESTRUCT_LOOK_TOP_DESTROYED = 16;

constexpr i32 DESTRUCT_FUSE_TICKS = 7;
constexpr u32 DESTRUCT_PROP_ACTIVE = 0x4000000;

struct DestructState {
    u32 handle;                        // the prop the state belongs to
    u32 flags;                         // DESTRUCT_*
    i32 fuse;                          // ticks left while the fuse runs
    f32 threshold;                     // the staged handler's damaged stage
};
DestructState* destructState(PropRecord* prop);     // null for no prop
u32 destructFlagsOf(const PropRecord* prop);        // 0 for a prop that was never set up
// Gives a prop its destruction flags and a handler: the staged one when threshold > 0.
// The prop takes damage and starts intact.
void destructSetup(PropRecord* prop, u32 flags, f32 threshold);

void damageDestructible(void* record);
void damageDestructibleStaged(void* record);
void damageDestroyEffects(PropRecord* prop);
void damageTopple(PropRecord* prop, u32 fromHit, i32 projType);
void damageSimpleBreak(void* record);
void damageAddTen(PropRecord* prop);
void destructFuseTick(PropRecord* prop, i32 arg);   // per-prop slot 3 while the fuse runs
void destructBurnTick(PropRecord* prop, i32 arg);   // per-prop slot 5 while burning
