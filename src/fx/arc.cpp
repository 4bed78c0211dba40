#include "fx/arc.h"

// Stand-ins until arcs exist.
void arcLevelReset() {}
void arcLevelRestart() {}
void arcTick() {}
void arcDraw() {}
