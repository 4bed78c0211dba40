// What the destructible props ask of the object core: debris, breaking apart and toppling.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

void debrisSpawn(u32 mode, const Vector3* centre, const Vector3* direction, i32 count, i32 kind, i32 spare);
void propBreakIntoPieces(PropRecord* prop, f32 speed, i32 count, i32 set);
void propTopple(PropRecord* prop, f32 speed);

// Test hook: calls of the three above (kind 0 debris, 1 break, 2 topple) with a value.
typedef void (*DestructCallFn)(i32 kind, const PropRecord* prop, f32 value);
void destructSetCallRecorderForTests(DestructCallFn fn);
