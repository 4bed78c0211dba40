// Attack and blast (power 7, rows 8 and 9 too): the attack charges in the aim stance while the
// power button is held and fires on release; the blast, at level 2, is started by a new press
// outside the stance and held while the button stays down. The player channels the power (stages
// 4, 5 and 6 of the channel mode) while the power status on its character runs the charge.
#include "player/psi.h"

#include "anim/anim.h"
#include "anim/overlay.h"
#include "core/mathutil.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "fx/psistatus.h"
#include "game/game.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "player/playercontext.h"
#include "player/playerstation.h"
#include "props/cupboard.h"
#include "props/prop.h"
#include "sound/sound.h"

#include <cmath>

namespace {
constexpr i32 KIND_ATTACK = 8, KIND_BLAST = 9;
constexpr i32 STAGE_CHARGE = 4, STAGE_RELEASED = 5, STAGE_BLAST = 6;
constexpr f32 ATTACK_NEED = 0.45f, MARGIN = 1.08f;
// This comes to about 0.01667 energy a tick, so 27 ticks of charging cost 0.45, the same figure as
// ATTACK_NEED.
constexpr f32 CHARGE_PER_TICK = 0.0075f * 2.2222223f;
constexpr i32 SOUND_REFUSED = 141;
constexpr i32 ANIM_RELEASE_LOW = 963, ANIM_RELEASE = 964, ANIM_CAST = 965, OVERLAY_CAST = 966;
constexpr i32 COVER_SIDE_LEFT = 6, COVER_SIDE_RIGHT = 7;
constexpr f32 BLEND = 0.25f;

constexpr i32 ATTACK_ANIMS[] = {963, 964, 967, 968, 969, 970, 971, 972, 183, 184,
                                185, 186, 187, 188, 189, 190, 191, 192};

// The primary player's character status, which the attack and blast stages run on.
PsiFxStatus* statusBody() {
    const PlayerRecord* p = playerGetPrimary();
    return p ? fxPsiStatusOfProp(p->chrProp.get()) : nullptr;
}

i32 stageOf(const PsiFxStatus* s) { return s ? s->stage : 0; }

// True once the running charge has a level above 0; from then on psiAttack stops draining energy
// and lets the release through.
bool charged(const PsiFxStatus* s) { return fxPsiStatusCharging(s) && fxPsiStatusChargeLevel(s) > 0; }

void playOnce(PlayerRecord* p, i32 anim) {
    PropRecord* body = p->chrProp.get();
    if (body && !animIsCurrent(body, anim)) playerSetAnim(static_cast<u32>(anim), BLEND);
}

f32 headingOf(f32 x, f32 z) { return std::atan2(x, z); }

// The cover release by the angle between the look and the character's facing.
i32 coverReleaseAnim(const PlayerRecord* p) {
    const PropRecord* body = p->chrProp.get();
    const f32 facing = body ? body->yaw * 0.017453292f : 0.0f;
    const f32 look = headingOf(p->lookDir.x, p->lookDir.z);
    // The difference is taken in radians and compared in degrees. On the left side 60 gives 969,
    // -60 gives 968 and 10 gives 967; the right side gives 972, 971 and 970. Exactly 45 either way
    // still takes the base animation.
    const f32 angle = mathAngleDiffRad(look, facing) * 57.29578f;
    const i32 base = p->cornerPeekKind == COVER_SIDE_LEFT ? 967 : 970;
    if (p->cornerPeekKind != COVER_SIDE_LEFT && p->cornerPeekKind != COVER_SIDE_RIGHT) return 970;
    if (angle > 45.0f) return base + 2;
    if (angle < -45.0f) return base + 1;
    return base;
}

// With occupantTest the player leaves only if its own character is the occupant; the cupboard is
// opened and the link cleared in both cases.
void leaveCupboardFor(PlayerRecord* p, bool occupantTest) {
    PropRecord* cb = p->cupboardProp.get();
    if (!cb) return;
    cupboardForceOpen(cb);
    if (!occupantTest || cupboardGetOccupant(cb) == p->chrProp.get()) playerLeaveCupboard(p, 0);
    p->cupboardProp = nullptr;
}
}  // namespace

u32 psiIsAttackAnimPlaying() {
    const PlayerRecord* p = currentPlayer;
    PropRecord* body = p ? p->chrProp.get() : nullptr;
    if (!body) return 0;
    for (i32 a : ATTACK_ANIMS)
        if (animIsCurrent(body, a)) return 1;
    return animOverlayIsPlaying(body, OVERLAY_CAST) ? 1u : 0u;
}

u32 psiIsCastAnimPlaying() {
    const PlayerRecord* p = currentPlayer;
    PropRecord* body = p ? p->chrProp.get() : nullptr;
    return psiIsAttackAnimPlaying() || (body && animIsCurrent(body, ANIM_CAST)) ? 1u : 0u;
}

// The energy must exceed the need by 8 percent: with a skill factor of 1 the attack needs more
// than 0.486. The blast needs one second of its drain rate. Callers pass the event as mode, so the
// refusal sounds on a new press (1) but does not repeat while the button is held (2).
u32 psiHasEnergyFor(PsiState* psi, const PsiPowerDef* row, i32 mode) {
    f32 need;
    if (psi->alternate == 0) {
        need = ATTACK_NEED * skillPowerFactors[SKILL_POWER_ATTACK];
    } else if (psi->alternate == 1) {
        f32 rate;
        if (!psiDrainRate(psi, row, &rate)) return 0;
        need = skillPowerFactors[SKILL_POWER_BLAST] * rate;
    } else {
        return 0;
    }
    if (psi->energy > need * MARGIN) return 1;
    if (mode == 1) soundPlay(SOUND_REFUSED);
    return 0;
}

