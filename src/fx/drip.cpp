#include "fx/drip.h"

// Stand-ins until drops fall.
void dripLevelReset() {}
void dripLevelRestart() {}
void dripTick() {}
void fxDripAdd(const Vector3*, const Vector3*, f32, i32) {}
