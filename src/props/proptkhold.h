// An object's telekinesis strength: 0 at rest, growing while a power holds it.
#pragma once
#include "core/types.h"

struct PropRecord;

f32 propTkStrength(const PropRecord* prop);
void propTkSetStrength(PropRecord* prop, f32 strength);
