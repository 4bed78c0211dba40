// The locomotion driver: once per tick it picks the animation that matches the stick and the
// posture (standing, walking, running, strafing, crouched, crawling, on a ladder, hanging,
// carrying, in the air, busy in a set piece), smooths the character's ground speed, turns it
// towards the wanted facing at a limited rate and sets the cycle's playback speed so that the
// feet match the ground speed. It never moves the body: the move modes and root motion do.
#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "anim/overlay.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "enemy/event.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "world/edgeoffset.h"
#include "world/floor.h"
#include "world/move.h"

#include <cmath>

namespace {

// Turns one tick of stick input into an animation, a wished speed and a wished yaw.
// playerUpdateMoveAnims scales the stick, lets one posture selector fill a PlayerMoveWish, starts
// a waiting action animation, and then smooths speedNow, turns the character and paces the tracks
// from that wish. The steps share currentPlayer with its prop, model tracks and character record.
// Their order matters: speed and turn come after the selector and the action start, because both
// of those can write the wish.
constexpr f32 SIDE_SCALE = 4.0f, SIDE_SCALE_HANG = 0.4f, SIDE_SCALE_COVER = 1.3f;
constexpr f32 RUN_THRESHOLD = 2.0f;
constexpr f32 MOVING = 0.15f;
// Both tables are read by lerpTable at a speed ratio of 0, 1/3, 2/3 and 1. They fall towards full
// speed, so a standing character picks up speed quickly and one at full speed changes slowly.
constexpr f32 SPEED_STEP[4] = {1.0f, 0.5f, 0.2f, 0.125f};
constexpr f32 SPEED_BLEND[4] = {1.0f, 0.9f, 0.5f, 0.1f};
constexpr i32 ANIM_INTERIOR_WALL_OVERLAY = 288;
constexpr i32 ANIM_L_R_UP = 305, ANIM_R_L_UP = 306, ANIM_L_R_DOWN = 307, ANIM_R_L_DOWN = 308, ANIM_L_STILL = 309,
              ANIM_R_STILL = 310, ANIM_ON_BOT = 317, ANIM_ON_TOP_J = 318, ANIM_ON_TOPFLUSH = 319, ANIM_SLIDESTOPL = 321;
constexpr u32 MODES_NO_TURN_GATE = 0x71800;
constexpr u32 FLAG_LADDER_UP = 0x800, FLAG_LADDER_DOWN = 0x1000, FLAG_ON_STAIRS = 0x10000;
constexpr u32 EVENT_GAZE = 0x100000;
constexpr u16 FLOOR_STAIRS = 0x1;
constexpr u32 GUN_POSE_WEAPON = 0x2 | 0x4;
constexpr u32 LADDER_STEP_FLAGS = 129;
constexpr i32 LADDER_STEP_SOUND_DELAY = 18;

// Null passes through P and M, so callers may fetch the prop or the model first and test
// afterwards.
PropRecord* P(const PlayerRecord* r) { return r ? r->chrProp.get() : nullptr; }
ModelInstance* M(const PlayerRecord* r) {
    PropRecord* p = P(r);
    return p ? p->model.get() : nullptr;
}
// Id 0 means no animation, so it never counts as playing or current, and neither does a null prop.
bool playing(PropRecord* p, i32 id) { return p && id && animIsPlaying(p, id); }
bool current(PropRecord* p, i32 id) { return p && id && animIsCurrent(p, id); }
bool anyPlaying(PropRecord* p, std::initializer_list<i32> ids) {
    for (i32 id : ids)
        if (playing(p, id)) return true;
    return false;
}
void setUnlessPlaying(u32 id, f32 blend) {
    if (!playing(P(currentPlayer), static_cast<i32>(id))) playerSetAnim(id, blend);
}
// A gait cycle keeps going: one that does not loop by itself starts again once it has run out.
void keepCycling(u32 id, f32 blend) {
    PropRecord* p = P(currentPlayer);
    if (!p || !p->model) return;
    const AnimTrack* t = animCurrentTrack(p);
    // A track that has run out without the loop bit needs an explicit restart, since
    // setUnlessPlaying does not look at endReached. The restart hands over the old track speed, so
    // the gait does not jump in pace.
    const bool ranOut = t && t->animId == id && t->endReached && !(animGetFlags(static_cast<i32>(id)) & 1u);
    if (ranOut) animPlay(p, static_cast<i32>(id), 0.0f, t->speed);
    else setUnlessPlaying(id, blend);
}
u64 dominantFlags(PropRecord* p) {
    // Without a model or a track the flags read as 0, so tests for an action, turnless or
    // uninterruptible animation simply fail.
    const AnimTrack* t = p && p->model ? animCurrentTrack(p) : nullptr;
    return t ? animGetFlags(static_cast<i32>(t->animId)) : 0;
}
bool strafing(const PlayerRecord* r) { return playerInStrafeMode() || r->moveMode == PLAYER_MOVE_WALK_TO; }
bool weaponPose(const PlayerRecord* r) {
    const ModelInstance* m = M(r);
    return m && (m->gunPose.poseState & GUN_POSE_WEAPON);
}
f32 lerpTable(const f32 table[4], f32 ratio) {
    // The negated test also sends a NaN ratio to the first entry. Ratios of 1 and more stop at the
    // last entry, which keeps i + 1 inside the table. A ratio of 0.5 gives x = 1.5 and i = 1, so
    // SPEED_STEP yields 0.5 + (0.2 - 0.5) * 0.5 = 0.35.
    if (!(ratio > 0.0f)) return table[0];
    if (ratio >= 1.0f) return table[3];
    const f32 x = ratio * 3.0f;
    const i32 i = static_cast<i32>(x);
    return table[i] + (table[i + 1] - table[i]) * (x - static_cast<f32>(i));
}

// Seconds left of the dominant track's animation at its playback speed.
f32 secondsToEnd(PropRecord* p) {
    const AnimTrack* t = p && p->model ? animCurrentTrack(p) : nullptr;
    const AnimData* d = t ? animGetData(static_cast<i32>(t->animId)) : nullptr;
    // A track without data or with no forward speed answers a huge time, which reads as far from
    // its end. Otherwise a 1.0 second animation at 0.4 and speed 2 has 0.3 seconds left.
    if (!d || !(t->speed > 0.0f)) return 1e30f;
    return (d->duration - t->time) / t->speed;
}


// The strafe animations of the posture: left, back, right.
void strafeAnims(const PlayerRecord* r, u32 out[3]) {
    if (!(r->flags & PLAYER_FLAG_CROUCH)) {
        out[0] = PLAYER_ANIM_STRAFE_LEFT, out[1] = PLAYER_ANIM_STRAFE_BACK, out[2] = PLAYER_ANIM_STRAFE_RIGHT;
    } else if (weaponPose(r)) {
        out[0] = PLAYER_ANIM_CROUCH_READY_LEFT, out[1] = PLAYER_ANIM_CROUCH_READY_BACK,
        out[2] = PLAYER_ANIM_CROUCH_READY_RIGHT;
    } else {
        out[0] = PLAYER_ANIM_CROUCH_LEFT, out[1] = PLAYER_ANIM_CROUCH_BACK, out[2] = PLAYER_ANIM_CROUCH_RIGHT;
    }
}

bool onStairs(const PlayerRecord* r) {
    // The flag alone is not enough: the floor face under the character must be marked as stairs
    // too.
    if (!(r->flags & FLAG_ON_STAIRS)) return false;
    const ChrRecord* c = chrRecordOf(P(r));
    const FloorFace* f = c ? static_cast<const FloorFace*>(c->floor.get()) : nullptr;
    return f && (f->flags & FLOOR_STAIRS);
}

}  // namespace

