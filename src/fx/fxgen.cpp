#include "fx/fxgen.h"

#include "fx/streak.h"

// Stand-ins until effect generators exist; the generators' module runs the spark streaks.
void fxgenResetAfter() {}
void fxgenResetAfter2() { fxStreakReset(); }
void fxgenRestartAfter() {}
void fxgenRestartAfter2() { fxStreakReset(); }
void fxgenTick() {}
void fxgenLateTick() { fxStreakTick(); }
void fxgenDraw() { fxStreakDrawAll(); }

// Stand-in until effect generators are built: nothing is generated.
void fxGenCreate(i32, i32, i32, const f32*, i32, i32, i32, i32) {}
