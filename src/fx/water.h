// Water surfaces: their level hooks and pass.
#pragma once
#include "core/types.h"

void waterPreload();
void waterResetAfter();
void waterRestartAfter();
void waterTick();
void waterDraw();
void waterLevelEnd();
