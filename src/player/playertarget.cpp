#include "player/player.h"

// Stand-in until the target scan is built: no object is a target candidate.
u32 playerIsTargetCandidate(const PropRecord*) { return 0; }
