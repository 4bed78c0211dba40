// What a character does when a moving body strikes it.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

// prop: the body that struck; s: its impact speed (negative); pointSpeed along the normal.
void chrImpactKnock(PropRecord* prop, f32 s, f32 pointSpeed, const Vector3* normal, const Vector3* point);
