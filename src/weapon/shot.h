// Projectiles: their level hooks and passes.
#pragma once
#include "core/types.h"

void shotResetAfter();
void shotRestartAfter();
void shotUpdate();
void shotTick();
void shotDraw();
void shotDrawTrails();
