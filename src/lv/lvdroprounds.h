// The rounds a character's dropped gun carries, by its spawn variant and the skill.
#pragma once
#include "core/types.h"

// Two round counts (first and second ammunition type) or null: variant 0..50 by the current
// skill, -1 the weapon's default (held weapon 0..22).
const i32* lvDropRounds(i32 heldWeapon, i32 variant);
