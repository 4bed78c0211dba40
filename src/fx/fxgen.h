// Effect generators: their level hooks and pass.
#pragma once
#include "core/types.h"

void fxgenResetAfter();
void fxgenResetAfter2();
void fxgenRestartAfter();
void fxgenRestartAfter2();
void fxgenTick();
void fxgenLateTick();
void fxgenDraw();
