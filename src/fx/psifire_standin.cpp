// Until the charged attack and the blast fire for real: the attack only restarts its timer, the
// blast starts its wave; both calls are noted.
#include "fx/fxcalllog.h"
#include "fx/psistatus.h"

void fxPsiAttackFire(PsiFxStatus* s) {
    if (!s) return;
    s->level = 0.0f;
    fxCallLog("fxPsiAttackFire", s->stage, 0, &s->origin);
}

void fxPsiBlastFire(PsiFxStatus* s) {
    if (!s) return;
    s->level = 0.0f;
    s->stage = 8;
    s->knockdowns = 0;
    fxCallLog("fxPsiBlastFire", 0, 0, &s->origin);
}
