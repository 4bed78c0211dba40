// A point beside a wall edge: along it from end A and out along its normal, and the edge's
// horizontal direction, length and the projection of a point onto it.
#pragma once
#include "core/types.h"

struct WallEdge;

// Edges shorter than this have no direction: their length and projections are 0.
constexpr f32 EDGE_MIN_LENGTH = 1e-4f;

// out x/z = A + u t + n offset (u the unit direction A -> B, n the normal (B.z - A.z, A.x - B.x)
// normalised); out[1] is left as the caller set it. An edge without length gives A.
void edgePointAt(const WallEdge* edge, f32 t, f32 offset, f32 out[3]);
// d = (B.x - A.x, B.z - A.z) into out; returns its squared length.
f32 edgeDirection(const WallEdge* edge, f32 out[2]);
f32 edgeLength(const WallEdge* edge);
// The distance from A along the edge of the point's projection; *length = the edge's length.
// An edge without length gives 0 for both.
f32 edgeProject(const f32* point, const WallEdge* edge, f32* length);
