// What an explosion does to glass: the panes of an object (a room's own object or a prop whose
// model takes the blast) crack or break by their distance from the centre.
#pragma once
#include "core/types.h"

struct DamageRecord;
struct PropRecord;

// box: min x, y, z then max x, y, z; only panes whose centre lies inside are touched (null: all).
void fxGlassBlast(PropRecord* object, const DamageRecord* explosion, f32 strength, const f32* box);

// Test hook: every call with its object, strength and whether a box was given.
typedef void (*FxGlassBlastFn)(const PropRecord* object, f32 strength, bool boxed);
void fxGlassBlastSetRecorderForTests(FxGlassBlastFn fn);
