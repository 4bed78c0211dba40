// What the player does when a moving body strikes it, and the power queries moving bodies ask.
#pragma once
#include "core/types.h"
#include "player/psi.h"

struct PropRecord;
struct Vector3;

void playerStruckByProp(PropRecord* prop, f32 s, f32 pointSpeed, const Vector3* normal, const Vector3* point);
