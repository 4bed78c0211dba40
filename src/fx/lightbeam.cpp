#include "fx/lightbeam.h"

// Nothing is allocated, updated or drawn for light beams on this platform.
void fxLightBeamAllocate() {}
void fxLightBeamReset() {}
void fxLightBeamTick() {}
void fxLightBeamDraw() {}
