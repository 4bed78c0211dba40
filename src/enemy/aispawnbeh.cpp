// The first frame after spawning, the hand-over to the scripts, standing down and burning (behaviours 3, 9, 15, 16): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

void aiSpawnFirstFrame(PropRecord*) {}
void aiGoToScripts(PropRecord*) {}
void aiStandDownUpdate(PropRecord*) {}
void aiOnFireUpdate(PropRecord*) {}
