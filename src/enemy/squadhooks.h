// What the damage code asks of the squads.
#pragma once
#include "core/types.h"

struct PropRecord;

void squadChatter(i32 kind, PropRecord* speaker, PropRecord* subject, i32 situation);
f32 squadGetDamageFactor(const void* member);  // the damage factor of the member record's squad
i32 squadChatterCallsForTests();
