#include "props/flock.h"

// Stand-ins until flocking creatures exist: a level has no agents.
void flockPoolAlloc() {}
void flockPoolReset() {}
