// Psychic power visuals: their level hooks and passes.
#pragma once
#include "core/types.h"

void psifxLevelReset();
void psifxLevelRestart();
void psifxTick();
void psifxDrawPre();
void psifxDraw();
void psifxDrawOther();

struct PropRecord;
struct Vector3;
// Records a hit on a character for the power visuals (a null direction is allowed).
void fxPsiSetHitPoint(PropRecord* chrObject, const Vector3* position, const Vector3* direction);
// A power was selected: the character's power status is cleared and takes the power number.
void fxPsiStatusFromPower(PropRecord* chrObject, i32 power);
