// Hit reactions: the flinch a character plays when a shot hits it.
#pragma once
#include "core/types.h"

struct PropRecord;
struct DamageRecord;

// Plays the hit flinch on a character for a hit from a side (0 front); the record may be null.
void animPlayHitReaction(PropRecord* victim, i32 side, DamageRecord* damage);
// How many hit reactions were asked for since the start (for tests while they are not played).
i32 animHitReactionCallsForTests();
