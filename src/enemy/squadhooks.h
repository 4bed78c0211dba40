// What the damage code asks of the squads.
#pragma once
#include "core/types.h"

struct PropRecord;

void squadChatter(i32 kind, PropRecord* speaker, PropRecord* subject, i32 situation);
f32 squadGetDamageFactor(const void* squad);  // the squad's damage factor
i32 squadChatterCallsForTests();
