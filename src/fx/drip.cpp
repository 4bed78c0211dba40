/*
 * The level hooks do nothing; a drop request is logged with its speed cut to a whole number, so
 * 2.9 becomes 2.
 */
#include "fx/drip.h"

#include "fx/fxcalllog.h"

// Stand-ins until drops fall.
void dripLevelReset() {}
void dripLevelRestart() {}
void dripTick() {}
void fxDripAdd(const Vector3* position, const Vector3*, f32 speed, f32) {
    fxCallLog("fxDripAdd", static_cast<i32>(speed), 0, position);
}
