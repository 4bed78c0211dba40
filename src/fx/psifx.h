// Psychic power visuals: their level hooks and passes.
#pragma once
#include "core/types.h"

void psifxLevelReset();
void psifxLevelRestart();
void psifxTick();
void psifxDrawPre();
void psifxDraw();
void psifxDrawOther();
