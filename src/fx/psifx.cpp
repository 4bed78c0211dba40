#include "fx/psifx.h"

#include "fx/fxcalllog.h"

// Stand-ins until power visuals are drawn.
void psifxLevelReset() {}
void psifxLevelRestart() {}
void psifxTick() {}
void psifxDrawPre() {}
void psifxDraw() {}
void psifxDrawOther() {}
void fxPsiSetHitPoint(PropRecord*, const Vector3* position, const Vector3*) {
    fxCallLog("fxPsiSetHitPoint", 0, 0, position);
}
