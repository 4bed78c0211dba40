// The animation core: its level hooks.
#pragma once
#include "core/types.h"

void animLevelReset();
void animLevelReset2(i32 mode);
void animLevelReset3();
void animRestartAfter();
void animLevelStateReset();  // the level state a new game starts from