// An idle may start except in the strike step of an unarmed combo (a strike animation playing)
// and while the stop animation still has more than a quarter second to go.
u32 playerIdleMayStart() {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = r ? r->chrProp.get() : nullptr;
    if (!p) return 1;
    if (r->moveMode == PLAYER_MOVE_MELEE && r->moveModeTimer == 2) {
        for (i32 id = 420; id <= 431; ++id)
            if (id != 427 && animIsPlaying(p, id)) return 0;
    }
    // The stop animation gives way in its last quarter second, so the idle's own 0.25 blend can
    // cover the end of it.
    if (current(p, PLAYER_ANIM_STOP) && secondsToEnd(p) > 0.25f) return 0;
    return 1;
}

// ---- Small tests ------------------------------------------------------------------------------

u32 playerIsHurt(const PlayerRecord* player) {
    const PropRecord* p = P(player);
    // Without a positive maximum the player counts as unhurt, which also avoids a division by
    // zero. The result, 1 from half health downwards, serves as the index into the walk, run,
    // stand and speed factor pairs.
    if (!p || !(p->maxHealth > 0.0f)) return 0;
    return p->health / p->maxHealth <= 0.5f ? 1 : 0;
}

bool playerInActionAnim(PropRecord* object) {
    if (!object || !object->model) return false;
    if (!(dominantFlags(object) & PLAYER_ANIMFLAG_ACTION)) return false;
    // An action animation stops counting once its release marker is reached, so walking and
    // turning can resume while its tail still plays.
    return animMarkerReached(object, PLAYER_MARKER_RELEASE, 1) != 1;
}
bool playerInActionAnim() { return currentPlayer && playerInActionAnim(P(currentPlayer)); }

