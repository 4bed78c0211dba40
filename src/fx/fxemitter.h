// Particle emitters: the pool's level hooks and pass, as the effect objects run them.
#pragma once
#include "core/types.h"

void fxEmitterPoolInit();     // allocates and resets the pool (the effect objects' reset)
void fxEmitterReset();        // restart: every emitter goes
void fxEmitterTick(f32 dt);   // first in the effect-object update
void fxEmitterDrawAll();      // in the middle of the effect-object draw pass
