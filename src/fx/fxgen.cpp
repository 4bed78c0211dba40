#include "fx/fxgen.h"

// Stand-ins until effect generators exist.
void fxgenResetAfter() {}
void fxgenResetAfter2() {}
void fxgenRestartAfter() {}
void fxgenRestartAfter2() {}
void fxgenTick() {}
void fxgenLateTick() {}
void fxgenDraw() {}
