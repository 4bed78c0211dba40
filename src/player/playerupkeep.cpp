// The routines around the player's move: the upkeep at the start of each tick, the step
// after the move, and the floor warning the AI reads.
#include "player/player.h"

#include "anim/anim.h"
#include "character/chr.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "camera/camera.h"
#include "fx/screenfx.h"
#include "character/damage.h"
#include "player/playerint.h"
#include "props/prop.h"
#include "world/floor.h"

#include <cmath>

namespace {

// Runs two passes over currentPlayer, one on each side of the move. playerUpdateUpkeep deals out
// gas damage and screen effects, mutes stick axes, reacts to a changed floor, sets the radius for
// the coming move and ages the timers. playerUpdatePostMove puts the radius back to its plain
// value and samples lean and idleness from the result. The passes are tied by lastActionAnim,
// which the first clears and the second needs at 0 for idling, and by the 0x60 prop bits, set in
// the first and cleared in the second.
constexpr f32 GAS_MIN_RATE = 0.0001f;
constexpr f32 MOVING_MIN = 0.062f;
constexpr f32 THIN_WALL_RADIUS = 0.18f;
constexpr f32 CROUCH_RADIUS = 0.5f;
constexpr u8 FLOOR_WARNING_BITS = 0x48;

PropRecord* prop(PlayerRecord* r) { return r ? r->chrProp.get() : nullptr; }

// Needs a non-null record. A player without a character record gets the radius of body row 0.
f32 bodyRadius(const PlayerRecord* r) {
    const ChrRecord* c = chrRecordOf(r->chrProp);
    return chrBodyRow(c ? c->body : 0)->radius;
}

// No face counts as no warning, so stepping off a warning face into the air ends the warning.
bool warningFace(const void* face) {
    return face && (static_cast<const FloorFace*>(face)->flags & FLOOR_WARNING_BITS);
}

// The gas the character stands in hurts it every tick; a dead player's exposure fades.
void gas(PlayerRecord* r, ChrPlayerWords* w, f32 dt) {
    // A reference, so the fade below is written back to the character's own words.
    f32& rate = w->gasRate;
    // A rate this small counts as no gas, which also ends a dead player's fade: from 1.0 it takes
    // 180 calls at 0.95 each. With no ticks passed there is neither damage nor fade.
    if (std::fabs(rate) < GAS_MIN_RATE || gameTicks == 0) return;
    if (r->moveMode == PLAYER_MOVE_DEAD) {
        rate *= 0.95f;
        return;
    }
    DamageRecord rec;
    damageInit(&rec);
    rec.victim = r->chrProp;
    rec.attacker = propResolveHandle(&w->gasSource);
    rec.originType = rec.projType = 49;
    // Scaled by the ticks passed, so a rate of 0.01 over 2 ticks does 0.02 damage.
    rec.amount = dt * rate;
    rec.hitZone = 2;
    damageApply(&rec);
    // The view blurs with the gas; the blur ramps up over 30 ticks of exposure.
    ScreenFx* fx = fxScreenGetCurrent();
    if (!fx) return;
    // The ramp is read before it advances, so the first tick of exposure shows the weakest blur.
    const f32 v = playerGasNoise(rate, r->gasNoiseRamp);
    if (r->gasNoiseRamp < 1.0f) {
        r->gasNoiseRamp += dt / 30.0f;
        if (r->gasNoiseRamp > 1.0f) r->gasNoiseRamp = 1.0f;
    }
    fx->word[SCREENFX_BLUR_COLOUR] = static_cast<i32>(PLAYER_GAS_NOISE_COLOUR);
    // The cast cuts small and slightly negative levels to 0: a rate of 0.01 at ramp 0 gives -0.04,
    // and 16 times that truncates to 0. The cap at 1 limits the count to 16.
    fx->word[SCREENFX_BLUR_COUNT] = static_cast<i32>(16.0f * v);
}

// For half a second after a hit the view flashes: the flash counts up and the red is set,
// both fading with the time since the hit.
void hitFlash(const PlayerRecord* r) {
    ScreenFx* fx = currentCamera ? fxScreenGetCurrent() : nullptr;
    // The age is in seconds. At 0 the alpha gains 63 and the red is 127; at 0.25 they are 31 and
    // 63.
    if (!fx || !(r->hitAge < 0.5f)) return;
    const f32 k = 0.5f - r->hitAge;
    fx->word[SCREENFX_FLASH_ALPHA] += static_cast<i32>(k * 127.0f);
    fx->word[SCREENFX_ADD_RED] = static_cast<i32>(k * 255.0f);
}

}  // namespace

