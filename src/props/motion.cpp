#include "props/motion.h"

// Stand-ins until objects move: no motion record is in use.
void motionLevelReset() {}
void motionLevelRestart() {}

// Stand-ins until rigid bodies are built: no motion record is free.
void* motionAlloc(PropRecord*) { return nullptr; }
void motionStart(void*, PropRecord*, f32, f32, const f32*) {}
