// What the damage and the projectiles ask of the AI when a character is hit.
#pragma once
#include "core/types.h"

struct DamageRecord;
struct PropRecord;

void aiHitReaction(PropRecord* object, i32 zero, DamageRecord* damage);
// The side of the character the record's hit direction struck (0 without one).
i32 aiHitSideOf(PropRecord* object, const DamageRecord* damage);