// The noise level the gas shows: 0.05 below the rate at first, the rate itself once the ramp
// is complete.
f32 playerGasNoise(f32 rate, f32 ramp) {
    f32 v = rate;
    // The sine eases the gap shut: 0.05 at ramp 0, 0.025 at ramp 0.5, so a rate of 0.5 shows as
    // 0.475 halfway. Only the top is clamped.
    if (ramp < 1.0f) v = rate - (1.0f - (std::sin(PLAYER_PI * ramp - PLAYER_PI / 2.0f) + 1.0f) / 2.0f) * 0.05f;
    return v > 1.0f ? 1.0f : v;
}

void playerUpdateUpkeep() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    if (r->moveMode == PLAYER_MOVE_BODY_LEFT) {
        // This call may change the move mode, hence the second test: a player whose mode changed
        // gets the full upkeep in the same tick.
        playerCheckOutOfBodyEnd();
        if (r->moveMode == PLAYER_MOVE_BODY_LEFT) return;
    }
    PropRecord* p = prop(r);
    ChrRecord* c = chrRecordOf(p);
    const f32 dt = static_cast<f32>(gameTicks);  // ticks as a float
    r->powerStrain = 0.0f;
    if (r->lastActionAnim && p && p->model &&
        (!animIsCurrent(p, static_cast<i32>(r->lastActionAnim)) || animIsNearEnd(p->model, 0.25f)))
        r->lastActionAnim = 0;
    // Runs before hitAge is advanced further down, so a fresh hit with age 0 is drawn once at full
    // strength.
    hitFlash(r);
    ChrPlayerWords* w = chrPlayerWords(c);
    if (w) gas(r, w, dt);
    playerHeartbeat();
    // The search for a body walks every character: only the levels that take it ask.
    if (playerLevelHasBodyHook()) playerLevelTickHook(playerBodyNear(1.0f));
    if (playerIsWalkingFree()) playerRestoreWeapon();
    const i32 pad = static_cast<i32>(r->controller);
    // Peek state 2 keeps its stick axes although the door flag is set, unless the walk-to mode is
    // on.
    if (r->moveMode == PLAYER_MOVE_WALK_TO || ((r->flags & PLAYER_FLAG_DOOR) && r->peekState != 2)) {
        ctrlClearAxis(pad, 3);
        ctrlClearAxis(pad, 4);
        if (r->flags & 0x2000000u) {
            ctrlClearAxis(pad, 1);
            ctrlClearAxis(pad, 2);
        }
    }
    // Only a change of face gets here. playerFloorWarning compares against its own warningFloor,
    // so prevFloor serves just to detect the change.
    if (c && w && c->floor.get() != w->prevFloor) {
        playerFloorWarning(r);
        w->prevFloor = c->floor.get();
    }
    if (p && p->model && animIsCurrent(p, 382) && animHasFinished(p->model)) {
        playerSetMovemode(r, PLAYER_MOVE_FALL);
        if (c) c->fallSpeed = 0.0f;
    }
    r->movingCounter = r->moveDist < MOVING_MIN ? 0 : r->movingCounter + gameTicks;
    if (r->flags & PLAYER_FLAG_DOOR) playerUpdateDoorPeek();
    if (r->flags2 & PLAYER_FLAG2_ANIM_DRIVES) {
        r->upkeepCounter += gameTicks;
        // At 2 ticks a call the 30th call reaches 60 and keeps the flag; the 31st reaches 62 and
        // drops it.
        if (r->upkeepCounter > 60) {
            r->upkeepCounter = 0;
            r->flags2 &= ~PLAYER_FLAG2_ANIM_DRIVES;
        }
    }
    // The narrow radius lasts for this tick's move only, since playerUpdatePostMove sets it again.
    // The crouch flag goes too, or that pass would pick the 0.5 crouch radius.
    const bool thin = ((r->flags & PLAYER_FLAG_COVER) && r->edge) || (p && playerCoverIsThinWall(p->position));
    if (thin) {
        r->radius = THIN_WALL_RADIUS;
        r->flags &= ~PLAYER_FLAG_CROUCH;
    } else {
        r->radius = (r->flags & PLAYER_FLAG_CROUCH) ? CROUCH_RADIUS : bodyRadius(r);
    }
    r->hitAge += dt / 60.0f;
    meleeUpkeepHook();
    playerInventoryKeys();
    PlayerRecord* a = playerGetArray();
    // Only the first record looks after a partner, which is the second record of the array.
    if (r == a && playerRecordCount() > 1) {
        PlayerRecord* partner = &a[1];
        const i32 clock = static_cast<i32>(gameLevelTicks);
        if ((partner->flags2 & PLAYER_FLAG2_SPIRIT) && clock > r->outOfBodyClock) {
            if (r->moveMode == PLAYER_MOVE_DEAD) psiProjectionBeginReturn(r, partner);
            // Set again on each of the first player's upkeeps; the spirit's own
            // playerUpdatePostMove clears the bits.
            if (partner->chrProp) partner->chrProp->flags |= 0x60u;
        }
        if ((partner->flags2 & PLAYER_FLAG2_POSSESSED) && clock > r->outOfBodyClock) {
            if (r->moveMode == PLAYER_MOVE_DEAD) psiPossessEnd(r, partner);
            if (partner->chrProp) r->lastHealth = partner->chrProp->health;
        }
    }
    if (!(r->flags & 0x8001a0u) && r->edge && !playerInActionAnim()) r->edge = nullptr;
    playerUpdateGazeEvent(r, 0);
}

