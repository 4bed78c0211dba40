// Psychic powers: what other modules ask of them.
#pragma once
#include "core/types.h"

u32 psiPowerAvailable(i32 power);  // 1 when the power is in the level's power set
