// Computer terminals: their level hooks.
#pragma once
#include "core/types.h"

void terminalLevelReset();
void terminalUpdate();
void terminalSetupLevel();  // the level preload of the terminals
void terminalStart();       // the terminals of the placed level
bool termIsActive();      // a terminal screen is shown
