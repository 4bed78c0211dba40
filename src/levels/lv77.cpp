// Level 77, the forest gorge: what its start does so far.
#include "levels/levels.h"

#include "hud/terminals/term.h"

// The offices' computers and the arcade cabinet paint on two screens.
void lv77Start() { termSetScreenCount(2); }
