// A character's psychic energy and its maximum.
#pragma once
#include "core/types.h"

struct PropRecord;

void chrGetPsiEnergy(const PropRecord* chrProp, f32* energy, f32* maximum);
