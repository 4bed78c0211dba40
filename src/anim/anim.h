// The animation core: its level hooks.
#pragma once
#include "core/types.h"

void animLevelReset();
void animLevelReset2(i32 mode);
void animLevelReset3();
void animRestartAfter();
void animLevelStateReset();  // the level state a new game starts from
struct PropRecord;
void animStart(PropRecord* object, i32 animation, f32 blend, i32 argument, f32 speed);
