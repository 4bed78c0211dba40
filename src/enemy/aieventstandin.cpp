// Stand-in until the noticeable events keep their pool: the per-frame service has nothing to do.
#include "enemy/aiint.h"

void eventTick() {}
