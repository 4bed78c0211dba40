#include "hud/terminal.h"

// Stand-ins until terminals exist: a level has none.
void terminalLevelReset() {}
void terminalUpdate() {}
