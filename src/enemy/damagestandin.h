// The damage path as the player uses it, until the damage records and the character damage
// routine are built: a record of one hit, and the calls that take it.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct PropRecord;

struct DamageRecord {  // 23 words
    Ptr32<PropRecord> victim;
    Ptr32<PropRecord> attacker;
    i32 originType;
    i32 projType;
    f32 amount;
    Ptr32<const Vector3> hitPos;
    i32 hitZone;
    u32 effectA, effectB;
    // What moving bodies read and write (rigid-body pushes and impact damage).
    i32 damageType;                    // 19 the impact of a moving body
    Ptr32<PropRecord> cause;           // the object that caused the hit
    Ptr32<const Vector3> direction;
    Ptr32<const Vector3> normal;
    u32 rest[10];
};

constexpr i32 DAMAGE_PART_ANY = 23;    // hitZone: any part
constexpr i32 DAMAGE_TYPE_IMPACT = 19;
static_assert(sizeof(DamageRecord) == 92);

void damageInit(DamageRecord* rec);                  // a fresh record: all zero
void damageApply(DamageRecord* rec);                 // nothing happens until damage is built
void damageDie(DamageRecord* rec, u32 withCry);
f32 damagePlayerMaxHealth();                         // the player's full health
f32 damagePlayerSkillValue();

// Test hook: every damageApply and damageDie call lands here when set.
typedef void (*DamageRecordFn)(const DamageRecord* rec, u32 died);
void damageSetRecorderForTests(DamageRecordFn fn);
