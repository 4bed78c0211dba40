// The power-status effect that draws a psychic power on a character: one effect of a kind at a
// time, fading in through its first stages; stage 5 shows it at full strength, stage 6 fades it
// out.
#pragma once
#include "core/types.h"

struct PropRecord;

void fxPsiStatusBegin(PropRecord* chr, i32 kind, i32 stage);
void fxPsiStatusEnd(PropRecord* chr, i32 kind);
i32 fxPsiStatusKind(const PropRecord* chr);   // the active kind, 0 none
i32 fxPsiStatusStage(const PropRecord* chr);
void fxPsiStatusSetStage(PropRecord* chr, i32 stage);
i32 fxPsiStatusFadedIn(const PropRecord* chr);
// The power-status end test of the primary player's status and its release (the power
// visuals keep them; until then a status may always end and its release does nothing).
u32 fxPsiStatusMayEnd(const PropRecord* chr);
void fxPsiStatusRelease(PropRecord* chr);
