// The power visuals' smaller tables that the update ticks: the scripted object marker, the
// ground ripples, the aim target highlights; and the ring painter of the projection light.
#pragma once
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;
struct PsiFxStatus;

u32 fxPsiMarkerActive();             // the scripted object marker shows
void fxPsiMarkerUpdate(f32 seconds);
i32 fxRippleCount();
void fxRippleUpdate();
i32 fxPsiAimCount();                 // entries of the target-highlight table
void fxPsiAimUpdate(f32 seconds);
// Paints the projection's ring light into its render texture.
void fxPsiPaintRing(i32 texture, u32 arg);

// The passes of the power visuals' draw that are not built yet: each draws nothing, and the
// focus update keeps the status' focus point as it is.
void fxRippleDraw();
void fxPsiMarkerDraw();
bool fxPsiUpdateFocus(PsiFxStatus* status);
void fxPsiDrawPlayerGlow(PlayerRecord* primary, PsiFxStatus* status);
void fxPsiDrawChrGlow(PsiFxStatus* status);
void fxPsiDrawHeldProjection(PsiFxStatus* status, PropRecord* prop);
void fxPsiDrawGhost(PropRecord* prop);
void fxPsiDrawCharm(PropRecord* prop, u32 unused, PsiFxStatus* status);
void fxPsiDrawProjectionView(PsiFxStatus* status, PropRecord* prop);
void fxPsiDrawAttack(PsiFxStatus* status, bool crowded);
void fxPsiBlastDraw(PsiFxStatus* status);
void fxPsiSparkDrawAll(PsiFxStatus* status);
void fxPsiAimDrawPower(PlayerRecord* active, PsiFxStatus* status);
void fxPsiAimDrawGun(PlayerRecord* active, PsiFxStatus* status);
void fxPsiAimRayDraw(PlayerRecord* player);
