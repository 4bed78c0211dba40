#include "props/propmove.h"

// The object core gathers no objects for moves yet: moves meet the rooms' walls only.
void propGatherForMove(MoveContext*, const f32*, const i32*, i32, i32, u32, i32, i32, i32) {}
i32 propCollideMove(MoveContext*, const f32*, const Vector3*, f32, f32, const f32*, MoveContact*) { return -1; }
void propNearestPenetration(MoveContext*, const f32*, MoveContact*) {}
i32 propExcusedFromMove(const PropRecord*, const MoveContext*) { return 0; }
