// The power visuals' smaller tables that the update ticks: the scripted object marker, the
// ground ripples, the aim target highlights; and the ring painter of the projection light.
#pragma once
#include "core/types.h"

u32 fxPsiMarkerActive();             // the scripted object marker shows
void fxPsiMarkerUpdate(f32 seconds);
i32 fxRippleCount();
void fxRippleUpdate();
i32 fxPsiAimCount();                 // entries of the target-highlight table
void fxPsiAimUpdate(f32 seconds);
// Paints the projection's ring light into its render texture.
void fxPsiPaintRing(i32 texture, u32 arg);
