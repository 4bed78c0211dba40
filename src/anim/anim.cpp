#include "anim/anim.h"

// Stand-ins until animations load: no animation state to reset.
void animLevelReset() {}
void animLevelReset2(i32) {}
void animLevelReset3() {}
void animRestartAfter() {}
void animLevelStateReset() {}
