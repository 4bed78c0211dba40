// What the guns ask of a character.
#pragma once
#include "core/types.h"

struct PropRecord;

void chrPostNoise(PropRecord* chrProp, u32 kind, f32 radius);  // the character's noise event
