#include "fx/fxobj.h"

// Stand-ins until effect objects exist.
void fxobjResetAfter() {}
void fxobjRestartAfter() {}
void fxobjTick() {}
void fxobjDraw() {}
void fxobjLevelEnd() {}
