// What the guns of the other characters ask of their AI: the enemy weapon update, the
// character's current shot record and aim model, and its target.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct ChrRecord;
struct PropRecord;

// The shot record of a character's current fire order.
struct AiShotRecord {
    i32 firstShotTick;  // -1 none yet
    i32 shots;
};

void aiWeaponUpdate(ChrRecord* chr);  // once per tick for every other character (gunLateTick)
// The current shot record with its aim kind and parameter; null for a character outside the array.
AiShotRecord* chrGetAimRecord(PropRecord* chrProp, u32* kind, f32* param);
i32 aiGunCombatLevel(const ChrRecord* chr);   // 1..15
f32 aiGunAimQuality(const ChrRecord* chr);    // below 0.25 every rolled pellet misses
i32 aiGunTargetWord(const ChrRecord* chr);    // negative: fire freely
i32 aiGunShotsQueued(const ChrRecord* chr);
void aiGunSetAimDirection(ChrRecord* chr, const Vector3* direction);

// Test hook: the aim model every character answers with until the AI keeps its own.
struct AiGunAimForTests {
    u32 kind;
    f32 param;
    f32 aimQuality;
    i32 targetWord;
    i32 combatLevel;
};
void aiGunSetAimForTests(const AiGunAimForTests* aim);  // null: the defaults
