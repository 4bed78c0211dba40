// Water surfaces: their level hooks and pass.
#pragma once
#include "core/types.h"

void waterPreload();
void waterResetAfter();
void waterRestartAfter();
void waterTick();
void waterDraw();
void waterLevelEnd();
struct Vector3;
// A splash where a moving body meets water (neutral until water surfaces are built).
void fxWaterSplash(const Vector3* point, const Vector3* velocity, f32 strength);
struct PropRecord;
// A splash on the water surface of an object (a shot into it); noted until water is drawn.
void fxWaterSplash(PropRecord* surface, const Vector3* point, const Vector3* direction, f32 strength);
