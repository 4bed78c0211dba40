#include "fx/fxgen.h"

// Stand-ins until effect generators exist.
void fxgenResetAfter() {}
void fxgenResetAfter2() {}
void fxgenRestartAfter() {}
void fxgenRestartAfter2() {}
void fxgenTick() {}
void fxgenLateTick() {}
void fxgenDraw() {}

// Stand-in until effect generators are built: nothing is generated.
void fxGenCreate(i32, i32, i32, const f32*, i32, i32, i32, i32) {}
