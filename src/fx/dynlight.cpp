#include "fx/dynlight.h"

// Stand-ins until dynamic lights exist.
void dynlightLevelReset() {}
void dynlightLevelRestart() {}
void dynlightDraw() {}
