#include "hud/pda.h"

// The information device cannot be opened until it exists.
void pdaOpen() {}
