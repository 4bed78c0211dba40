// Trails: their level hooks and pass.
#pragma once
#include "core/types.h"

void trailLevelReset();
void trailLevelRestart();
void trailTick();
void trailDraw();
