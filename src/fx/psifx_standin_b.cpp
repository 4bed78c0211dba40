// Until the power visuals run the status stages: charging and firing read the kept kind and
// stage, and the projection return passes its half-way point on the first look.
#include "fx/psifx_standin_b.h"

#include "fx/psistatus.h"
#include "player/player.h"

namespace {
constexpr i32 KIND_PROJECTION = 4, KIND_ATTACK = 8, KIND_BLAST = 9;
bool attackKind(const PropRecord* chr) {
    const i32 k = fxPsiStatusKind(chr);
    return k == KIND_ATTACK || k == KIND_BLAST;
}
}  // namespace

u32 fxPsiStatusCharging(const PropRecord* chr) {
    const i32 s = fxPsiStatusStage(chr);
    return attackKind(chr) && s >= 1 && s <= 4 ? 1u : 0u;
}
i32 fxPsiStatusChargeLevel(const PropRecord* chr) { return fxPsiStatusCharging(chr) ? fxPsiStatusStage(chr) - 1 : 0; }
u32 fxPsiStatusFired(const PropRecord* chr) { return attackKind(chr) && fxPsiStatusStage(chr) >= 5 ? 1u : 0u; }

void fxPsiProjectionRestart(PropRecord* chr) {
    if (fxPsiStatusKind(chr) != KIND_PROJECTION) fxPsiStatusBegin(chr, KIND_PROJECTION, 1);
    const PlayerRecord* p = playerGet(0);
    const bool possessing = p && p->psi.power == PSI_PROJECTION && p->psi.state != 0;
    fxPsiStatusSetStage(chr, possessing ? 2 : 3);
}
u32 fxPsiProjectionStage(const PropRecord* chr) {
    const i32 s = fxPsiStatusStage(chr);
    return fxPsiStatusKind(chr) == KIND_PROJECTION && s >= 2 && s <= 4 ? 1u : 0u;
}
u32 fxPsiProjectionAdvance(PropRecord* chr) {
    const i32 s = fxPsiStatusStage(chr);
    if (fxPsiStatusKind(chr) != KIND_PROJECTION || (s != 2 && s != 3)) return 0;
    fxPsiStatusSetStage(chr, 4);
    return 1;
}
u32 fxPsiStageIs4(const PropRecord* chr) { return fxPsiStatusStage(chr) == 4 ? 1u : 0u; }
