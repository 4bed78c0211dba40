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
