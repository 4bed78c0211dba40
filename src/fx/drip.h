// Drops and pools: their level hooks.
#pragma once
#include "core/types.h"

void dripLevelReset();
void dripLevelRestart();
void dripTick();

struct Vector3;
// Adds a drop at a position, falling along a direction at a speed; kind picks its look.
void fxDripAdd(const Vector3* position, const Vector3* direction, f32 speed, i32 kind);
