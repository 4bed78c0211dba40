#include "player/psi.h"

// No level has a power set until the powers exist.
u32 psiPowerAvailable(i32) { return 0; }

// Stand-ins until the powers are built: a reset power state has its owner and no power.
void psiReset(PsiState* psi, PlayerRecord* owner) {
    if (psi) psi->owner = owner;
}
void psiUpdateLoopSounds(i32, f32) {}
f32 psiEnergy(const PsiState*) { return 0.0f; }
void psiProjectionBeginReturn(PlayerRecord*, PlayerRecord*) {}
void psiPossessTryLeave(PlayerRecord*, PlayerRecord*) {}
void psiPossessEnd(PlayerRecord*, PlayerRecord*) {}
u32 psiCharmTargetUnflagged(const PsiState*) { return 0; }
u32 psiCharmTargetFlagged(const PsiState*) { return 0; }
u32 psiCharmCheckUnflagged(PsiState* psi) { return psiCharmTargetUnflagged(psi); }

#include "player/player.h"
#include "props/prop.h"

u32 psiIsTargetChr(const PropRecord* object) {
    const PlayerRecord* p = playerGet(0);
    return p && object && p->psi.possessedHandle != 0 && p->psi.possessedHandle == object->handle ? 1 : 0;
}

u32 psiAttackHasTarget(const PlayerRecord*) { return 0; }
u32 playerIsProjectionBody(const PlayerRecord*) { return 0; }
