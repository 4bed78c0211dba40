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
void fxGenCreate(i32 kind, i32 a, i32 b, const f32* position, i32 c, i32 d, i32 e, i32 f);
