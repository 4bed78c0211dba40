// Psychic power visuals: their level hooks and passes.
#pragma once
#include "core/types.h"

void psifxLevelReset();
void psifxLevelRestart();
void psifxTick();       // the late tick: fxPsiUpdate
void psifxDrawPre();
void psifxDraw();
void psifxDrawOther();  // the player's view: the power visuals over the scene

struct PropRecord;
struct Vector3;
// Records a hit on a character for the power visuals' hit marker (the direction is not used).
void fxPsiSetHitPoint(PropRecord* chrObject, const Vector3* position, const Vector3* direction);

// The per-frame update: the primary player's pulse and run-out overlays, every character's
// power status, the power lights, the charged powers' stages and the visual tables.
void fxPsiUpdate();

// The update's module values.
extern f32 fxPsiRunOut;      // 0..2 since the powers ran out; 2 idle
extern f32 fxPsiDrained;     // 0..1, the drained overlay
extern f32 fxPsiPulseFlash;  // 0..1, the heartbeat pulse's flash
extern f32 fxPsiPulseWait;   // seconds until the next pulse may start
extern f32 fxPsiPulseShade;