bool playerInActionAnimAnyPosture() {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = P(r);
    if (!playerInActionAnim(p)) return false;
    // Rising from or sinking into a crouch is an action too, but in first person it is not
    // reported as one.
    if (!current(p, PLAYER_ANIM_CROUCH_TO_STAND) && !current(p, PLAYER_ANIM_STAND_TO_CROUCH)) return true;
    return !playerIsFirstPerson();
}

bool playerIsWalkingFree() {
    return currentPlayer && currentPlayer->moveMode == PLAYER_MOVE_NORMAL && !playerInActionAnim();
}

bool playerNotAgainstWallIdle() {
    PropRecord* p = P(currentPlayer);
    return !current(p, 236) && !current(p, 251) && !current(p, 285);
}

bool playerIsClimbingUp(const PlayerRecord* player) {
    PropRecord* p = P(player);
    return current(p, ANIM_L_R_UP) || current(p, ANIM_R_L_UP);
}
bool playerIsClimbingDown(const PlayerRecord* player) {
    PropRecord* p = P(player);
    return current(p, ANIM_L_R_DOWN) || current(p, ANIM_R_L_DOWN);
}

void playerSetFacing(PlayerRecord* player, f32 yaw) {
    if (!player) return;
    // All the yaws are written together, which bypasses the turn rate. If turnAngle kept its old
    // value, playerTurnStep would start the next turn from there.
    if (PropRecord* p = P(player)) p->yaw = p->yaw2 = yaw;
    player->facing = player->turnAngle = yaw;
}

u32 playerMayTurn() {
    PlayerRecord* r = currentPlayer;
    if (!r) return 0;
    PropRecord* p = P(r);
    // In the cupboard mode only state 2 allows turning, whatever the stick or the aim says.
    if (r->moveMode == PLAYER_MOVE_CUPBOARD && r->cupboardState != 2) return 0;
    const bool turnless = (dominantFlags(p) & PLAYER_ANIMFLAG_TURNLESS) != 0;
    // An armed player aiming in normal mode may turn without the movement stick once the aim has
    // gone more than 0.1 sideways. This comes before the stick test because the stick may well be
    // at rest while aiming.
    if (r->aiming && !playerInStrafeMode() && !(r->flags & 0xa0u) && !turnless) {
        const ChrRecord* c = chrRecordOf(p);
        if (r->moveMode == PLAYER_MOVE_NORMAL && c && c->weapon != 0 && std::fabs(r->aimOffsetX) > 0.1f) return 1;
    }
    if (turnless) return 0;
    const i32 pad = static_cast<i32>(r->controller);
    const f32 x = ctrlAxis(pad, 1), y = ctrlAxis(pad, 2);
    // The stick counts by its length, so a diagonal of 0.2 and 0.2 (about 0.28) passes although
    // neither axis does. The first five level ticks pass as well, whatever the stick does.
    if (std::sqrt(x * x + y * y) > 0.25f || gameLevelTicks < 5) return 1;
    // With the stick at rest a turn is still allowed where something other than the stick sets the
    // wished yaw, such as certain move modes, a pending action or cover.
    if ((r->moveMode & MODES_NO_TURN_GATE) || playerActionRequestPending() || (r->flags & PLAYER_FLAG_COVER) ||
        r->lookLatch || playerInStrafeMode())
        return 1;
    return (r->flags & PLAYER_FLAG_DOOR) && r->peekState >= 2 ? 1 : 0;
}

// ---- Speed and turn ---------------------------------------------------------------------------

void playerSpeedSmoothing(f32 ratio, f32* step, f32* blend) {
    *step = lerpTable(SPEED_STEP, ratio);
    *blend = lerpTable(SPEED_BLEND, ratio);
}

// Moves current towards wanted by at most s, then takes only the share b of that move. From 0
// towards 3 with factor 3, the first call has s = 1 and b = 1 and gives 1.0. The next has ratio
// 1/3, s = 0.5 and b = 0.9 and gives 1.45. At full speed a call changes the value by no more than
// 0.0125.
f32 playerSmoothSpeed(f32 current, f32 wanted, f32 factor) {
    // A speed factor of 0 (a level may set the walk speed to 0) counts as full speed.
    const f32 ratio = factor != 0.0f ? current / factor : 1.0f;
    f32 s, b;
    playerSpeedSmoothing(ratio, &s, &b);
    const f32 d = wanted - current;
    const f32 stepped = current + (d < 0.0f ? -1.0f : 1.0f) * std::fmin(std::fabs(d), s);
    return (1.0f - b) * current + b * stepped;
}

