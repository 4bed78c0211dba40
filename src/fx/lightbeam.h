// Light beams: the hooks the effect objects call.
#pragma once
#include "core/types.h"

void fxLightBeamAllocate();   // after the effect-object pool is made
void fxLightBeamReset();      // the beams' defaults
void fxLightBeamTick();
void fxLightBeamDraw();
