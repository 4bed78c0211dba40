// Drops and pools: their level hooks.
#pragma once
#include "core/types.h"

void dripLevelReset();
void dripLevelRestart();
void dripTick();

struct Vector3;
// Adds a drop at a position, flung along a direction at a speed, falling with the gravity.
void fxDripAdd(const Vector3* position, const Vector3* direction, f32 speed, f32 gravity);
