// What the damage code asks of the AI core: the death, the health notice and the psychic
// reaction.
#pragma once
#include "core/types.h"

struct DamageRecord;
struct PropRecord;

i32 aiKill(DamageRecord* record);                                   // the answer of message 7
void aiHealthNotice(PropRecord* object, f32 health);
void aiPsychicReaction(PropRecord* object, DamageRecord* record);

// Test hook: the two reactions above record their call (kind 1 health, 2 psychic) when set.
typedef void (*AiDamageCallFn)(i32 kind, PropRecord* object, f32 value);
void aiSetDamageCallRecorderForTests(AiDamageCallFn fn);
