// The aim stance and its weight, the upper-body aim pose, the first-person view, the look
// direction and look point, and the gaze event the guards notice.
#include "player/playeraim.h"

#include "anim/anim.h"
#include "anim/gunpose.h"
#include "anim/overlay.h"
#include "bg/bg.h"
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "enemy/event.h"
#include "frontend/optlook.h"
#include "model/obinstance.h"
#include "player/playeraimint.h"
#include "player/player.h"
#include "player/playeranim.h"
#include "player/playercontext.h"
#include "player/playerint.h"
#include "player/playertk.h"
#include "player/psitarget.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "weapon/gundef.h"
#include "weapon/gunhand.h"
#include "world/pad.h"

#include <cmath>

namespace {
// These are entry numbers of the player's control map: controlIn looks the button entries up as
// masks, while ENTRY_HOLD_AXIS goes to playerControlAxis and is read as an axis.
constexpr u32 ENTRY_AIM = 0, ENTRY_FIRE = 44, ENTRY_FP_TOGGLE = 46, ENTRY_HOLD_AXIS = 35;
constexpr u32 BUTTON_R = 0x800;
constexpr f32 HANDLING_BLEND = 0.25f;
constexpr i32 GUN_ANIM_LOWER = 4;  // the hand's gun model lowered
constexpr u32 FLAG_FIRST_PERSON = 0x2000000;
constexpr u32 FLAG2_FAST_POSE = 0x10000;
// Weight gained or lost per game tick, one thirtieth, so the aim weight takes 30 ticks to run the
// full way between 0 and 1.
constexpr f32 AIM_WEIGHT_RATE = 0.033333335f;
constexpr u32 ANIM_FLAG_AIMABLE = 0x100, ANIM_FLAG_TRACK_NO_FP = 0x8;
constexpr u64 ANIM_FLAGS_NOISE_LOOK = 0x0C000000;
// While one of these is the current animation the stance stays on with the button released, unless
// stanceForcedOff says otherwise. COVER_ANIMS repeats the first five and is tested for leaving
// cover.
constexpr i32 STANCE_ANIMS[] = {261, 264, 267, 270, 282, 273, 272};
constexpr i32 COVER_ANIMS[] = {261, 264, 267, 270, 282};
constexpr i32 NO_AIM_ANIMS[] = {546, 273, 272};
constexpr u32 STANCE_OFF_MODES[] = {PLAYER_MOVE_MELEE, PLAYER_MOVE_DEAD,    PLAYER_MOVE_TERMINAL, PLAYER_MOVE_READING,
                                    PLAYER_MOVE_CONSOLE, PLAYER_MOVE_HANG, PLAYER_MOVE_LADDER};
constexpr u32 NO_FIRST_PERSON_MODES[] = {PLAYER_MOVE_LADDER,  PLAYER_MOVE_HANG,      PLAYER_MOVE_WALK_TO,
                                         PLAYER_MOVE_CONSOLE, PLAYER_MOVE_DEAD,      PLAYER_MOVE_ON_GROUND,
                                         PLAYER_MOVE_FALL,    PLAYER_MOVE_TERMINAL,  PLAYER_MOVE_READING};
constexpr u32 CHR_MOVE_NO_FIRST_PERSON = 8;
constexpr i32 ATTENTION_NOISE = 3;
constexpr u32 EVENT_KIND_GAZE = 0x100000;
constexpr u32 SOUND_TARGET_POWER = 142, SOUND_TARGET_GUN = 143;
constexpr u32 RAY_LOOK_CLASS = 0x10000;

bool hasGunPose(u32 pose) { return pose == 1 || pose == 2 || pose == 8 || pose == 16; }

ChrRecord* chrOf(const PlayerRecord* r) { return r && r->chrProp ? chrRecordOf(r->chrProp) : nullptr; }

bool inCover(const PlayerRecord* r) { return (r->flags & PLAYER_FLAG_COVER) != 0; }
bool cornerAiming(const PlayerRecord* r) { return inCover(r) && (r->flags & PLAYER_FLAG_AIM_POSTURE); }

// The caller chooses held or newly pressed buttons by the mask it passes. The bound of 60 is
// tested before the map is read, so an entry out of range counts as not pressed.
bool controlIn(const PlayerRecord* r, u32 entry, u32 buttons) {
    return entry < 60 && (r->controlMap.action[entry] & buttons) != 0;
}

// Gives -1 when there is no body or no current track. Callers must test for that before asking
// animGetFlags, and they differ in what it means: a noise look is refused, while playerCanAimNow
// skips its flag test.
i32 currentAnim(PropRecord* body) {
    const AnimTrack* t = body ? animCurrentTrack(body) : nullptr;
    return t ? static_cast<i32>(t->animId) : -1;
}

bool anyCurrent(PropRecord* body, const i32* ids, i32 n) {
    if (!body) return false;
    for (i32 i = 0; i < n; ++i)
        if (animIsCurrent(body, ids[i])) return true;
    return false;
}

// Applied after the button and the stance animations, so it overrules both. The gun matters twice:
// a player holding a shield may aim only with a gun, and without a gun there must be a power to
// aim with.
bool stanceForcedOff(const PlayerRecord* r, bool gun) {
    if (r->interactProp) return true;
    for (u32 m : STANCE_OFF_MODES)
        if (r->moveMode == m) return true;
    if (r->flags2 & PLAYER_FLAG2_SPIRIT) return true;
    if (inCover(r) && !(r->flags & PLAYER_FLAG_AIM_POSTURE)) return true;
    if ((r->flags & PLAYER_FLAG_SHIELD) && !gun) return true;
    return !gun && !psiAnyPowerAvailable();
}

// Heading in degrees with 0 along +z and 90 along +x, so {1, 0, 0} gives 90. The sine and cosine
// pairs that build directions from a facing in this code use the same convention.
f32 headingOf(const Vector3& v) { return std::atan2(v.x, v.z) * 57.29578f; }

// The result lies above -180 and up to 180 inclusive: 350 becomes -10, -190 becomes 170 and -180
// becomes 180. Differences of two headings go through here so that 359 against 1 counts as 2
// degrees apart.
f32 wrap180(f32 a) {
    a = std::fmod(a, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    if (a <= -180.0f) a += 360.0f;
    return a;
}

}  // namespace

void playerGetAimOffset(const PlayerRecord* player, f32* x, f32* y) {
    if (x) *x = player ? player->lookOffset[0] : 0.0f;
    if (y) *y = player ? player->lookOffset[1] : 0.0f;
}

bool playerHoldsGun(const PlayerRecord* player) {
    const ChrRecord* c = chrOf(player);
    return c && c->weapon != 0;
}

// The state of the player's gun: every held weapon fills hand 1 (hand 0 only takes the second
// gun of a two-gun weapon), so hand 1's state machine is the one that raises and reloads it.
namespace {
i32 gunStateOf(const PlayerRecord* player) { return player->gunHand[1].state; }
}  // namespace

// ---- Poses ------------------------------------------------------------------------------------------

void playerRequestPose(PlayerRecord* player, u32 pose, f32 blend) {
    // Asking again for the pose already requested changes nothing, not even the blend time. This
    // lets the per-frame update repeat its request every tick, and the first blend given stays in
    // force.
    if (!player || player->aimPoseRequest == pose) return;
    player->aimPoseRequest = pose;
    player->aimPoseBlend = blend;
}

void playerGetPose(const PlayerRecord* player, u32* pose, u32* modelWord) {
    if (pose) *pose = player ? player->aimPose : 0;
    const PropRecord* body = player ? player->chrProp.get() : nullptr;
    const ModelInstance* in = body ? body->model.get() : nullptr;
    if (modelWord) *modelWord = in ? in->gunPose.masterFlags : 0;
}

// Gives the pose asked for, which can be ahead of the one in aimPose while a blend out is awaited.
// A null object and a body that belongs to no player both give 0.
i32 playerRequestedPoseOf(const PropRecord* object) {
    if (!object) return 0;
    for (i32 i = 0; i < playerGetCount(); ++i) {
        const PlayerRecord* r = playerGet(i);
        if (r && r->chrProp.get() == object) return static_cast<i32>(r->aimPoseRequest);
    }
    return 0;
}

// The name the gun-pose code knows the request by.
void playerSetAimMode(PropRecord* object, i32 mode, f32 transition) {
    for (i32 i = 0; i < playerGetCount(); ++i) {
        PlayerRecord* r = playerGet(i);
        if (r && r->chrProp.get() == object) playerRequestPose(r, static_cast<u32>(mode), transition);
    }
}

// Hands out the ready mark once: playerUpdatePose sets aimReady while a gun or power pose is
// settled, and the first call during a reload in third person clears it and returns 1. Later calls
// return 0 until such a pose has settled again, so the reload animation is started once per
// reload.
u32 playerGunHandlingDone() {
    PlayerRecord* r = currentPlayer;
    if (!r || playerIsFirstPerson(r)) return 0;
    if (gunStateOf(r) != GUN_STATE_RELOADING) return 0;
    if (!r->aimReady) return 0;
    r->aimReady = 0;
    return 1;
}

// Moves aimPose towards aimPoseRequest. While they differ, the tick only blends out or switches;
// once they agree, the settled pose's blend is asserted on each call. A new request therefore
// changes aimPose first and gets its blend in on the following call.
void playerUpdatePose(PlayerRecord* player) {
    if (!player) return;
    PropRecord* body = player->chrProp;
    ModelInstance* in = body ? body->model.get() : nullptr;
    const u32 cur = player->aimPose, req = player->aimPoseRequest;
    const f32 blend = player->aimPoseBlend;
    if (req == cur) {
        switch (cur) {
        case PLAYER_POSE_NONE: animBlendGunPose(in, GUNPOSE_OUT, blend); break;
        case PLAYER_POSE_GUN:
        case PLAYER_POSE_POWER:
            animBlendGunPose(in, GUNPOSE_IN, blend);
            player->aimReady = 1;
            break;
        case PLAYER_POSE_NOISE: animBlendGunPose(in, GUNPOSE_IN, blend); break;
        case PLAYER_POSE_HANDLING: {
            PlayerRecord* saved = currentPlayer;
            // playerGunHandlingDone reads currentPlayer, so the player being updated is put there
            // for the call and the old one restored straight after.
            currentPlayer = player;
            const u32 done = playerGunHandlingDone();
            currentPlayer = saved;
            if (done) {
                // The gun's handling animation plays on the upper-body layer over its duration,
                // unless it plays already or a human shield is held.
                const ChrRecord* c = chrOf(player);
                const i32 gun = c ? heldWeaponGun(c->weapon, 1) : -1;
                const i32 anim = gunReloadAnim(gun);
                if (in && anim > 0 && !(player->flags & PLAYER_FLAG_SHIELD) && !animOverlayIsPlaying(body, anim) &&
                    animPlayOverlayMasked(in, anim, HANDLING_BLEND, 0.0f))
                    animOverlaySetSpeed(in, 1.0f / gunReloadAnimSpeed(gun));
                // Without the stance the arms leave the gun pose so that the reload shows on its
                // own. With it, the pose is blended back in only when the hand's gun model is in
                // its lowered state.
                if (!player->aiming) animBlendGunPose(in, GUNPOSE_OUT, HANDLING_BLEND);
                else if (player->gunHand[1].animState == GUN_ANIM_LOWER) animBlendGunPose(in, GUNPOSE_IN, HANDLING_BLEND);
            }
            break;
        }
        default: break;
        }
    } else {
        // The handling pose blends out for every request but the plain gun pose, even one that is
        // itself a gun pose. The other gun poses blend out only when the request lies outside the
        // group.
        const bool outOfGunPose = hasGunPose(cur) && (cur == PLAYER_POSE_HANDLING ? req != PLAYER_POSE_GUN : !hasGunPose(req));
        if (outOfGunPose) animBlendGunPose(in, GUNPOSE_OUT, blend);
        // On the way from a gun pose to no pose, aimPose holds its old value until the model
        // reports GUNPOSE_OFF, so readers still see the gun pose during the blend. A player
        // without a model has nothing to wait for and switches at once.
        const bool wait = hasGunPose(cur) && req == PLAYER_POSE_NONE && in && !(in->gunPose.masterFlags & GUNPOSE_OFF);
        if (!wait) player->aimPose = req;
    }
    // A noise target lives only as long as the noise pose. After playerLookAtNoise, the pose must
    // be requested before the next update here, or the target is dropped again.
    if (player->aimPose != PLAYER_POSE_NOISE) {
        if (ChrRecord* c = chrOf(player); c && c->targetKind == ATTENTION_NOISE) c->targetKind = 0;
    }
}

// ---- Noise looks ------------------------------------------------------------------------------------

namespace {
PlayerRecord* recordOfBody(const PropRecord* body) {
    for (i32 i = 0; body && i < playerGetCount(); ++i) {
        PlayerRecord* r = playerGet(i);
        if (r && r->chrProp.get() == body) return r;
    }
    return nullptr;
}
}  // namespace

// Only records what to look at; playerStartNoiseLookFor raises the pose. With a null point the
// previous target position stays and just the pad and the kind change.
void playerLookAtNoise(PropRecord* chr, i32 pad, const Vector3* point) {
    ChrRecord* c = chr ? chrRecordOf(chr) : nullptr;
    if (!c) return;
    c->targetKind = ATTENTION_NOISE;
    c->targetPad = pad;
    if (point) c->targetPos[0] = point->x, c->targetPos[1] = point->y, c->targetPos[2] = point->z;
    c->targetTime = 0;
    c->word1904 = 0;
}

u32 playerStartNoiseLookFor(PropRecord* chr) {
    PlayerRecord* r = recordOfBody(chr);
    ChrRecord* c = chr ? chrRecordOf(chr) : nullptr;
    // A noise look never replaces another requested pose, so aiming takes precedence. It returns 0
    // for this, for a body that is no player's, and for an animation without the noise-look flags.
    if (!r || !c || r->aimPoseRequest != PLAYER_POSE_NONE) return 0;
    const i32 id = currentAnim(chr);
    if (id < 0 || !(animGetFlags(id) & ANIM_FLAGS_NOISE_LOOK)) return 0;
    c->lookPos[0] = c->targetPos[0], c->lookPos[1] = c->targetPos[1], c->lookPos[2] = c->targetPos[2];
    // Bit 20 of the character's kind selects the shorter blend, 0.15 instead of 0.6.
    // playerEndNoiseLook uses the same test, so the look ends at the pace it began.
    playerRequestPose(r, PLAYER_POSE_NOISE, (c->kind >> 20 & 1) ? 0.15f : 0.6f);
    return 1;
}

void playerStartNoiseLook(PropRecord* chr) { playerStartNoiseLookFor(chr); }

void playerEndNoiseLook(PropRecord* chr) {
    PlayerRecord* r = recordOfBody(chr);
    ChrRecord* c = chr ? chrRecordOf(chr) : nullptr;
    if (!r || !c) return;
    // The pose is withdrawn only if the noise look is still what is requested; a gun or power pose
    // asked for since then is left alone. The presence event is forgotten in both cases.
    if (r->aimPoseRequest == PLAYER_POSE_NOISE) playerRequestPose(r, PLAYER_POSE_NONE, (c->kind >> 20 & 1) ? 0.15f : 0.6f);
    c->presenceEvent = -1;
}

// ---- Look point and direction -----------------------------------------------------------------------

void playerUpdateLookPoint() {
    // Picks the point the body looks at in a fixed order: the noise, then the centre of the power
    // target while the power pose is requested or current, then a point along the aim. With no
    // target and no pose requested, the old point stays.
    PlayerRecord* r = currentPlayer;
    ChrRecord* c = chrOf(r);
    if (!c) return;
    auto set = [c](const Vector3& p) { c->lookPos[0] = p.x, c->lookPos[1] = p.y, c->lookPos[2] = p.z; };
    const u32 req = r->aimPoseRequest, cur = r->aimPose;
    // The second half keeps the eyes on the noise while its pose is being left for something other
    // than a gun pose. If the target is no longer a noise, the pose is cancelled instead.
    if (req == PLAYER_POSE_NOISE || (cur == PLAYER_POSE_NOISE && !hasGunPose(req))) {
        if (c->targetKind == ATTENTION_NOISE) set({c->targetPos[0], c->targetPos[1], c->targetPos[2]});
        else playerRequestPose(r, PLAYER_POSE_NONE, 0.6f);
        return;
    }
    PropRecord* t = playerGetPowerTarget(r);
    if ((req == PLAYER_POSE_POWER || cur == PLAYER_POSE_POWER) && t) {
        set({t->position[0] + t->centreOffset[0], t->position[1] + t->centreOffset[1], t->position[2] + t->centreOffset[2]});
        return;
    }
    if (!t && req == PLAYER_POSE_NONE) return;
    set(pvAdd(playerAimOrigin(), pvScale(r->powerAim, playerAimDistance())));
}

// Outside first-person aiming this just clears the look input and passes on to
// playerUpdateLookPoint. Otherwise it eases the look offset, bends the facing and pitch by it, and
// writes the result to lookDir, viewHeading and the character's look point.
void playerUpdateLookDirection(const f32 look[2]) {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    CameraRecord* cam = playerGetView(r);
    if (!(r->flags & PLAYER_FLAG_FIRST_PERSON_AIM)) {
        r->lookTarget[0] = r->lookTarget[1] = 0.0f;
        r->lookHit = 0;
        playerUpdateLookPoint();
        if (!r->forcedFirstPerson) r->viewHeading = r->facing;
        return;
    }
    const f32 dt = gameTicksF;
    if (!r->forcedFirstPerson) {
        r->lookHit = 0;
        r->prevFacing = r->facing;
        if (cam && look) {
            r->lookTarget[0] = -0.33f * look[0];
            r->lookTarget[1] = (optInvertLook ? 0.33f : -0.33f) * look[1];
        }
    } else {
        r->lookSpeed = 1.0f;
        r->lookTarget[0] = r->lookTarget[1] = 0.0f;
    }
    // Each tick closes a fifth of the gap between offset and target: from 0 towards 0.33 one tick
    // gives 0.066 and the next about 0.119.
    for (i32 k = 0; k < 2; ++k) r->lookOffset[k] += (r->lookTarget[k] - r->lookOffset[k]) * dt * 0.2f;
    // Comes after the easing so that a frozen camera wipes both the target and whatever offset was
    // just added, leaving the look centred.
    if (cam && cam->lookFrozen) r->lookTarget[0] = r->lookTarget[1] = r->lookOffset[0] = r->lookOffset[1] = 0.0f;
    // The eyes look along the aim: the facing raised or lowered by the pitch, so the look's
    // up and down tilt the view as its left and right turn it.
    const f32 yaw = r->facing * 0.017453292f, pitch = r->aimPitch * 0.017453292f;
    Vector3 base = {std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
    if (r->moveMode == PLAYER_MOVE_CONSOLE && cam) base = cam->lookDirection;
    if (cam) {
        const f32 sy = cam->tanHalfFov, sx = cam->tanHalfFovX;
        // The offsets are fractions of the half view, turned into distances by the tangents of its
        // half angles. The input was negated above and is negated again by the -0.8: a sideways
        // look of 1 settles at -0.33, which bends the view by 0.264 of the half width along the
        // camera's right.
        const Vector3 bend = pvAdd(pvScale(cam->up, r->lookOffset[1] * sy), pvScale(cam->right, r->lookOffset[0] * sx));
        r->lookDir = pvAdd(base, pvScale(bend, -0.8f));
    } else {
        r->lookDir = base;
    }
    const f32 len = pvLength(r->lookDir);
    // The bend changes the length, so the direction is made unit length again; a vector too short
    // to divide by is left as it is.
    if (len > 1e-6f) r->lookDir = pvScale(r->lookDir, 1.0f / len);
    if (!r->forcedFirstPerson) r->viewHeading = headingOf(r->lookDir);
    if (ChrRecord* c = chrOf(r)) {
        const Vector3 head = {c->headPos[0], c->headPos[1], c->headPos[2]};
        const Vector3 p = pvAdd(head, pvScale(r->lookDir, 10.0f));
        c->lookPos[0] = p.x, c->lookPos[1] = p.y + 0.2f, c->lookPos[2] = p.z;
    }
    if (r->forcedFirstPerson && cam) {
        const bool peeking = (r->flags & PLAYER_FLAG_DOOR) && r->peekState == 2;
        const Vector3 from = peeking ? cam->position : r->eye;
        const i32 room = peeking ? cam->room : r->eyeRoom;
        PlayerKeepLastHit keep;
        PlayerNonSolid ns;
        // The ray starts at the player's own eye or camera, so the body and both first-person gun
        // models are listed as non-solid before the cast; otherwise the player's own parts could
        // be what is hit.
        ns.add(r->chrProp);
        ns.add(r->gunHand[0].fpModel);
        ns.add(r->gunHand[1].fpModel);
        const Vector3 d = pvScale(r->lookDir, 1000.0f);
        Vector3 at, n;
        PropRecord* hit = bgRayCastObjects(room, &from, &d, 0, &at, &n, nullptr, static_cast<i32>(RAY_LOOK_CLASS), 0, 0);
        r->lookHit = hit ? 1 : 0;
        if (hit) {
            r->lookHitData[0] = hit->handle;
            // The hit position is stored as the raw bits of its floats in integer words. A reader
            // must cast the bits back, not convert the numbers.
            r->lookHitData[1] = __builtin_bit_cast(u32, at.x);
            r->lookHitData[2] = __builtin_bit_cast(u32, at.y);
            r->lookHitData[3] = __builtin_bit_cast(u32, at.z);
        }
    }
}

// ---- Gaze ---------------------------------------------------------------------------------------------

void playerUpdateGazeEvent(PlayerRecord* player, u32 active) {
    PlayerRecord* r = player;
    PropRecord* body = r ? r->chrProp.get() : nullptr;
    ChrRecord* c = body ? chrRecordOf(body) : nullptr;
    if (!r || !c) return;
    // The stored handle is dropped once its event has no kind any more, so that a new event can be
    // posted below rather than a finished one being updated.
    if (r->gazeEvent >= 0 && !eventGetKind(static_cast<u32>(r->gazeEvent))) r->gazeEvent = -1;
    const f32 a = r->viewHeading * 0.017453292f;
    const Vector3 at = pvAdd(r->eye, {std::sin(a) * 20.0f, 0.0f, std::cos(a) * 20.0f});
    const f32 gap = std::fabs(wrap180(r->facing - r->viewHeading));
    // The gaze counts as fresh only while the view is within 45 degrees of the body per elapsed
    // tick: 45 for one tick, 90 for two, and no limit in effect from four on, as the gap cannot
    // exceed 180.
    const bool fresh = active && gap <= gameTicksF * 45.0f;
    if (r->gazeEvent >= 0) {
        const u32 h = static_cast<u32>(r->gazeEvent);
        // Only a fresh gaze renews the short lifetime. A stale one still has its target point
        // moved, but is left to run out by itself.
        if (fresh) eventSetLifetime(h, 0.1f);
        eventSetTarget(h, c->curPad, &at);
    } else if (fresh) {
        const u32 h = eventPost(0, &at, c->curPad, EVENT_KIND_GAZE, 1.0f, 0.1f);
        // If no event could be posted the handle stays negative, and the next fresh call tries
        // again.
        if (h != EVENT_NONE) {
            eventSetObject(h, body);
            r->gazeEvent = static_cast<i32>(h);
        }
    }
}

void playerUpdateGazeEventNow(PlayerRecord* player) { playerUpdateGazeEvent(player, 1); }

// ---- First person ------------------------------------------------------------------------------------

u32 playerIsFirstPerson(const PlayerRecord* player) { return player && (player->flags & FLAG_FIRST_PERSON) ? 1 : 0; }
u32 playerCurrentIsFirstPerson() { return playerIsFirstPerson(currentPlayer); }
u32 playerIsFirstPerson() { return playerCurrentIsFirstPerson(); }

void playerEnterFirstPersonLook(PlayerRecord* player) {
    if (!player) return;
    playerSetMovemode(player, PLAYER_MOVE_FIRST_PERSON);
    const PropRecord* body = player->chrProp;
    player->firstPersonAnchor = body ? Vector3{body->position[0], body->position[1], body->position[2]} : player->pos;
    player->anchorTimer = 0;
}

// Every refusal comes before the flag is set, so a refused call changes nothing. A call while
// already in first person returns at once, which lets the per-frame update call it each tick for a
// forced or peeking view.
void playerEnterFirstPerson(PlayerRecord* player) {
    if (!player || playerIsFirstPerson(player)) return;
    for (u32 m : NO_FIRST_PERSON_MODES)
        if (player->moveMode == m) return;
    const ChrRecord* c = chrOf(player);
    if (c && (c->moveMode & CHR_MOVE_NO_FIRST_PERSON)) return;
    PropRecord* body = player->chrProp;
    const i32 id = currentAnim(body);
    if (id >= 0 && (animGetFlags(id) & ANIM_FLAG_TRACK_NO_FP)) return;
    if (inCover(player) || (player->flags2 & PLAYER_FLAG2_SPIRIT)) return;
    player->flags |= FLAG_FIRST_PERSON;
    player->targetChangeClock = 0;
    if (currentPlayer) currentPlayer->headTurnWords[0] = currentPlayer->headTurnWords[1] = 0;
    const f32 a = player->facing * 0.017453292f;
    player->targetAim = {std::sin(a), 0.0f, std::cos(a)};
    const bool peeking = currentPlayer && (currentPlayer->flags & PLAYER_FLAG_DOOR);
    // Crawling, the cupboard and the door keep their own move mode: only the flag is set and the
    // camera's mode copied. For a crawling player the per-frame update switches the mode later,
    // with the stance.
    if (!(player->flags & PLAYER_FLAG_CRAWL) && player->moveMode != PLAYER_MOVE_CUPBOARD && !peeking) {
        playerEnterFirstPersonLook(player);
    } else if (const CameraRecord* view = playerGetView(player)) {
        player->viewModeCopy = static_cast<u8>(view->mode);
    }
    if (!player->forcedFirstPerson) {
        player->viewHeading = player->facing;
        player->lookSpeed = 0.1f;
    }
}

void playerStartFirstPerson() { playerEnterFirstPerson(currentPlayer); }

void playerLeaveFirstPerson(PlayerRecord* player) {
    if (!playerIsFirstPerson(player)) return;
    player->flags &= ~(FLAG_FIRST_PERSON | PLAYER_FLAG_AIM_POSTURE | PLAYER_FLAG_FIRST_PERSON_AIM);
    player->lookHit = 0;
    player->scopeAim = 0;
    // Only the first-person move mode goes back to normal; a mode kept on entry, such as the
    // cupboard's, is left in place.
    if (player->moveMode == PLAYER_MOVE_FIRST_PERSON) playerSetMovemode(player, PLAYER_MOVE_NORMAL);
    playerClearMoveInput(player);
    // Were this left set, the next playerUpdateAimAndTarget would put the player straight back
    // into first person.
    if (currentPlayer) currentPlayer->forcedFirstPerson = 0;
}

void playerStopFirstPerson() { playerLeaveFirstPerson(currentPlayer); }
void playerLeaveFirstPerson() { playerStopFirstPerson(); }

void playerToggleFirstPerson() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    camRunSetupHook();
    if (playerIsFirstPerson(r)) {
        const bool peeking = (r->flags & PLAYER_FLAG_DOOR) && r->peekState == 2;
        // While crawling, in the cupboard or peeking round a door the toggle cannot leave first
        // person; the press is used up with no change.
        if (!(r->flags & PLAYER_FLAG_CRAWL) && r->moveMode != PLAYER_MOVE_CUPBOARD && !peeking) playerLeaveFirstPerson(r);
        return;
    }
    if (r->moveMode == PLAYER_MOVE_CUPBOARD || playerInActionAnim() || (r->flags & PLAYER_FLAG_SHIELD) ||
        (r->flags & PLAYER_FLAG_CARRY))
        return;
    playerEnterFirstPerson(r);
}

u32 playerFirstPersonTogglePressed() {
    const PlayerRecord* r = currentPlayer;
    if (!r || gameTicks <= 0 || inCover(r)) return 0;
    return controlIn(r, ENTRY_FP_TOGGLE, ctrlButtonsPressed(static_cast<i32>(r->controller))) ? 1 : 0;
}

// ---- Aim queries --------------------------------------------------------------------------------------

u32 playerIsAimHeld() {
    const PlayerRecord* r = currentPlayer;
    if (!r) return 0;
    // These views count as held aim with no button down. Past them, the mapped aim button always
    // counts, but R only while a gun is held.
    if (playerIsFirstPerson(r) || cornerAiming(r) || r->forcedFirstPerson) return 1;
    const u32 held = ctrlButtonsHeld(static_cast<i32>(r->controller));
    return controlIn(r, ENTRY_AIM, held) || ((held & BUTTON_R) && playerHoldsGun(r)) ? 1 : 0;
}

u32 playerIsAiming() {
    const PlayerRecord* r = currentPlayer;
    if (!r) return 0;
    // Reads the stance worked out by the per-frame update, not the buttons. The melee mode is
    // added here because stanceForcedOff clears the stance in it.
    return r->aiming || cornerAiming(r) || r->moveMode == PLAYER_MOVE_MELEE ? 1 : 0;
}

u32 playerAimFirePressed() {
    const PlayerRecord* r = currentPlayer;
    return r && playerIsAiming() && controlIn(r, ENTRY_FIRE, ctrlButtonsPressed(static_cast<i32>(r->controller))) ? 1 : 0;
}

u32 playerAimFireHeld() {
    const PlayerRecord* r = currentPlayer;
    return r && playerIsAiming() && controlIn(r, ENTRY_FIRE, ctrlButtonsHeld(static_cast<i32>(r->controller))) ? 1 : 0;
}

u32 playerCanAimNow() {
    const PlayerRecord* r = currentPlayer;
    if (!r || playerInventoryOpen() || !r->aiming) return 0;
    PropRecord* body = r->chrProp;
    const i32 id = currentAnim(body);
    if (id >= 0 && !(animGetFlags(id) & ANIM_FLAG_AIMABLE)) return 0;
    if (anyCurrent(body, NO_AIM_ANIMS, 3) || r->moveMode == PLAYER_MOVE_ON_GROUND) return 0;
    // A gun must be in its ready state in hand 1, so a reload fails here; without a gun there is
    // nothing more to wait for.
    return !playerHoldsGun(r) || gunStateOf(r) == GUN_STATE_READY ? 1 : 0;
}

u32 playerIsScopeAim() {
    const PlayerRecord* r = currentPlayer;
    // Tests the pose reached, not the one requested, so the scope waits until playerUpdatePose has
    // switched to the gun pose.
    if (!r || r->aimPose != PLAYER_POSE_GUN) return 0;
    return playerScopedGun() ? 1 : 0;
}

u32 psiAnyPowerAvailable() {
    const PlayerRecord* r = currentPlayer;
    // Only the player on controller 0 can have powers. A selected power is enough by itself;
    // otherwise any power with a level other than 0 will do.
    if (!r || r->controller != 0) return 0;
    if (r->psi.power >= 0) return 1;
    for (i32 p = 0; p < PSI_POWERS; ++p)
        if (psiGetLevel(&r->psi, p) != 0) return 1;
    return 0;
}

// ---- The per-frame update --------------------------------------------------------------------------

void playerUpdateAimAndTarget() {
    PlayerRecord* r = currentPlayer;
    if (!r || gameTicks <= 0 || r->moveMode == PLAYER_MOVE_BODY_LEFT) return;
    PropRecord* body = r->chrProp;
    // Both values are taken before anything below can change them: the old target decides whether
    // the sound plays at the end, and the target steps are told whether the tick began in first
    // person.
    const u32 targetBefore = r->powerTarget;
    const u32 fpAtStart = playerIsFirstPerson(r);
    playerTargetScan();

    // The stance.
    const bool gun = playerHoldsGun(r);
    const u32 held = ctrlButtonsHeld(static_cast<i32>(r->controller));
    bool on = controlIn(r, ENTRY_AIM, held) || ((held & BUTTON_R) && gun);
    // Tested on the buttons alone, before an animation may hold the stance on, so letting go ends
    // the target search even while such an animation plays.
    if (!on) r->flags2 &= ~PLAYER_FLAG2_TARGET_SEARCH;
    if (anyCurrent(body, STANCE_ANIMS, 7)) on = true;
    if (stanceForcedOff(r, gun)) on = false;
    const u32 wasOn = r->aiming;
    // Must be written before the pose section, as playerCanAimNow reads it.
    r->aiming = on ? 1 : 0;

    if (r->forcedFirstPerson || (r->moveMode == PLAYER_MOVE_CUPBOARD && r->cupboardState == 2) ||
        ((r->flags & PLAYER_FLAG_DOOR) && r->peekState == 2)) {
        playerStartFirstPerson();
        playerTargetScanReset();
    }
    if (playerShouldDropTarget(r)) playerClearPowerTarget();

    // The weight.
    const f32 step = gameTicksF * AIM_WEIGHT_RATE;
    if (!on) {
        r->aimWeight -= step;
        if (r->aimWeight < 0.0f) r->aimWeight = 0.0f;
    } else {
        if (!wasOn) playerTargetScanReset();
        r->aimWeight += step;
        if (r->aimWeight > 1.0f) r->aimWeight = 1.0f;
    }

    // A crawling player keeps the first-person flag throughout, and the stance moves only the move
    // mode: aiming enters the first-person mode and letting go returns to normal. A dead player's
    // mode is not touched.
    if (playerIsFirstPerson(r) && (r->flags & PLAYER_FLAG_CRAWL)) {
        if (!on) {
            if (r->moveMode != PLAYER_MOVE_DEAD && r->moveMode != PLAYER_MOVE_NORMAL) playerSetMovemode(r, PLAYER_MOVE_NORMAL);
        } else if (r->moveMode != PLAYER_MOVE_FIRST_PERSON) {
            playerEnterFirstPersonLook(r);
        }
    }

    // The pose.
    if (!playerIsFirstPerson(r) && gun && gunStateOf(r) == GUN_STATE_RELOADING) {
        playerRequestPose(r, PLAYER_POSE_HANDLING, 0.25f);
    } else if (!playerCanAimNow()) {
        if (r->aimPoseRequest != PLAYER_POSE_NOISE)
            playerRequestPose(r, PLAYER_POSE_NONE, r->moveMode == PLAYER_MOVE_MELEE ? 0.05f : 0.5f);
    } else if (!inCover(r)) {
        // Gives a blend of 0.4 with the flag set and 0.2 without. Unarmed, only telekinesis raises
        // a pose; with another power the earlier request stands.
        const f32 b = (r->flags2 & FLAG2_FAST_POSE) ? 1.0f : 0.5f;
        if (gun) playerRequestPose(r, PLAYER_POSE_GUN, b * 0.4f);
        else if (r->psi.power == PSI_TELEKINESIS) playerRequestPose(r, PLAYER_POSE_POWER, b * 0.4f);
    } else if (cornerAiming(r) && r->cornerWord) {
        // Round a corner the arms are raised only while the aim is less than 90 degrees from the
        // facing; beyond that the earlier request is kept.
        if (std::fabs(wrap180(headingOf(r->powerAim) - r->facing)) < 90.0f) {
            if (gun) playerRequestPose(r, PLAYER_POSE_GUN, 0.2f);
            else if (playerIsTelekinesisActive(r)) playerRequestPose(r, PLAYER_POSE_POWER, 0.2f);
        }
    } else if (anyCurrent(body, COVER_ANIMS, 5)) {
        // In cover, not aiming round its corner: a cover animation still playing leaves cover.
        playerRunAction(PLAYER_ACT_COVER_LEAVE, 0.0f, 0.0f);
    }
    // Runs after the requests so that they take effect this tick, and before the scope test, which
    // reads the pose it settles on.
    playerUpdatePose(r);
    r->scopeAim = playerIsScopeAim();

    // The target.
    if (!(r->flags & PLAYER_FLAG_CARRY)) playerUpdateTargetSteps(fpAtStart);
    else if (!playerIsAimHeld()) playerClearPowerTarget();

    // The aim direction and the hold distance.
    if (!playerIsFirstPerson(r)) {
        if (r->moveMode != PLAYER_MOVE_LADDER && r->moveMode != PLAYER_MOVE_HANG) playerUpdateThirdPersonAim();
    } else {
        // A full axis moves the distance by 0.2 a tick, or 12 over 60 ticks. The clamp against the
        // room comes next, and the minimum of 1 last, so it wins even where the clamp gave less.
        r->holdDistance += playerControlAxis(r, ENTRY_HOLD_AXIS) * gameTicksF * 0.2f;
        r->holdDistance = psiClampHoldDistance(body ? body->room : 0, &r->eye, &r->powerAim, r->holdDistance);
        if (r->holdDistance < 1.0f) r->holdDistance = 1.0f;
    }

    // A target out of the active rooms is let go after its timer.
    if (PropRecord* t = playerGetPowerTarget(r)) {
        const u8* active = roomActiveBytes();
        bool any = false;
        // At most ten listed rooms are looked at, and a single active one keeps the target. An
        // object with no list is judged by its own room instead.
        const i32 n = t->roomCount < 0 ? 0 : (t->roomCount > 10 ? 10 : t->roomCount);
        for (i32 i = 0; i < n && !any; ++i) {
            const i32 room = t->rooms[i];
            any = room >= 0 && room <= BG_MAX_ROOMS && active[room];
        }
        if (n == 0) any = t->room >= 0 && t->room <= BG_MAX_ROOMS && active[t->room];
        if (!any) {
            // The timer counts in seconds at 60 ticks each and runs only while no room of the
            // target is active. The target is let go once it falls below zero.
            r->targetRoomTimer -= gameTicksF / 60.0f;
            if (r->targetRoomTimer < 0.0f) playerClearPowerTarget();
        }
    }

    // Sounds only when the tick ends on a different target from the one it began with; losing a
    // target without gaining another is silent.
    if (r->powerTarget != targetBefore && r->powerTarget)
        soundPlayAt(static_cast<i32>(gun ? SOUND_TARGET_GUN : SOUND_TARGET_POWER), &r->eye);
}
