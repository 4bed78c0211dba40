#include "fx/dynlight.h"

// Stand-ins until dynamic lights exist.
void dynlightLevelReset() {}
void dynlightLevelRestart() {}
void dynlightDraw() {}

// Stand-ins until line strikes exist: there are none.
void fxStrikeAllocate() {}
void fxStrikeReset() {}
void fxStrikeTick() {}
void fxStrikeDrawAll() {}
