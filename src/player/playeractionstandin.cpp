// What the dispatcher calls of code that is not built yet: the melee requests do nothing.
#include "player/playerdispatch.h"

void meleeRequestPistolWhip() {}
void meleeRequestRifleButt() {}
void meleeRequestKnife() {}
void meleeRequestPunch() {}
