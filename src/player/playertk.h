// The player's telekinesis as other modules ask about it.
#pragma once
#include "core/types.h"

struct PlayerRecord;

u32 playerIsTelekinesisActive(const PlayerRecord* player);
// The height the held object is raised to (the aim camera lifts with it).
f32 playerTkHoldHeight(const PlayerRecord* player);
// The player aims a power at a target (the body turns to the aim).
u32 playerIsTargeting();
