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
// The firing control of one character: its behaviour's fire request (flags1 0x2) becomes a burst
// of the gun's volley, paced by the fire mode and shot once the pose allows.
void aiFireControl(PropRecord* object);
// Fire-mode requests: a mode with any of 0x1c fires for value1 seconds and pauses for value2
// (0x10: pausing first). Changing mode A restarts the pacing unless mode B is set; B always does.
void aiSetFireModeA(PropRecord* object, i32 mode, f32 value1, f32 value2);
void aiSetFireModeB(PropRecord* object, i32 mode, f32 value1, f32 value2);
// The current shot record with its aim kind and parameter (the burst request's count and value);
// null for no character.
AiShotRecord* chrGetAimRecord(PropRecord* chrProp, u32* kind, f32* param);
i32 aiGunCombatLevel(const ChrRecord* chr);   // 1..15
f32 aiGunAimQuality(const ChrRecord* chr);    // below 0.25 every rolled pellet misses
i32 aiGunTargetWord(const ChrRecord* chr);    // negative: fire freely
i32 aiGunShotsQueued(const ChrRecord* chr);  // the shots left of the current burst
void aiGunSetAimDirection(ChrRecord* chr, const Vector3* direction);

// Test hook: an aim model every character answers with in place of its burst request, with the
// aim quality, target word and combat level (neutral without it: 1.0, 0 and 1).
struct AiGunAimForTests {
    u32 kind;
    f32 param;
    f32 aimQuality;
    i32 targetWord;
    i32 combatLevel;
};
void aiGunSetAimForTests(const AiGunAimForTests* aim);  // null: the defaults
