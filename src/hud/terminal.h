// Computer terminals: their level hooks.
#pragma once
#include "core/types.h"

void terminalLevelReset();
void terminalUpdate();
