// The parts of the damage code the player needs beyond the record and its application: the
// death of a character and the player's skill values (until the damage code is built).
#pragma once
#include "character/damage.h"
#include "core/types.h"

void damageDie(DamageRecord* rec, u32 withCry);
f32 damagePlayerMaxHealth();                         // the player's full health
f32 damagePlayerSkillValue();

// Test hook: every damageDie call lands here when set.
typedef void (*DamageDieFn)(const DamageRecord* rec);
void damageSetDieRecorderForTests(DamageDieFn fn);
