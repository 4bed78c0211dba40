// The player's own animation calls: every animation the player code starts on its character
// goes through playerSetAnim and its variants, which withdraw an unstarted action request;
// the travel of a cycle for the locomotion speed match; the posture selectors for hanging,
// carrying, crawling and the air; the body's collision class; the telekinesis lean helpers.
#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerint.h"
#include "player/playershot.h"

#include "anim/anim.h"
#include "anim/overlay.h"
#include "camera/camera.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "world/move.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr u32 ANIM_FLAG_KEEPS_WALK_TO = 0x8;  // starting it withdraws even a walk-to request
constexpr i32 ANIM_HNG_GO_LE = 290, ANIM_HNG_GO_RI = 291, ANIM_HNG_STILL = 289, ANIM_HNG_TO_TIRED = 301,
              ANIM_TIREDHNG = 302, ANIM_TIREDROP = 303, ANIM_SLIDE = 320, ANIM_ACARRY = 369, ANIM_ACARRYSTILL = 370,
              ANIM_APICKUPFRONT = 367, ANIM_APICKUPBACK = 368, ANIM_BCARRY = 379, ANIM_BCARRYSTILL = 380,
              ANIM_CRAWL = 230, ANIM_CRAWLSTILL = 231, ANIM_CRAWL_ACW = 234, ANIM_CRAWL_CW = 235, ANIM_FALLING = 405;
constexpr i32 SOUND_HAND_OVER_HAND = 130, SOUND_SLIDE_LOOP = 129;
constexpr u32 MARKER_HAND = 0x20;
constexpr i32 COLLISION_CROUCHED = 7, COLLISION_STANDING = 5;

// The hand-over-hand step sounds of the hang, shared by every player.
i32 s_handCounter = 1;
// Is 0 or 1 and is added to the sound id, so successive hand steps alternate between two sounds.
u32 s_handToggle;
// The collision class each character slot's body has.
i32 s_collisionClass[PLAYER_MAX];

PropRecord* P(const PlayerRecord* r) { return r ? r->chrProp.get() : nullptr; }

bool playing(PropRecord* p, i32 id) { return p && animIsPlaying(p, id); }

// The posture selectors choose again on each call; without this test they would start the same
// cycle over and over. With no character nothing counts as playing, and the call only withdraws
// the action request.
void setUnlessPlaying(i32 id, f32 blend) {
    if (!playing(P(currentPlayer), id)) playerSetAnim(id, blend);
}

}  // namespace

// The request is withdrawn even when there is no character to animate.
void playerSetAnimEx(PlayerRecord* p, u32 anim, f32 blend, f32 speed) {
    if (!p) return;
    if (PropRecord* o = P(p)) animPlay(o, static_cast<i32>(anim), blend, speed);
    playerForgetActionRequest(p, anim);
}

void playerSetAnimFor(PlayerRecord* p, u32 anim, f32 blend) { playerSetAnimEx(p, anim, blend, 1.0f); }
void playerSetAnim(u32 anim, f32 blend) { playerSetAnimFor(currentPlayer, anim, blend); }
void playerSetAnimSpeed(u32 anim, f32 blend, f32 speed) { playerSetAnimEx(currentPlayer, anim, blend, speed); }

// Clears the whole request at once so that no stale target, speed or facing is left for the next
// one. A walk-to request survives unless the animation carries the 0x8 flag, since the walk itself
// has to start animations.
void playerForgetActionRequest(PlayerRecord* p, u32 anim) {
    if (!p) return;
    if (p->moveMode == PLAYER_MOVE_WALK_TO && !(animGetFlags(static_cast<i32>(anim)) & ANIM_FLAG_KEEPS_WALK_TO)) return;
    p->actionAnim = 0;
    p->actionFlags = 0;
    p->actionSpeed = 0.0f;
    p->actionFacing = 0.0f;
    p->actionAngle2 = 0.0f;
    p->actionTarget = {0.0f, 0.0f, 0.0f};
    p->actionTargetFacing = 0.0f;
    if (CameraRecord* v = p->view) v->flags &= ~PLAYER_CAM_FOLLOWS_ACTION;
}

// Axis 0, 1 or 2 gives the size of the travel along x, y or z; other values give the horizontal
// length. The result has no sign, so a backward cycle measures like a forward one.
void playerCycleTravel(u32 axis, f32* travel, f32* frames, u32 track) {
    PropRecord* p = P(currentPlayer);
    const ModelInstance* m = p ? p->model.get() : nullptr;
    // The outputs are left untouched for a track above 2, so the caller must not read them then.
    if (track > 2) return;
    const AnimTrack* t = nullptr;
    if (m) {
        // Track 0 means the one that matters now: B while a blend is under way, otherwise A.
        if (track == 0) t = m->blendValue > 0.0f ? &m->trackB : &m->trackA;
        else t = track == 1 ? &m->trackA : &m->trackB;
    }
    const i32 id = t ? static_cast<i32>(t->animId) : 0;
    const AnimData* data = id ? animGetData(id) : nullptr;
    // One frame instead of none keeps a division of travel by frames valid.
    if (!data) {
        *travel = 0.0f;
        *frames = 1.0f;
        return;
    }
    Vector3 d{};
    animRootTravel(p, id, &d);
    *frames = static_cast<f32>(data->frameCount);
    f32 v;
    switch (axis) {
    case 0: v = std::fabs(d.x); break;
    case 1: v = std::fabs(d.y); break;
    case 2: v = std::fabs(d.z); break;
    default: v = std::sqrt(d.x * d.x + d.z * d.z); break;
    }
    // Stair cycles count for three quarters of their travel and the carry walk for 1.2 times: 40
    // units become 30 or 48.
    if (id == PLAYER_ANIM_UPSTEPS || id == PLAYER_ANIM_DOWNSTEPS) v *= 0.75f;
    else if (id == ANIM_ACARRY) v *= 1.2f;
    *travel = v;
}

