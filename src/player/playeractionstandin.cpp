// What the dispatcher calls of code that is not built yet: the use planner and the melee
// requests do nothing.
#include "player/playerdispatch.h"

void playerPlanUse(PropRecord*) {}
void meleeRequestPistolWhip() {}
void meleeRequestRifleButt() {}
void meleeRequestKnife() {}
void meleeRequestPunch() {}
