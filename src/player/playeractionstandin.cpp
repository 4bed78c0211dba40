// What the dispatcher calls of code that is not built yet: the action finder offers nothing,
// the finder's own handlers, the use planner, the melee requests and the powers do nothing.
#include "player/playerdispatch.h"

void playerFindActions(u32, u32*, u32*, u32*, u32*, u32*, u32*, u32*, u32*, u32*, u32*, u32*) {}
u32 playerAutoActionDue(u32*) { return 0; }
void playerRunContextAction(u32, f32, const f32*, f32) {}
void playerPlanUse(PropRecord*) {}
void meleeRequestPistolWhip() {}
void meleeRequestRifleButt() {}
void meleeRequestKnife() {}
void meleeRequestPunch() {}
u32 psiCheckTarget(PlayerRecord*, PropRecord*) { return 2; }
void psiUpdate(PlayerRecord*, u32, u32) {}
u32 playerHasPowerTarget() { return 0; }
