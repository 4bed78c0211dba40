// Noticeable events: their level hooks.
#pragma once
#include "core/types.h"

void eventLevelReset();
void eventLevelRestart();
