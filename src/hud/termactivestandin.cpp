#include "hud/terminal.h"

// No terminal screen is ever shown until the terminals are built.
bool termIsActive() { return false; }
