// Arc beams: their level hooks and pass.
#pragma once
#include "core/types.h"

void arcLevelReset();
void arcLevelRestart();
void arcTick();
void arcDraw();
