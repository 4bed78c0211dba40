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

// A held charm as every character's notice reads it: the charmed character and the target the
// notice names are the same for all the characters of a frame, so they are read once and kept
// with the target words they came from. Each read checks the power, its state, the frame, both
// target words and that each target record still carries its handle, and reads them again when
// any of these changed.
struct CharmHold {
    u32 tick;
    const PsiState* psi;
    const PlayerRecord* owner;
    u32 heldHandle;          // the owner's target word
    PropRecord* held;        // the charmed character; null: nothing kept
    PlayerRecord* active;    // the active player of the frame
    u32 targetHandle;        // its target word
    PropRecord* target;      // the target the notice names
};
CharmHold s_hold;
// The power state whose notice is being handed to a character: the message chain's first stage
// asks at once whether charm is held on a character, which the notice has just found true.
const PsiState* s_noticeOf;

bool holdIsCurrent(const PsiState* psi) {
    const CharmHold& h = s_hold;
    if (!h.held || h.tick != gameLevelTicks || h.psi != psi) return false;
    const PlayerRecord* owner = psi->owner.get();
    if (owner != h.owner || owner->powerTarget != h.heldHandle || h.held->handle != h.heldHandle) return false;
    if (h.active == owner) return true;
    if (!h.active) return !h.target;
    return h.active->powerTarget == h.targetHandle && (!h.target || h.target->handle == h.targetHandle);
}

// The hold read afresh (a stale target word is cleared on the way, as every read does).
PropRecord* readHold(const PsiState* psi) {
    CharmHold& h = s_hold;
    h = {};
    PlayerRecord* owner = psi->owner.get();
    PropRecord* t = playerGetPowerTarget(owner);
    if (!t || t->type != PROP_TYPE_CHR || !t->ext) return nullptr;
    PlayerRecord* active = playerGetActive();
    PropRecord* target = active == owner ? t : playerGetPowerTarget(active);
    h = {gameLevelTicks, psi, owner, owner->powerTarget, t, active, active ? active->powerTarget : 0u, target};
    return t;
}

// The character charm is held on, or null.
PropRecord* heldChr(const PsiState* psi) {
    if (!psi || psi->power != PSI_CHARM || psi->state != 1) return nullptr;
    return holdIsCurrent(psi) ? s_hold.held : readHold(psi);
}

// Charm held on a character target: 1 flagged, 0 unflagged, -1 not charming a character.
i32 charmTargetKind(const PsiState* psi) {
    const PropRecord* t = heldChr(psi);
    if (!t) return -1;
    return psiChrIsFlagged(t) ? 1 : 0;
}
}  // namespace

u32 psiCharmTargetFlagged(const PsiState* psi) { return charmTargetKind(psi) == 1 ? 1u : 0u; }
u32 psiCharmTargetUnflagged(const PsiState* psi) { return charmTargetKind(psi) == 0 ? 1u : 0u; }
u32 psiCharmTargetIsChr(const PsiState* psi) {
    if (psi && psi == s_noticeOf) {
        s_noticeOf = nullptr;  // answered once, for the notice in hand
        return 1u;
    }
    return heldChr(psi) ? 1u : 0u;
}

u32 psiCharmCheckUnflagged(PsiState* psi) {
    const u32 yes = psiCharmTargetUnflagged(psi);
    if (yes) psi->energy = 0.0f;
    return yes;
}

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
    // A charm in progress on a character (flagged or not).
    if (!heldChr(psi)) {
        chr->senseRange = chr->senseRangeBase;
        chr->viewCos = chr->viewCosBase;
        return;
    }
    if (!chr->obj) return;
    const i32 arg = static_cast<i32>(ptr32Encode(reinterpret_cast<uptr>(s_hold.target), "charm target"));
    s_noticeOf = psi;
    aiSendMessage(chr->obj.get(), AIMSG_PSI, psi, arg);
    s_noticeOf = nullptr;
}
