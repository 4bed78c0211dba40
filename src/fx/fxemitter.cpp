#include "fx/fxemitter.h"

// Stand-ins until particle emitters exist: the pool is empty.
void fxEmitterPoolInit() {}
void fxEmitterReset() {}
void fxEmitterTick(f32) {}
void fxEmitterDrawAll() {}
