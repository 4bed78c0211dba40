// Impact marks: their level hooks and passes.
#pragma once
#include "core/types.h"

void markResetAfter();
void markRestartAfter();
void markUpdate();
void markPlayerUpdate();
void markDraw();
void markDrawLate();
