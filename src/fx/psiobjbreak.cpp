#include "fx/psiobjbreak.h"

#include "fx/fxcalllog.h"

// Stand-in until the power visuals break held objects: each call is only noted.
void fxPsiObjBreakIfIntact(PropRecord*, MotionContact*, f32) { fxCallLog("fxPsiObjBreakIfIntact", 0, 0, nullptr); }
