// Dynamic lights and line strikes: their level hooks and passes.
#pragma once
#include "core/types.h"

void dynlightLevelReset();
void dynlightLevelRestart();
void dynlightDraw();

// Line strikes, run by the effect objects.
void fxStrikeAllocate();
void fxStrikeReset();
void fxStrikeTick();
void fxStrikeDrawAll();
