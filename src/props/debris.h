// Debris: the type registration and level hooks.
#pragma once
#include "core/types.h"

void debrisMake();
void debrisLevelReset();
void debrisLevelRestart();
void debrisLevelRestart2();
void debrisPreload();
void debrisResetAfter();
void debrisRestartAfter();
void debrisUpdate();
void debrisSimulate();
void debrisDraw();
void debrisDrawPieces();
struct PropRecord;
// Creation of type-128 objects (debris) from a level row.
PropRecord* propType128Create(i32 definition, const f32* position, const f32* rotation, i32 argument, i32 a, i32 b,
                              const void* row, u32 fixedHandle);
