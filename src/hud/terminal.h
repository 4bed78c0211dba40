// Computer terminals: the level framework's hooks (the module is in hud/terminals/).
#pragma once
#include "core/types.h"

struct TerminalState;

void terminalLevelReset();  // before a reset or a restart
void terminalUpdate();      // each frame in normal play, before the props update
void terminalSetupLevel();  // the level preload of the terminals
void terminalStart();       // the terminals of the placed level, before the checkpoint is restored
u32 termIsActive(TerminalState* state);  // null: 1 when no terminal is active