void playerUpdatePostMove() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    PropRecord* p = prop(r);
    ChrRecord* c = chrRecordOf(p);
    if ((r->flags2 & PLAYER_FLAG2_SPIRIT) && p) p->flags &= ~0x60u;
    r->radius = (r->flags & PLAYER_FLAG_CROUCH) ? CROUCH_RADIUS : bodyRadius(r);
    if (c) chrSpeechUpdate(&c->speech, p);
    f32 f = 0.0f;
    if (p && p->model && r->walkSpeed > 0.0f &&
        (animIsPlaying(p, static_cast<i32>(r->runAnims[0])) || animIsPlaying(p, static_cast<i32>(r->runAnims[1])))) {
        const f32 k = (c ? c->speedNow : 0.0f) / r->walkSpeed;
        // Squared, so half the walking speed leaves a quarter of the lean. Without a run animation
        // f stays 0 and the sample is 0.
        f = k * k;
    }
    const f32 dt = static_cast<f32>(gameTicks);
    if (gameTicks && p) {
        // Wraps the difference into -180 to 180: yaw 10 and facing 350 give 200 after the modulo,
        // so a turn of 20 and not -340.
        f32 turn = std::fmod(p->yaw - r->facing + 540.0f, 360.0f) - 180.0f;
        playerBodyLeanSample(r, turn * dt * 0.5f * f);
    }
    const i32 pad = static_cast<i32>(r->controller);
    bool idle = !playerActionRequestPending() && r->lastActionAnim == 0 && r->moveMode == PLAYER_MOVE_NORMAL &&
                r->itemNotice == 0 && !(r->flags & 0x800020u) && ctrlButtonsHeld(pad) == 0;
    for (i32 axis = 1; axis <= 4 && idle; ++axis)
        if (std::fabs(ctrlAxis(pad, axis)) > 0.1f) idle = false;
    // Counts seconds of idleness; a single busy tick starts it again from 0.
    r->fidgetTimer = idle ? r->fidgetTimer + dt / 60.0f : 0.0f;
    if (r == playerGetPrimary()) playerTrainingHints(r);
}

// Acts on the change only: going from a plain face to a warning face raises the request, the way
// back clears it, and moving between two warning faces does neither.
void playerFloorWarning(PlayerRecord* r) {
    ChrRecord* c = r ? chrRecordOf(r->chrProp) : nullptr;
    ChrPlayerWords* w = chrPlayerWords(c);
    if (!w) return;
    const bool was = warningFace(w->warningFloor), is = warningFace(c->floor);
    w->warningFloor = c->floor.get();
    if (!was && is) playerRaiseActionRequest(r, nullptr);
    else if (was && !is) playerClearActionRequest(r);
}
