// Ragdolls: their level hooks.
#pragma once
#include "core/types.h"

void ragdollLevelReset();
void ragdollLevelRestart();
