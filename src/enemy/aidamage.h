// What the damage code asks of the AI core: the death, the hit reaction, the health notice and
// the psychic reaction.
#pragma once
#include "core/types.h"

struct DamageRecord;
struct PropRecord;

i32 aiKill(DamageRecord* record);                                   // the answer of message 7
void aiHitReaction(PropRecord* object, i32 hitClass, DamageRecord* record);
void aiHealthNotice(PropRecord* object, f32 health);
void aiPsychicReaction(PropRecord* object, DamageRecord* record);

// Test hook: each of the three reactions above records its call (kind 0 hit, 1 health,
// 2 psychic) when set.
typedef void (*AiDamageCallFn)(i32 kind, PropRecord* object, f32 value);
void aiSetDamageCallRecorderForTests(AiDamageCallFn fn);
