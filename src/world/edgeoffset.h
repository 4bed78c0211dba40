// A point beside a wall edge: along it from end A and out along its normal.
#pragma once
#include "core/types.h"

struct WallEdge;

// out x/z = A + u t + n offset (u the unit direction A -> B, n the normal (B.z - A.z, A.x - B.x)
// normalised); out[1] is left as the caller set it. An edge without length gives A.
void edgePointAt(const WallEdge* edge, f32 t, f32 offset, f32 out[3]);
