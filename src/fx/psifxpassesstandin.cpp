// Until the scripted object marker, the ground ripples and the aim target highlights are built,
// their tables stay empty, and the projection's ring light paints nothing.
#include "fx/psifxpasses.h"

u32 fxPsiMarkerActive() { return 0; }
void fxPsiMarkerUpdate(f32) {}
i32 fxRippleCount() { return 0; }
void fxRippleUpdate() {}
i32 fxPsiAimCount() { return 0; }
void fxPsiAimUpdate(f32) {}
void fxPsiPaintRing(i32, u32) {}
