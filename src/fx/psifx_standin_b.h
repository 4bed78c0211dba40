// The power-status operations the player's powers use beyond the kept kind and stage, until the
// power visuals keep them: charging, charge level, fired, and the projection return's stages.
#pragma once
#include "core/types.h"

struct PropRecord;

u32 fxPsiStatusCharging(const PropRecord* chr);     // kind 8 or 9 at stage 1..4
i32 fxPsiStatusChargeLevel(const PropRecord* chr);  // stage - 1 while charging, else 0
u32 fxPsiStatusFired(const PropRecord* chr);        // kind 8 or 9 at stage 5 or more
void fxPsiProjectionRestart(PropRecord* chr);       // the return effect starts
u32 fxPsiProjectionStage(const PropRecord* chr);    // the return effect runs
u32 fxPsiProjectionAdvance(PropRecord* chr);        // past its half-way point: stage 4
u32 fxPsiStageIs4(const PropRecord* chr);
