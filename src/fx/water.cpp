#include "fx/water.h"

// Stand-ins until water is drawn: a level has none.
void waterPreload() {}
void waterResetAfter() {}
void waterRestartAfter() {}
void waterTick() {}
void waterDraw() {}
void waterLevelEnd() {}
void fxWaterSplash(const Vector3*, const Vector3*, f32) {}
