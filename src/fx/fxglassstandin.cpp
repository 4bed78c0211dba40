/*
 * These functions do nothing: no hit is ever reported, and the list, the outputs and *distance
 * stay untouched.
 */
#include "fx/fxglassstandin.h"

void fxGlassHitRoom(PlayerRecord*, i32, const Vector3*, const Vector3*, i32, f32) {}
void fxGlassCrossRoom(i32, PropRecord*, const Vector3*, const Vector3*) {}
bool fxGlassRayTest(PropRecord*, const Vector3*, const Vector3*, i32, GlassHitList*, Vector3*, Vector3*, f32*) {
    return false;
}
void fxGlassTrimHits(GlassHitList*, f32) {}
