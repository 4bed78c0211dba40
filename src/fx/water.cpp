#include "fx/water.h"

#include "fx/fxcalllog.h"

// Stand-ins until water is drawn: a level has none.
void waterPreload() {}
void waterResetAfter() {}
void waterRestartAfter() {}
void waterTick() {}
void waterDraw() {}
void waterLevelEnd() {}
void fxWaterSplash(const Vector3*, const Vector3*, f32) {}
void fxWaterSplash(PropRecord*, const Vector3* point, const Vector3*, f32) { fxCallLog("fxWaterSplash", 0, 0, point); }
