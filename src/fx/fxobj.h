// Effect objects: their level hooks and pass.
#pragma once
#include "core/types.h"

void fxobjResetAfter();
void fxobjRestartAfter();
void fxobjTick();
void fxobjDraw();
void fxobjLevelEnd();
