// What the projectiles ask of the AI when a character is hit by something that does no damage.
#pragma once
#include "core/types.h"

struct DamageRecord;
struct PropRecord;

void aiHitReaction(PropRecord* object, i32 zero, DamageRecord* damage);
