#include "fx/fxglassstandin.h"

void fxGlassHitRoom(PlayerRecord*, i32, const Vector3*, const Vector3*, i32, f32) {}
