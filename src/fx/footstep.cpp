#include "fx/footstep.h"

// Stand-ins until footsteps are heard.
void footstepPreload() {}
void footstepTick() {}
