// The script commands of the player's powers.
#pragma once
#include "core/types.h"

struct lvVm;

// Pops a power number (0 on an empty stack) and raises that power's level on player record 0.
void vmPlayerGainPower(lvVm* vm);
// Command 470: player 0 forgets its power target; an object its telekinesis holds drops.
void vmPlayerClearPowerTarget(lvVm* vm);
void vmPowerCommandsInstall();
