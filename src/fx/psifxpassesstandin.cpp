// Until the scripted object marker, the ground ripples and the aim target highlights are built,
// their tables stay empty, and the projection's ring light paints nothing; the power passes not
// built yet (glows, charm, projection views, ghosts, the charged attack, the blast wave, the
// sparkles, the highlights and the aim ray) draw nothing.
#include "fx/psifxpasses.h"

u32 fxPsiMarkerActive() { return 0; }
void fxPsiMarkerUpdate(f32) {}
i32 fxRippleCount() { return 0; }
void fxRippleUpdate() {}
i32 fxPsiAimCount() { return 0; }
void fxPsiAimUpdate(f32) {}
void fxPsiPaintRing(i32, u32) {}
void fxRippleDraw() {}
void fxPsiMarkerDraw() {}
bool fxPsiUpdateFocus(PsiFxStatus*) { return false; }
void fxPsiDrawPlayerGlow(PlayerRecord*, PsiFxStatus*) {}
void fxPsiDrawChrGlow(PsiFxStatus*) {}
void fxPsiDrawHeldProjection(PsiFxStatus*, PropRecord*) {}
void fxPsiDrawGhost(PropRecord*) {}
void fxPsiDrawCharm(PropRecord*, u32, PsiFxStatus*) {}
void fxPsiDrawProjectionView(PsiFxStatus*, PropRecord*) {}
void fxPsiDrawAttack(PsiFxStatus*, bool) {}
void fxPsiBlastDraw(PsiFxStatus*) {}
void fxPsiSparkDrawAll(PsiFxStatus*) {}
void fxPsiAimDrawPower(PlayerRecord*, PsiFxStatus*) {}
void fxPsiAimDrawGun(PlayerRecord*, PsiFxStatus*) {}
void fxPsiAimRayDraw(PlayerRecord*) {}
