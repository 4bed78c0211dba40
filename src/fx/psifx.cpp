#include "fx/psifx.h"

#include "fx/fxcalllog.h"
#include "player/player.h"
#include "sound/sound.h"

namespace {
constexpr i32 SOUND_POWERS_OUT = 141, SOUND_CHARM_OUT = 166;
constexpr f32 ENERGY_SCALE = 2.05f;     // the overlays read the energy at this scale, at most 1
constexpr f32 ENABLE_ABOVE = 0.15f;
}  // namespace

// Until the power visuals are drawn only their exhaustion rule runs: the primary player's powers
// are disabled when the energy runs out and enabled again once it has grown back a little.
void psifxLevelReset() {}
void psifxLevelRestart() {}
void psifxTick() {
    PlayerRecord* p = playerGetPrimary();
    if (!p) return;
    PsiState* psi = &p->psi;
    if (psi->flags & PSI_FLAG_ENABLED) {
        if (psi->energy > 0.0f) return;
        psiClearFlags(psi, PSI_FLAG_ENABLED);
        soundPlay(SOUND_POWERS_OUT);
        psiNotifyLevel(0);
        if (psi->power == PSI_CHARM) soundPlay(SOUND_CHARM_OUT);
        return;
    }
    f32 e = psi->maximum > 0.0f ? psi->energy / psi->maximum * ENERGY_SCALE : 0.0f;
    if (e > 1.0f) e = 1.0f;
    if (e > ENABLE_ABOVE) psiSetFlags(psi, PSI_FLAG_ENABLED);
}
void psifxDrawPre() {}
void psifxDraw() {}
void psifxDrawOther() {}
void fxPsiSetHitPoint(PropRecord*, const Vector3* position, const Vector3*) {
    fxCallLog("fxPsiSetHitPoint", 0, 0, position);
}
// The character's power status follows the selected power once the visuals are built.
void fxPsiStatusFromPower(PropRecord*, i32) {}
