#include "fx/trail.h"

// Stand-ins until trails exist.
void trailLevelReset() {}
void trailLevelRestart() {}
void trailTick() {}
void trailDraw() {}
