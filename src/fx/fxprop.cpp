#include "fx/fxprop.h"

// Stand-ins until glass, decals on objects and water surfaces are built: no prop owns any.
void fxGlassTick() {}
void fxGlassUpdateObject(PropRecord*) {}
void fxGlassSetObjectBroken(PropRecord*) {}
void fxDecalRemoveByOwner(PropRecord*) {}
void waterReleaseSurface(PropRecord*) {}
