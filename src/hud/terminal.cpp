#include "hud/terminal.h"

// Stand-ins until terminals exist: a level has none.
void terminalLevelReset() {}
void terminalUpdate() {}

// Stand-ins until terminals are built: the level has none.
void terminalSetupLevel() {}
void terminalStart() {}
