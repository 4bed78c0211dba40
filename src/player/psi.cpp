#include "player/psi.h"

// No level has a power set until the powers exist.
u32 psiPowerAvailable(i32) { return 0; }
