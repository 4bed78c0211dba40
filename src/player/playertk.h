// The player's telekinesis as other modules ask about it.
#pragma once
#include "core/types.h"
#include "player/psi.h"

struct PlayerRecord;

// The height the held object is raised to (the aim camera lifts with it).
f32 playerTkHoldHeight(const PlayerRecord* player);
