// The player's camera tuning: its level hooks.
#pragma once
#include "core/types.h"

void playercamLevelRestart();