void playerHangAnims(f32 side, f32 sideScaled, f32* speed, f32* yaw) {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = P(r);
    if (!r) return;
    *speed = std::fabs(sideScaled) > 0.1f ? 0.8f : 0.0f;
    *yaw = r->facing;
    // While the body still drops or swings in, the still pose is set almost without a blend and
    // sideways movement is held at 0.
    if (std::fabs(r->fallVel.y) > 3.0f || std::fabs(r->fallVel.x) > 0.1f) {
        *speed = 0.0f;
        setUnlessPlaying(ANIM_HNG_STILL, 0.01f);
        return;
    }
    // Speed is either 0.8 or 0 here, so this is the resting case. With stamina at 50 or less, a
    // still hang first goes into the tiring animation, and the tired hang follows once the still
    // one no longer plays.
    if (*speed < 0.15f) {
        if (r->hangStamina > 50.0f) setUnlessPlaying(ANIM_HNG_STILL, 0.25f);
        else if (playing(p, ANIM_HNG_STILL)) playerSetAnim(ANIM_HNG_TO_TIRED, 0.25f);
        else setUnlessPlaying(ANIM_TIREDHNG, 0.25f);
        return;
    }
    const i32 anim = side > 0.0f ? ANIM_HNG_GO_RI : ANIM_HNG_GO_LE;
    setUnlessPlaying(anim, 0.25f);
    if (!p || !p->model) return;
    const AnimTrack* t = animCurrentTrack(p);
    // The first ten frames of each cycle set the count back, so every loop waits for marker 1
    // again and begins with the same sound. Later frames wait for the next marker in turn, which
    // gives one sound per marker.
    if (t && animTrackFrame(t) < 10) {
        s_handCounter = 1;
        s_handToggle = 0;
    } else if (animMarkerReached(p, MARKER_HAND, s_handCounter) == 1) {
        soundPlayAt(SOUND_HAND_OVER_HAND + static_cast<i32>(s_handToggle), &r->pos);
        ++s_handCounter;
        s_handToggle ^= 1u;
    }
}

// Chooses between standing and walking by the stick's length, with 0.15 or less as standing. The
// carried body's animation is started only together with the carrier's and with the same blend,
// which keeps the two in step.
void playerCarryAnims(f32 forward, f32 side, f32* yaw, f32* speed, i32* axis) {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = P(r);
    if (!r) return;
    *yaw = r->facing;
    *speed = std::sqrt(side * side + forward * forward);
    *axis = 2;
    const ChrRecord* c = chrRecordOf(p);
    PropRecord* body = c ? c->attachment.get() : nullptr;
    if (*speed <= 0.15f) {
        if (playing(p, ANIM_ACARRYSTILL)) return;
        // Coming from a pick-up the still pose is cut in with no blend, for carrier and body
        // alike.
        const bool cut = playing(p, ANIM_APICKUPFRONT) || playing(p, ANIM_APICKUPBACK);
        const f32 blend = cut ? 0.0f : 0.25f;
        playerSetAnim(ANIM_ACARRYSTILL, blend);
        if (body) animPlay(body, ANIM_BCARRYSTILL, blend, 1.0f);
        return;
    }
    if (playing(p, ANIM_ACARRY)) return;
    playerSetAnim(ANIM_ACARRY, 0.25f);
    if (body) animPlay(body, ANIM_BCARRY, 0.25f, 1.0f);
}

void playerCrawlAnims(f32 forward, f32 side, f32* speed, f32* yaw, i32* axis) {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = P(r);
    if (!r) return;
    *axis = 0;
    *yaw = r->facing;
    const f32 turn = mathAngleDiffDeg(r->crawlPrevYaw, r->facing);
    *speed = std::sqrt(forward * forward + side * side);
    if (p) p->yaw2 = r->facing;  // the steering yaw
    // Movement wins over turning. Without movement, a turn of at least 50 degrees a second picks a
    // turning cycle; in a frame of 2 ticks that is about 1.67 degrees.
    i32 anim;
    if (*speed >= 0.15f) {
        *axis = 2;
        anim = ANIM_CRAWL;
    } else if (std::fabs(turn) >= 50.0f * static_cast<f32>(gameTicks) / 60.0f) {
        anim = turn <= 0.0f ? ANIM_CRAWL_ACW : ANIM_CRAWL_CW;
    } else {
        anim = ANIM_CRAWLSTILL;
    }
    setUnlessPlaying(anim, 0.25f);
    // Stored last, because the turn above is measured against the previous frame's yaw.
    if (p) r->crawlPrevYaw = p->yaw2;
}

