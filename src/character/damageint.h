// What the damage files share among themselves.
#pragma once
#include "character/damage.h"
#include "core/maths.h"

constexpr u32 DAMAGE_FRAME_HIT = 0x40;        // in the victim's change-flag word: hit this frame
constexpr u32 DAMAGE_CHR_BODY_ZONE = 0x2000;  // third flag word: every hit counts as the body

bool damageIsStory();
bool damageIsPlayerChr(const PropRecord* prop);
// The zone code of the victim's part that the last ray test hit; 2 (the body) when no part
// was hit or the part has no zone.
i32 damageZoneOfLastHit(const PropRecord* victim);
f32 damageRandom();                           // [0, 1) from the main generator
DamageRecordFn damageRecorder();

inline Vector3 damageSub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 damageScale(const Vector3& a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