f32 playerTurnStep(const PlayerRecord* r, f32 wanted, f32 ticks) {
    f32 rate = ticks * 10.0f;
    // The shield is tested before the carry flag, so the slower rate wins when both are set.
    if (r->flags & PLAYER_FLAG_SHIELD) rate = ticks * 2.5f;
    else if (r->flags & PLAYER_FLAG_CARRY) rate = ticks * 7.5f;
    const f32 diff = mathAngleDiffDeg(r->turnAngle, wanted);
    // Outside the walk-to mode the rate grows with the remaining angle, so the turn eases out. In
    // one tick at the plain rate, 90 degrees left gives a step of 10 and 45 left gives 5. Walk-to
    // keeps the full rate until it reaches the wanted yaw.
    if (r->moveMode != PLAYER_MOVE_WALK_TO) rate = std::fabs(rate / 90.0f * diff);
    f32 steer;
    if (rate <= std::fabs(diff)) {
        f32 dir = diff < 0.0f ? -1.0f : 1.0f;
        // During a gaze event a wide positive turn may go the longer way round: a yaw offset on
        // track A beyond 50 degrees decides the direction by its sign. With 150 degrees to go and
        // an offset of -60, the step is negative.
        if (diff > 120.0f && r->gazeEvent >= 0 && (eventGetKind(static_cast<u32>(r->gazeEvent)) & EVENT_GAZE) &&
            (r->aimPose | r->aimPoseRequest) == 8) {
            const ModelInstance* m = M(r);
            const f32 rootYaw = m ? m->trackA.yawOffset : 0.0f;
            if (std::fabs(rootYaw) > 50.0f) dir = rootYaw < 0.0f ? -1.0f : 1.0f;
        }
        steer = r->turnAngle + dir * rate;
    } else {
        // The step would overshoot, so the turn lands exactly on the wanted yaw instead of
        // swinging around it.
        steer = wanted;
    }
    return mathWrap(steer, 0.0f, 360.0f);
}

// ---- Selectors --------------------------------------------------------------------------------

u32 playerForwardMoveAnim(f32 speed, f32* blend) {
    // An answer of 0 tells the caller to leave the current animation alone. The call also counts
    // runStartDelay down, so it belongs in a tick once. Crawl, crouch and strafe are settled first
    // and never reach the start animation or the delay.
    PlayerRecord* r = currentPlayer;
    *blend = 0.25f;
    if (!r) return 0;
    PropRecord* p = P(r);
    if (r->flags & PLAYER_FLAG_CRAWL) return PLAYER_ANIM_CRAWL;
    if (r->flags & PLAYER_FLAG_CROUCH) return weaponPose(r) ? PLAYER_ANIM_CROUCH_READY_WALK : PLAYER_ANIM_CROUCH_WALK;
    if (strafing(r)) return PLAYER_ANIM_STRAFE_FORWARD;
    const u32 hurt = playerIsHurt(r);
    // Aiming keeps the player at a walk even when the speed is above the threshold.
    const bool run = speed > RUN_THRESHOLD && !r->aiming;
    u32 anim = run ? r->runAnims[hurt] : r->walkAnims[hurt];
    if (onStairs(r) && (r->stairsDir == 1 || r->stairsDir == 2))
        anim = r->stairsDir == 1 ? PLAYER_ANIM_UPSTEPS : PLAYER_ANIM_DOWNSTEPS;
    // Bodies underfoot override the stairs animation, which in turn overrides walk and run.
    if (r->flags & PLAYER_FLAG_OVER_BODIES) anim = PLAYER_ANIM_OVER_BODIES;
    // The start animation is left to play until it is nearly over, otherwise the gait would cut it
    // off on the next tick.
    if (current(p, PLAYER_ANIM_START) && !animIsNearEnd(p->model, 0.25f)) return 0;
    // Only a walk waits out the delay. A run skips it, and either one then resets the counter to
    // -1.
    if (!run && r->runStartDelay > 0) {
        --r->runStartDelay;
        return 0;
    }
    r->runStartDelay = -1;
    return anim;
}

