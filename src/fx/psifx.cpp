#include "fx/psifx.h"

// Stand-ins until power visuals are drawn.
void psifxLevelReset() {}
void psifxLevelRestart() {}
void psifxTick() {}
void psifxDrawPre() {}
void psifxDraw() {}
void psifxDrawOther() {}
void fxPsiSetHitPoint(PropRecord*, const Vector3*, const Vector3*) {}
