// Footsteps and footprints: their level hooks.
#pragma once
#include "core/types.h"

void footstepPreload();
void footstepTick();