void playerMoveAnimsStanding(f32 forward, f32 side, f32 speed, i32* axis) {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = P(r);
    if (!r || !p) return;
    *axis = 3;
    const bool strafe = strafing(r);
    // Angles grow to the left, since the side axis is negated: straight ahead is 0 and full left
    // is 90. Without strafing the character turns into its movement, so the angle stays 0 and the
    // forward cycle is used.
    f32 a = strafe ? std::atan2(-side, forward) * MATHS_RAD_TO_DEG : 0.0f;
    if (a >= 180.0f) a -= 360.0f;
    i32 sector;
    f32 start;
    if (a >= 0.0f) {
        sector = static_cast<i32>(a / 45.0f);
        if (sector > 3) sector = 3;
        start = 45.0f * static_cast<f32>(sector);
    } else {
        // Negative angles map to sectors 4 to 7, counted from straight back. For -30, floor gives
        // -1, so the sector is 7, its start is -45 and w is 15 / 45 = 0.33: mostly forward right
        // with a third of forward. The clamp catches an angle that rounding puts just below -180.
        sector = 8 + static_cast<i32>(std::floor(a / 45.0f));
        if (sector < 4) sector = 4;
        start = -180.0f + 45.0f * static_cast<f32>(sector - 4);
    }
    f32 w = (a - start) / 45.0f;
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    f32 blend = 0.25f;
    const u32 fwd = playerForwardMoveAnim(speed, &blend);
    u32 s[3];
    strafeAnims(r, s);
    // Each row is the pair of animations at the two edges of a 45 degree sector, in angle order.
    // Neighbouring rows share an entry, so the blend stays continuous as the stick moves from one
    // sector to the next.
    const u32 table[8][2] = {
        {fwd, PLAYER_ANIM_45_FORW_LEFT},  {PLAYER_ANIM_45_FORW_LEFT, s[0]}, {s[0], PLAYER_ANIM_45_BACK_LEFT},
        {PLAYER_ANIM_45_BACK_LEFT, s[1]}, {s[1], PLAYER_ANIM_45_BACK_RIGHT}, {PLAYER_ANIM_45_BACK_RIGHT, s[2]},
        {s[2], PLAYER_ANIM_45_FORW_RIGHT}, {PLAYER_ANIM_45_FORW_RIGHT, fwd},
    };
    const u32 A = table[sector][0], B = table[sector][1];
    if (A == 0) return;
    if (!strafe) {
        keepCycling(A, 0.25f);
        return;
    }
    AnimTrack* t = animCurrentTrack(p);
    // If A already leads a synced pair, only the partner and its weight are updated, so the stride
    // is not restarted each tick. A new lead, an unsynced track or a run-out cycle that does not
    // loop needs a fresh start.
    const bool synced = t && (t->flags & ANIMTRACK_SYNCED);
    const bool ranOut = t && t->endReached && !(animGetFlags(static_cast<i32>(A)) & 1u);
    if (!synced || !current(p, static_cast<i32>(A)) || ranOut) {
        animPlaySynced(p, static_cast<i32>(A), static_cast<i32>(B), w, blend, 1.0f);
        playerForgetActionRequest(r, A);
    } else {
        animAttachSync(p, t, static_cast<i32>(B), w);
    }
}

void playerMoveAnimsLow(f32 forward, f32 side, i32* axis) {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    *axis = 3;
    // The low postures have no diagonal blend: each direction owns a 90 degree quarter. An angle
    // of exactly 45 goes to the left animation, and exactly -45 stays with forward.
    const f32 a = std::atan2(-side, forward) * MATHS_RAD_TO_DEG;
    u32 s[3];
    strafeAnims(r, s);
    f32 blend = 0.25f;
    u32 anim;
    if (a >= -45.0f && a < 45.0f) anim = playerForwardMoveAnim(std::sqrt(forward * forward + side * side), &blend);
    else if (a >= 45.0f && a < 135.0f) anim = s[0];
    else if (a >= -135.0f && a < -45.0f) anim = s[2];
    else anim = s[1];
    if (anim) keepCycling(anim, 0.25f);
}

u32 playerTkStandLean() {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = P(r);
    if (!r || !p || !p->model) return 0;
    const AnimTrack* t = animCurrentTrack(p);
    // The lean has no variable of its own. Its last value is read back from the partner weight of
    // the synced stand track, and it starts from 0 if another animation has taken over.
    f32 weight = current(p, PLAYER_ANIM_STAND) && t && (t->flags & ANIMTRACK_SYNCED) ? t->partnerWeight : 0.0f;
    f32 target = 0.0f;
    if (playerIsTelekinesisActive(currentPlayer)) {
        f32 off[2];
        playerAimOffsetWithHold(r, off);
        const f32 a = off[0] * (off[0] <= 0.0f ? 0.7f : 0.5f), b = off[1] * (off[1] <= 0.0f ? 0.2f : 1.0f);
        target = std::sqrt(a * a + b * b);
        target = target > 1.0f ? 1.0f : target;
        Vector3 hold, centre;
        // An object held above the centre forces at least a matching lean, full from a height of
        // 0.7. At 0.35 above, d is 0.5, which is also added to powerStrain on each call.
        if (playerTkHoldPoints(&hold, &centre) && hold.y > centre.y) {
            const f32 d = std::fmin(hold.y - centre.y, 0.7f) / 0.7f;
            r->powerStrain += d;
            target = std::fmax(target, d);
        }
    }
    // Each tick closes 11 percent of the gap, so the lean follows game time and not the number of
    // calls. From 0 towards 1 it reaches 0.11 after one tick and about 0.208 after two. With
    // telekinesis off the target is 0 and the lean fades.
    for (i32 k = 0; k < gameTicks; ++k) weight = (weight - target) * 0.89f + target;
    // Answering 0 hands the choice back to playerMoveAnimsOnFoot, which may then start the plain
    // standing idle.
    if (!(weight > 0.0f)) return 0;
    if (!current(p, PLAYER_ANIM_STAND)) playerSetAnimSpeed(PLAYER_ANIM_STAND, 0.25f, 1.0f);
    animAttachSync(p, animCurrentTrack(p), weight < 1e-8f ? 0 : PLAYER_ANIM_STANDLOW, weight);
    return 1;
}

