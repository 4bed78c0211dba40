// Drops and pools: their level hooks.
#pragma once
#include "core/types.h"

void dripLevelReset();
void dripLevelRestart();
void dripTick();
