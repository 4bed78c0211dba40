#include "anim/anim.h"

// Stand-ins until animations load: no animation state to reset.
void animLevelReset() {}
void animLevelReset2(i32) {}
void animLevelReset3() {}
void animRestartAfter() {}
void animLevelStateReset() {}
void animStart(PropRecord*, i32, f32, i32, f32) {}