void playerAirborneAnims(f32* speed, f32* yaw) {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = P(r);
    if (!r) return;
    *speed = 0.0f;
    *yaw = r->facing;
    const WallEdge* surface = static_cast<const WallEdge*>(r->edge.get());
    if (surface && (surface->flags & PLAYER_WALL_SLIDE_EDGE)) {
        // The loop sound starts only together with the slide animation, so it is not started again
        // on each frame of the slide. Its handle is kept on the character.
        if (!playing(p, ANIM_SLIDE)) {
            playerSetAnim(ANIM_SLIDE, 0.25f);
            const SoundHandle h = soundPlayAt(SOUND_SLIDE_LOOP, &r->pos);
            if (p) p->loopSound = static_cast<i32>(h);
        }
        return;
    }
    ChrRecord* c = chrRecordOf(p);
    // FLT_MAX marks that no fall start is recorded; the fall then counts as 0, which still lets
    // the falling animation start below.
    const f32 start = c ? c->fallStartHeight : FLT_MAX;
    const f32 fall = (start == FLT_MAX || !c) ? 0.0f : start - c->floorHeight;
    // A fall or tired drop that is still running is left to finish; starting it again would also
    // reset the height reference and the fall tracker.
    if ((playing(p, ANIM_FALLING) || playing(p, ANIM_TIREDROP)) && p && p->model && !animHasFinished(p->model))
        return;
    if (fall >= 0.0f && p) {
        playerSetAnim(ANIM_FALLING, 0.25f);
        r->heightReference = p->position[1];
        playerChrStartFallTracker(p);
    }
}

void playerUpdateCollisionClass() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    const i32 cls = (r->flags & PLAYER_FLAG_CROUCH) ? COLLISION_CROUCHED : COLLISION_STANDING;
    // A possessed player keeps the class already stored until the level time has passed the hold,
    // whatever the crouch flag says.
    if ((r->flags2 & PLAYER_FLAG2_POSSESSED) && static_cast<i32>(gameLevelTicks) <= r->possessClassHold) return;
    const ChrRecord* c = chrRecordOf(P(r));
    // Without a character record the controller number stands in for the slot; a value outside the
    // table is dropped.
    const i32 slot = c ? c->slot : static_cast<i32>(r->controller);
    if (slot >= 0 && slot < PLAYER_MAX) s_collisionClass[slot] = cls;
}

i32 playerCollisionClass(i32 slot) { return slot >= 0 && slot < PLAYER_MAX ? s_collisionClass[slot] : 0; }

// The hold point lies holdDistance along the power aim from the eye. On false neither output is
// written, so callers must test the result first.
bool playerTkHoldPoints(Vector3* hold, Vector3* centre) {
    PlayerRecord* a = playerGetActive();
    PropRecord* t = playerGetActivePowerTarget();
    if (!a || !t) return false;
    *hold = pvAdd(a->eye, pvScale(a->powerAim, a->holdDistance));
    *centre = {t->position[0], t->position[1], t->position[2]};
    return true;
}

void playerAimOffsetWithHold(const PlayerRecord* p, f32 out[2]) {
    out[0] = p ? p->aimOffsetX : 0.0f;
    out[1] = p ? p->aimOffsetY : 0.0f;
    Vector3 hold, centre;
    if (!p || !playerTkHoldPoints(&hold, &centre)) return;
    // The height gap is capped at 0.7 and scaled so that the cap shifts the vertical offset by
    // 0.8; a gap of 0.35 shifts it by 0.4. A hold point above the object lowers the offset, one
    // below raises it.
    const f32 d = hold.y - centre.y;
    if (d > 0.0f) out[1] -= std::fmin(d, 0.7f) * 1.4285715f * 0.8f;
    else if (d < 0.0f) out[1] += std::fmin(-d, 0.7f) * 1.4285715f * 0.8f;
}

// Answers 0 while one of the listed animations is current; a player without a character counts as
// not climbing off.
u32 playerNotClimbingOff() {
    PropRecord* p = P(currentPlayer);
    if (!p) return 1;
    for (i32 id : {313, 314, 315, 316, 292, 293})
        if (animIsCurrent(p, id)) return 0;
    return animIsCurrent(p, 300) ? 0 : 1;
}

// Without a current player the answer is 0, the same as for a player in contact with cover.
u32 playerNoCoverContact() { return currentPlayer && currentPlayer->coverContact == 0 ? 1 : 0; }

// Full stamina lies above the limit of 50 in playerHangAnims, so the next rest uses the untired
// pose.
void playerResetHangStamina() {
    if (currentPlayer) currentPlayer->hangStamina = 100.0f;
}

void playerResetHandSounds() {
    s_handCounter = 1;
    s_handToggle = 0;
}
