// Until telekinesis, projection and possession, and attack and blast are built, their handlers
// never act and the projection returns do nothing.
#include "player/psi.h"

u32 psiTelekinesis(PsiState*, i32, const PsiPowerDef*) { return 0; }
u32 psiProjection(PsiState*, i32, const PsiPowerDef*) { return 0; }
u32 psiAttack(PsiState*, i32, const PsiPowerDef*) { return 0; }

void psiProjectionBeginReturn(PlayerRecord*, PlayerRecord*) {}
void psiPossessTryLeave(PlayerRecord*, PlayerRecord*) {}
void psiPossessEnd(PlayerRecord*, PlayerRecord*) {}
u32 playerIsProjectionBody(const PlayerRecord*) { return 0; }
u32 psiProjectionIdle(const PlayerRecord*) { return 0; }
