// Charm (power 2): held on a character, it builds up the charm strength the characters read and
// spends energy, more with a hostile character close by; every character's update learns of it.
#include "player/psi.h"

#include "character/chrrecord.h"
#include "core/gamesetup.h"
#include "core/ptr32.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "game/game.h"
#include "player/player.h"
#include "props/prop.h"

namespace {
constexpr f32 STRENGTH_PER_TICK = 0.026666667f;
constexpr u32 KINDS_HOSTILE = 0xB85FF751;
constexpr u32 KNOCKED_OUT_LO = 1u << 24, CONTAINER_HI = 0x4000;
constexpr f32 NEAR_SQ = 16.0f, FULL_SQ = 0.64f, FALL_OFF = 0.06510417f, NEAR_SHARE = 0.7f;

// The nearest counted hostile character's squared distance from the owner's character, or -1.
f32 nearestHostileSq(const PsiState* psi) {
    const PlayerRecord* owner = psi->owner.get();
    const PropRecord* me = owner ? owner->chrProp.get() : nullptr;
    ChrRecord* all = chrRecords();
    if (!me || !all) return -1.0f;
    f32 best = -1.0f;
    const i32 first = g_gameSetupCurrent.playerCount < 0 ? 0 : g_gameSetupCurrent.playerCount;
    const i32 count = chrRecordCount();
    for (i32 i = first; i < count; ++i) {
        const ChrRecord* c = &all[i];
        const PropRecord* o = c->obj.get();
        if (!o || !(c->kind & KINDS_HOSTILE) || (c->behaviour[0] & KNOCKED_OUT_LO) || (c->behaviour[1] & CONTAINER_HI))
            continue;
        const f32 dx = o->position[0] - me->position[0], dy = o->position[1] - me->position[1],
                  dz = o->position[2] - me->position[2];
        const f32 d2 = dx * dx + dy * dy + dz * dz;
        if (d2 <= NEAR_SQ && (best < 0.0f || d2 < best)) best = d2;
    }
    return best;
}
}  // namespace

u32 psiCharm(PsiState* psi, i32 event, const PsiPowerDef* row) {
    psi->inUse = event != 0 ? 1u : 0u;
    if (psi->state == 1 && event == 0) {
        psi->state = 0;
        return 0;
    }
    if (psi->state != 1) {
        if (psi->state == 0 && event == 0) return 0;
        psi->state = 1;
        return 1;
    }
    f32 rate = 0.0f;
    if (!psiDrainRate(psi, row, &rate)) return 1;
    f32 extra = 0.0f;
    if (!playerPowerTargetIsFlagged(psi->owner.get())) {
        if (psi->charmStrength < 1.0f) {
            psi->charmStrength += static_cast<f32>(gameTicks) * STRENGTH_PER_TICK;
            if (psi->charmStrength > 1.0f) psi->charmStrength = 1.0f;
        }
        const f32 d2 = nearestHostileSq(psi);
        if (d2 >= 0.0f) {
            f32 k = 1.0f - (d2 - FULL_SQ) * FALL_OFF;
            k = k < 0.0f ? 0.0f : k > 1.0f ? 1.0f : k;
            extra = k * NEAR_SHARE * rate;
        }
    }
    psi->energy -= (rate + extra) * skillPowerFactors[SKILL_POWER_CHARM] * static_cast<f32>(gameTicks) / 60.0f;
    return 1;
}

void psiCharmNotifyChr(ChrRecord* chr) {
    PlayerRecord* p = playerGetPrimary();
    if (!chr || !p) return;
    PsiState* psi = &p->psi;
    // A charm in progress on a character (flagged or not); the target is read once.
    PropRecord* held = psi->power == PSI_CHARM && psi->state == 1 ? playerGetPowerTarget(psi->owner.get()) : nullptr;
    if (!held || held->type != PROP_TYPE_CHR || !held->ext) {
        chr->senseRange = chr->senseRangeBase;
        chr->viewCos = chr->viewCosBase;
        return;
    }
    if (!chr->obj) return;
    PlayerRecord* active = playerGetActive();
    PropRecord* target = active == psi->owner.get() ? held : playerGetPowerTarget(active);
    const i32 arg = static_cast<i32>(ptr32Encode(reinterpret_cast<uptr>(target), "charm target"));
    aiSendMessage(chr->obj.get(), AIMSG_PSI, psi, arg);
}
