#include "levels/lvplayerhooks.h"

// No level with training stages or body hooks is built yet.
bool lvTrainingHasStage() { return false; }
void lvPlayerBodyHook(i32, PropRecord*) {}
