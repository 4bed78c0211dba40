// Damage records and their application: what moving bodies and props ask of the damage code.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

// One hit: 92 bytes (23 words).
struct DamageRecord {
    Ptr32<PropRecord> victim;          // word 0
    Ptr32<PropRecord> attacker;        // word 1
    Ptr32<PropRecord> cause;           // word 2: the object that caused the hit
    u32 word3, word4;
    u32 source;                        // word 5: where the hit comes from
    i32 projType;                      // word 6: the hit part / projectile kind, 23 any part
    f32 amount;                        // word 7
    i32 damageType;                    // word 8: 19 impact of a moving body
    Ptr32<Vector3> position;           // word 9
    Ptr32<Vector3> direction;          // word 10
    Ptr32<Vector3> normal;             // word 11
    u32 words12[4];
    i32 hitZone;                       // word 16
    u32 words17[6];
};
static_assert(sizeof(DamageRecord) == 92);

constexpr i32 DAMAGE_PART_ANY = 23;
constexpr i32 DAMAGE_TYPE_IMPACT = 19;

void damageInit(DamageRecord* record);   // cleared, hit part 23
void damageApply(DamageRecord* record);  // the victim's damage handler when it has one
void damageDie(DamageRecord* record, u32 withCry);
f32 damagePlayerMaxHealth();             // the player's full health
f32 damagePlayerSkillValue();

// Test hook: every damageApply and damageDie call lands here when set.
typedef void (*DamageRecordFn)(const DamageRecord* record, u32 died);
void damageSetRecorderForTests(DamageRecordFn fn);
