#include "levels/lvplayerhooks.h"

#include "levels/lvscriptcmds.h"

bool lvTrainingHasStage() { return g_lvTrainingStage > 0; }

// No level with body hooks is built yet.
void lvPlayerBodyHook(i32, PropRecord*) {}
