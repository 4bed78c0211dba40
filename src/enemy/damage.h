// One hit on an object: who was hit, by whom, where and how hard.
#pragma once
#include "core/types.h"

struct PropRecord;

struct DamageRecord {                       // 23 words
    Ptr32<PropRecord> victim;
    Ptr32<PropRecord> attacker;             // null for none
    Ptr32<PropRecord> cause;                // the object that caused the hit
    u32 words3[2];
    u32 source;                             // the damage type an accumulated hit records
    i32 hitPart;                            // 47 a head shot; 48 and 50 are accumulated
    f32 amount;
    i32 damageType;
    Ptr32<f32> hitPoint;
    Ptr32<f32> hitDirection;
    u32 rest[12];
};
static_assert(sizeof(DamageRecord) == 92);
static_assert(offsetof(DamageRecord, hitPart) == 24);
static_assert(offsetof(DamageRecord, amount) == 28);