void playerIdleAnim(f32* yaw) {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    *yaw = r->facing;
    if (r->flags & PLAYER_FLAG_CRAWL) setUnlessPlaying(PLAYER_ANIM_CRAWL_STILL, 0.25f);
    else if (r->flags & PLAYER_FLAG_CROUCH)
        setUnlessPlaying(r->aiming ? PLAYER_ANIM_CROUCH_READY_STAND : PLAYER_ANIM_CROUCH_STAND, 0.25f);
    else setUnlessPlaying(r->standAnims[playerIsHurt(r)], 0.25f);
}

void playerMoveAnimsOnFoot(f32 forward, f32 side, f32 forwardScaled, f32 sideScaled, PlayerMoveWish* out) {
    (void)forward;
    (void)side;
    PlayerRecord* r = currentPlayer;
    PropRecord* p = P(r);
    if (!r) return;
    const f32 speed = std::sqrt(forwardScaled * forwardScaled + sideScaled * sideScaled);
    out->speed = speed;
    out->yaw = r->facing;
    // An animation that moves the body in normal mode suppresses the gait, however far the stick
    // is pushed.
    const bool held = r->moveMode == PLAYER_MOVE_NORMAL && (r->flags2 & PLAYER_FLAG2_ANIM_MOVED);
    if (speed >= MOVING && !held) {
        out->axis = 3;
        if (r->flags & (PLAYER_FLAG_CROUCH | PLAYER_FLAG_CRAWL)) playerMoveAnimsLow(forwardScaled, sideScaled, &out->axis);
        else playerMoveAnimsStanding(forwardScaled, sideScaled, speed, &out->axis);
        return;
    }
    ChrRecord* c = chrRecordOf(p);
    // The limit lies halfway between the walk speed and the run threshold: a walk speed of 1 gives
    // 1.5. Stopping from above it plays the stop animation, and clearing speedNow keeps the test
    // from firing again on the next tick.
    if (c && (r->walkSpeed + RUN_THRESHOLD) / 2.0f < c->speedNow) {
        c->speedNow = 0.0f;
        if (!(r->flags & (PLAYER_FLAG_CROUCH | PLAYER_FLAG_CRAWL))) setUnlessPlaying(PLAYER_ANIM_STOP, 0.25f);
    }
    if (!playerIdleMayStart()) return;
    if (r->flags & PLAYER_FLAG_CRAWL) {
        setUnlessPlaying(PLAYER_ANIM_CRAWL_STILL, 0.25f);
    } else if (r->flags & PLAYER_FLAG_CROUCH) {
        setUnlessPlaying(r->aiming ? PLAYER_ANIM_CROUCH_READY_STAND : PLAYER_ANIM_CROUCH_STAND, 0.25f);
    } else {
        r->runStartDelay = -1;
        // The lean is tried first because it has to keep the stand track synced. A pending action
        // blocks the plain idle unless the player is aiming.
        if (!playerTkStandLean() && (!playerActionRequestPending() || r->aiming))
            setUnlessPlaying(r->standAnims[playerIsHurt(r)], 0.25f);
    }
}

