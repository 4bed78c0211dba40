// What the damage code asks of a character's effect record.
#pragma once
#include "core/types.h"

struct PropRecord;

void fxChrEffectRaise(void* effect, f32 amount, PropRecord* source);
void fxChrEffectSetPair(void* effect, f32 a, f32 b);
i32 fxChrEffectRaiseCallsForTests();
