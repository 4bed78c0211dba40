// The game flow's level clock.
#pragma once
#include "core/types.h"

// Game ticks since the level started: advanced by the frame's game ticks (so it stands
// still while paused), 0 again after a restart; demo playback overwrites it.
extern u32 gameLevelTicks;