void playerLadderAnims(f32 side, f32* speed, f32* yaw) {
    (void)side;
    PlayerRecord* r = currentPlayer;
    PropRecord* p = P(r);
    if (!r || !p) return;
    *speed = 0.0f;
    *yaw = r->facing;
    const WallEdge* ladder = static_cast<const WallEdge*>(r->edge.get());
    // The height is snapped to a rung before a step is chosen, so the step's target below starts
    // from a rung height.
    if (ladder) r->pos.y = chrLadderRungHeight(ladder, p->position[1], 0);
    if (ladder && (r->flags & (FLAG_LADDER_UP | FLAG_LADDER_DOWN))) {
        i32 sound = 0;
        // If both direction flags are set, up wins.
        const i32 anim = chrLadderClimbAnim(p, (r->flags & FLAG_LADDER_UP) ? 1 : 0, &sound);
        const f32 dx = ladder->b[0] - ladder->a[0], dz = ladder->b[2] - ladder->a[2];
        f32 target[3] = {0.0f, r->pos.y, 0.0f};
        // The step aims at the middle of the ladder's edge. Only x and z count for the length, so
        // a ladder 0.6 wide is entered at 0.3 along it.
        edgePointAt(ladder, 0.5f * std::sqrt(dx * dx + dz * dz), 0.575f, target);
        playerRequestActionAnimDefault(static_cast<u32>(anim), LADDER_STEP_FLAGS, PLAYER_NO_FACING, PLAYER_NO_FACING,
                                       target);
        soundPlayDelayedAt(sound, LADDER_STEP_SOUND_DELAY, &r->eye);
        return;
    }
    // The last climbing step decides the resting pose: R_L steps lead to L_STILL and L_R steps to
    // R_STILL. L_STILL is in the list itself, so the choice holds on later ticks.
    const bool holding =
        anyPlaying(p, {ANIM_ON_TOP_J, ANIM_ON_TOPFLUSH, ANIM_ON_BOT, ANIM_R_L_DOWN, ANIM_R_L_UP, ANIM_L_STILL, ANIM_SLIDESTOPL});
    if (!holding) setUnlessPlaying(ANIM_R_STILL, 0.1f);
    else if (!playing(p, ANIM_L_STILL)) playerSetAnim(ANIM_L_STILL, 0.1f);
    animUpdatePose(p, 0);
}

// ---- The driver -------------------------------------------------------------------------------