void psiEnterChannel(i32 stage) {
    PlayerRecord* p = currentPlayer;
    // In first person there is no channel mode; the charge then runs on the status alone.
    if (!p || playerIsFirstPerson(p)) return;
    if (p->moveMode == PLAYER_MOVE_CUPBOARD) leaveCupboardFor(p, false);
    playerSetMovemode(p, PLAYER_MOVE_CHANNEL);
    p->moveModeTimer = stage;
}

// In first person the status is fired directly. Otherwise this only starts the release animation
// and moves the channel to STAGE_RELEASED, without touching the status. A falling player cannot
// release.
void psiAttackRelease() {
    PlayerRecord* p = currentPlayer;
    if (!p || p->moveMode == PLAYER_MOVE_FALL) return;
    if (playerIsFirstPerson(p)) {
        fxPsiStatusRelease(statusBody());
        return;
    }
    if ((p->flags & PLAYER_FLAG_COVER) && (p->flags & PLAYER_FLAG_AIM_POSTURE)) {
        playOnce(p, coverReleaseAnim(p));
    } else {
        playOnce(p, ctrlAxis(static_cast<i32>(p->controller), 2) <= 0.1f ? ANIM_RELEASE_LOW : ANIM_RELEASE);
        if (p->cupboardProp) leaveCupboardFor(p, true);
        p->flags &= ~PLAYER_FLAG_FALLING;
    }
    playerSetMovemode(p, PLAYER_MOVE_CHANNEL);
    p->moveModeTimer = STAGE_RELEASED;
}

// Returns 1 while a charge runs and energy lasts, otherwise 0. Event 0 means the button is up, 1 a
// new press and 2 a held button.
u32 psiAttack(PsiState* psi, i32 event, const PsiPowerDef* row) {
    PlayerRecord* p = currentPlayer;
    PsiFxStatus* s = statusBody();
    if (!p) return 0;
    const bool blast = psi->alternate == 1;
    if (!blast) {
        if (!p->aiming) {
            // A shot already fired is left to finish when the stance ends; a charge still running
            // is cancelled and its energy given back.
            if (fxPsiStatusFired(s)) return 0;
            if (fxPsiStatusCharging(s)) psi->energy = psi->savedEnergy;
            fxPsiStatusEnd(s);
            psiRefreshMoveMode();
            return 0;
        }
    } else if (psiGetLevel(psi, PSI_ATTACK) != 2) {
        return 0;
    }
    if ((p->moveMode == PLAYER_MOVE_FALL || p->moveMode == PLAYER_MOVE_HANG) && fxPsiStatusCharging(s)) {
        fxPsiStatusEnd(s);
        psiRefreshMoveMode();
    }
    psi->inUse = event != 0 ? 1u : 0u;
    const bool mayStart = !psiIsCastAnimPlaying() && p->moveMode != PLAYER_MOVE_CHANNEL;
    if (blast) {
        if (event == 1 && mayStart && psiHasEnergyFor(psi, row, 1) && stageOf(s) == 0) {
            fxPsiStatusBegin(s, PSIFX_KIND_BLAST);
            psi->savedEnergy = psi->energy;
            psiEnterChannel(STAGE_BLAST);
            if (p->flags & PLAYER_FLAG_COVER) playerRunAction(PLAYER_ACT_COVER_LEAVE, 0.0f, 0.0f);
        } else if (event == 0 && fxPsiStatusCharging(s)) {
            // Letting go while the status still charges cancels the blast and restores the energy
            // it started with.
            psi->energy = psi->savedEnergy;
            fxPsiStatusEnd(s);
        }
    } else {
        // The stage test keeps the release from starting twice. A button let go before the first
        // level is not lost: the status goes on charging, and the first call that finds it charged
        // fires.
        if (event == 0 && charged(s) && p->moveModeTimer != STAGE_RELEASED) {
            psiAttackRelease();
        } else if ((event == 1 || event == 2) && mayStart && psiHasEnergyFor(psi, row, event) &&
                   stageOf(s) == 0) {
            fxPsiStatusBegin(s, PSIFX_KIND_ATTACK);
            // Saved before this call drains anything, so a cancelled charge gets its full cost
            // back.
            psi->savedEnergy = psi->energy;
            psiEnterChannel(STAGE_CHARGE);
        }
    }
    if (!fxPsiStatusCharging(s)) return 0;
    const f32 ticks = static_cast<f32>(gameTicks);
    if (blast) {
        f32 rate;
        if (psiDrainRate(psi, row, &rate)) psi->energy -= skillPowerFactors[SKILL_POWER_BLAST] * rate * ticks / 60.0f;
    } else if (!charged(s) && p->moveModeTimer != STAGE_RELEASED) {
        // The attack pays only until its first charge level; holding it longer costs nothing more,
        // while the blast above pays on every call.
        psi->energy -= ticks * skillPowerFactors[SKILL_POWER_ATTACK] * CHARGE_PER_TICK;
    }
    // Energy of exactly 0 still carries the charge on; only a negative value ends it.
    if (psi->energy >= 0.0f) return 1;
    fxPsiStatusEnd(s);
    if (!blast) psiRefreshMoveMode();
    return 0;
}
