// What the player does when a moving body strikes it, and the power queries moving bodies ask.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

void playerStruckByProp(PropRecord* prop, f32 s, f32 pointSpeed, const Vector3* normal, const Vector3* point);
// True when the current player has the power selected and its target is the prop (power 0
// telekinesis; level -1 any).
bool playerIsPowerOnProp(i32 power, i32 level, const PropRecord* prop);
