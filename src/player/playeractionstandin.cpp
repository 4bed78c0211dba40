// What the dispatcher calls of code that is not built yet: the melee requests and the powers
// do nothing.
#include "player/playerdispatch.h"

void meleeRequestPistolWhip() {}
void meleeRequestRifleButt() {}
void meleeRequestKnife() {}
void meleeRequestPunch() {}
u32 psiCheckTarget(PlayerRecord*, PropRecord*) { return 2; }
void psiUpdate(PlayerRecord*, u32, u32) {}
u32 playerHasPowerTarget() { return 0; }
