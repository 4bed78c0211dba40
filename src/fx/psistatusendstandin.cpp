// Until the power visuals keep the status' end: every status may end, a release does nothing.
#include "fx/psistatus.h"

u32 fxPsiStatusMayEnd(const PropRecord*) { return 1; }
void fxPsiStatusRelease(PropRecord*) {}