void playerUpdateMoveAnims(f32 forward, f32 side) {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = P(r);
    ModelInstance* m = M(r);
    if (!r || !p || !m || gameTicks == 0 || r->moveMode == PLAYER_MOVE_BODY_LEFT) return;
    ChrRecord* c = chrRecordOf(p);
    // Kept so that the last step can tell whether this tick started another animation.
    const u32 trackBBefore = m->trackB.animId;
    // 1-2: the speed factor of the health pair, the scaled stick.
    const f32 factor = r->speedFactors[playerIsHurt(r)] * r->walkSpeed;
    const f32 fwdS = forward * factor;
    const f32 sideS = side * ((r->flags & PLAYER_FLAG_COVER) ? SIDE_SCALE_COVER
                              : (r->flags & PLAYER_FLAG_HANG) ? SIDE_SCALE_HANG
                                                                : SIDE_SCALE);
    // 3: the interior-wall overlay goes outside the cover states that use it.
    if (animOverlayCurrentIs(p, ANIM_INTERIOR_WALL_OVERLAY) &&
        !((r->flags & PLAYER_FLAG_COVER) && (r->coverState == 1 || r->coverState == 2)))
        animOverlayStop(m, ANIM_INTERIOR_WALL_OVERLAY, 0.25f);
    // 4: the posture's selector.
    PlayerMoveWish w;
    // Mode and flags are read once and the first matching branch wins, so the order is the
    // priority. A falling player who also crouches gets the airborne animation, because crouching
    // is handled only in the on-foot branch at the end.
    const u32 mode = r->moveMode;
    const u32 f = r->flags;
    // This is the state before the selectors run. The request is queried again afterwards, because
    // a selector such as the ladder's can file one in this same tick.
    const bool pending = playerActionRequestPending();
    if (mode != PLAYER_MOVE_WALK_TO &&
        (pending || ((dominantFlags(p) & PLAYER_ANIMFLAG_UNINTERRUPTIBLE) && !animHasFinished(m)))) {
        w.yaw = r->facing;
    } else if (mode == PLAYER_MOVE_CHANNEL && psiIsAttackAnimPlaying()) {
        // Here the character keeps turning to its facing in timer step 4 or, outside cover, until
        // marker 32 is reached. After that the wish is the drawn yaw, so it holds where it stands.
        const bool keep = r->moveModeTimer == 4 ||
                          (!(f & PLAYER_FLAG_COVER) && animMarkerReached(p, 32, 1) != 1);
        w.yaw = keep ? r->facing : p->yaw;
    } else if (f & PLAYER_FLAG_COVER) {
        playerCoverAnims(side, sideS, &w);
    } else if (mode == PLAYER_MOVE_HANG) {
        playerHangAnims(side, sideS, &w.speed, &w.yaw);
    } else if (mode == PLAYER_MOVE_LADDER) {
        playerLadderAnims(side, &w.speed, &w.yaw);
    } else if (f & PLAYER_FLAG_SHIELD) {
        playerShieldAnims(forward, side, &w);
    } else if (f & PLAYER_FLAG_CARRY) {
        playerCarryAnims(fwdS, sideS, &w.yaw, &w.speed, &w.axis);
    } else if (f & PLAYER_FLAG_CRAWL) {
        playerCrawlAnims(fwdS, sideS, &w.speed, &w.yaw, &w.axis);
    } else if (f & PLAYER_FLAG_FALLING) {
        playerAirborneAnims(&w.speed, &w.yaw);
    } else if (((f & PLAYER_FLAG_DOOR) && r->peekState >= 1) || mode == PLAYER_MOVE_CUPBOARD ||
               mode == PLAYER_MOVE_ON_GROUND) {
        w.yaw = r->facing;
    } else if (playerIsFirstPerson()) {
        playerIdleAnim(&w.yaw);
    } else if (mode == PLAYER_MOVE_MELEE && r->moveModeTimer == 1) {
        w.yaw = r->facing;
    } else if (mode == PLAYER_MOVE_TERMINAL || mode == PLAYER_MOVE_READING) {
        // A zero stick takes the on-foot selector down its stopping path, giving a stop or idle
        // animation with no speed.
        playerMoveAnimsOnFoot(0.0f, 0.0f, 0.0f, 0.0f, &w);
        w.yaw = p->yaw;
    } else {
        playerMoveAnimsOnFoot(forward, side, fwdS, sideS, &w);
    }
    // 5: a pending set piece starts now.
    if (playerActionRequestPending() && mode != PLAYER_MOVE_WALK_TO) playerStartActionAnim(&w.speed, &w.yaw);
    playerUpdateCollisionClass();
    // 6: the ground speed.
    if (c) c->speedNow = mode == PLAYER_MOVE_WALK_TO ? w.speed : playerSmoothSpeed(c->speedNow, w.speed, factor);
    // 7: the turn.
    const bool inAction = playerInActionAnim(p);
    if (w.turn && playerMayTurn()) {
        const f32 steer = playerTurnStep(r, w.yaw, gameTicksF);
        p->yaw2 = steer;  // the steering yaw; the animation update turns the drawn yaw to it
        r->turnAngle = steer;
        // During an action the drawn yaw is set at once, together with the facing. A door peek in
        // state 2 is left out and keeps its own facing.
        if (inAction && !(r->peekState == 2 && (r->flags & PLAYER_FLAG_DOOR))) playerSetFacing(r, steer);
    }
    // 8: the cycle's playback speed matches the ground speed.
    if (!inAction) {
        if (w.axis >= 0) {
            f32 t = 0.0f, n = 1.0f;
            playerCycleTravel(static_cast<u32>(w.axis), &t, &n, 0);
            // The pace comes from the wished speed, not from the smoothed speedNow. With t = 0.02,
            // n = 1 and a wish of 2.4, the track runs at 2.4 / 1.2 = 2. A cycle without travel
            // plays at normal speed, which avoids dividing by zero.
            const f32 speed = t > 0.0f ? n * w.speed / (t * 60.0f) : 1.0f;
            if (r->flags & (PLAYER_FLAG_SHIELD | PLAYER_FLAG_CARRY)) {
                animSetTrackSpeed(m, speed, 1);
                animSetTrackSpeed(m, speed, 2);
                // The held prop's tracks get the same speed as the player's, so the two stay in
                // step.
                PropRecord* held = c ? c->attachment.get() : nullptr;
                if (held && held->model) {
                    animSetTrackSpeed(held->model, speed, 1);
                    animSetTrackSpeed(held->model, speed, 2);
                }
            } else {
                // With no blend under way track A carries the cycle, otherwise track B does.
                animSetTrackSpeed(m, speed, m->blendValue == 0.0f ? 1 : 2);
            }
        } else if (dominantFlags(p) & PLAYER_ANIMFLAG_STICK_PACED) {
            // The floor of 0.25 keeps the animation creeping on with the stick at rest. Half
            // forward gives 0.75 and full forward 1.5.
            const f32 speed = std::fmax(std::fabs(forward) * 1.5f, 0.25f);
            animSetTrackSpeed(m, speed, 1);
            animSetTrackSpeed(m, speed, 2);
        } else {
            // Resets the pace that an earlier cycle may have left on the tracks, but leaves the
            // speed of action animations alone.
            if (!(animGetFlags(static_cast<i32>(m->trackA.animId)) & PLAYER_ANIMFLAG_ACTION)) animSetTrackSpeed(m, 1.0f, 1);
            if (!(animGetFlags(static_cast<i32>(m->trackB.animId)) & PLAYER_ANIMFLAG_ACTION)) animSetTrackSpeed(m, 1.0f, 2);
        }
    }
    // 9: a new animation on a ladder or a hang puts the player where the body is.
    if (m->trackB.animId != trackBBefore && !playerActionRequestPending() && (r->flags & (PLAYER_FLAG_LADDER | PLAYER_FLAG_HANG)))
        r->pos = {p->position[0], p->position[1], p->position[2]};
    if (!playerIsFirstPerson()) playerChrPostureBookkeeping(p);
}
