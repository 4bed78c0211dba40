// The player's small moment routines: the hit reaction the damage code asks for, the noise of
// loud footsteps, the placement after a checkpoint restore, letting go when the AI asks, and
// the continuations of picking up a body and grabbing a shield.
#include "player/playerstation.h"

#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerdamage.h"
#include "player/playerint.h"
#include "player/playerreact.h"

#include "anim/anim.h"
#include "anim/animgroup.h"
#include "camera/camera.h"
#include "camera/camzone.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/rand.h"
#include "enemy/aihelpers.h"
#include "enemy/event.h"
#include "props/body.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "world/floor.h"

#include <bit>
#include <cmath>

namespace {

// Changes the player's state at single moments by setting a move mode, starting an animation and
// adjusting flags, mostly on the global currentPlayer. A hit picks its animation from the player's
// posture and the side the attacker stands on. Picking up a body and grabbing a shield both work
// on the character's target, which must be set beforehand, and mark the hold with a carry or
// shield flag. Dropping the body clears the target and the carry flag again.
constexpr i32 ANIM_SHOVE_STILL = 351;
constexpr i32 ANIM_HIT_BACK_GROUND_BK = 656, ANIM_HIT_FRONT_GROUND_BK = 655, ANIM_HIT_BACK_GROUND = 654,
              ANIM_HIT_FRONT_GROUND = 653, ANIM_HIT_BACK_CROUCH = 652, ANIM_HIT_FRONT_CROUCH = 651,
              ANIM_SHIELDS_BACK = 385, ANIM_SHIELDS_FRONT = 384, ANIM_HIT_WALL_STAND = 657, ANIM_HIT_WALL_CROUCH = 658;
constexpr i32 ANIM_PICKUP_FRONT = 367, ANIM_PICKUP_BACK = 368;
constexpr i32 ANIM_SLIDE_PLAYER = 326, ANIM_SLIDE_ENEMY = 341;
constexpr u32 REQ_GRAB = 0x41101;
constexpr u32 STRUGGLE_LIVES = 3;
constexpr f32 GRAB_BLEND = 0.1f, STAGGER_HELD = -1.0f;
constexpr i32 ANIM_GROUP_KNOCKS_DOWN = 20;
constexpr f32 FOOTSTEP_LOUD = 6.0f;
constexpr u32 EVENT_KIND_FOOTSTEP = 2;
constexpr f32 FOOTSTEP_RADIUS = 4.0f, FOOTSTEP_SECONDS = 1.0f;
constexpr u32 FLAGS_GRAB_CLEARS = 0x1a0;
constexpr u32 VIEW_FLAG_PLACED = 0x2000;

// The attacker of a hit: its source, else the shooter's object by handle (stale: none).
PropRecord* attackerOf(DamageRecord* d) {
    if (d->source) return d->source;
    // Resolved through a local copy, since the call takes the handle's address and the damage
    // record should keep its own.
    u32 h = d->shooterRef;
    return h ? propResolveHandle(&h) : nullptr;
}

// The frame-0 root key of an animation at the object's animation scale; zero when not loaded.
Vector3 startKey(const PropRecord* object, i32 anim) {
    f32 k[3] = {0.0f, 0.0f, 0.0f};
    if (const AnimData* d = animGetData(anim)) animRootAt(d, 0.0f, animGetScale(object), k);
    return {k[0], k[1], k[2]};
}

}  // namespace

void playerReactToDamage(DamageRecord* damage) {
    PlayerRecord* r = currentPlayer;
    if (!r || !damage || !playerMayReact(r)) return;
    r->fidgetTimer = 0.0f;
    r->hitAge = 0.0f;
    PropRecord* p = r->chrProp;
    PropRecord* attacker = attackerOf(damage);
    bool behind, knockDown = false;
    if (!attacker) {
        // Without an attacker the side is drawn at random: the factor is about 1 / 2^32, so the
        // product runs from 0 to 1 and half the draws count as behind.
        behind = static_cast<f32>(randNext()) * 2.3283064e-10f >= 0.5f;
    } else {
        knockDown = damage->projType == 0 && animIsInGroupCurrent(attacker, ANIM_GROUP_KNOCKS_DOWN);
        f32 dx = attacker->position[0] - r->pos.x, dz = attacker->position[2] - r->pos.z;
        const f32 l = std::sqrt(dx * dx + dz * dz);
        if (l > 1e-7f) dx /= l, dz /= l;
        // The sign of the dot product with the look direction gives the side. Looking along (0, 1)
        // with the attacker 3 units back, the offset becomes (0, -1) and the product -1: behind.
        // An attacker at the same spot gives 0 and counts as in front.
        behind = dx * r->lookDir.x + dz * r->lookDir.z < 0.0f;
    }
    // A player already on the ground stays in that mode and gets a ground animation, whatever the
    // hit class or knockDown say.
    if (r->moveMode == PLAYER_MOVE_ON_GROUND) {
        const bool shoved = p && animIsPlaying(p, ANIM_SHOVE_STILL);
        const i32 anim = shoved ? (behind ? ANIM_HIT_BACK_GROUND_BK : ANIM_HIT_FRONT_GROUND_BK)
                                : (behind ? ANIM_HIT_BACK_GROUND : ANIM_HIT_FRONT_GROUND);
        playerRequestActionAnimDefault(static_cast<u32>(anim), 0, PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
        return;
    }
    const bool crouched = (r->flags & PLAYER_FLAG_CROUCH) != 0;
    // The order decides: cover comes before crouching and ignores the side, and knockDown matters
    // just for a player standing free of cover.
    if (r->flags & PLAYER_FLAG_COVER) {
        playerSetAnim(static_cast<u32>(crouched ? ANIM_HIT_WALL_CROUCH : ANIM_HIT_WALL_STAND), 0.25f);
    } else if (crouched) {
        playerPlayHitAnim(static_cast<u32>(behind ? ANIM_HIT_BACK_CROUCH : ANIM_HIT_FRONT_CROUCH), 0.25f, 0.05f);
    } else if (!knockDown) {
        playerHitReaction(r, damage->hitClass);
    } else {
        playerSetAnim(static_cast<u32>(behind ? ANIM_SHIELDS_BACK : ANIM_SHIELDS_FRONT), 0.25f);
        // With this mode set, the next hit takes the on-ground branch above.
        playerSetMovemode(r, PLAYER_MOVE_ON_GROUND);
    }
}

void playerFootstepNoise(PlayerRecord* player, f32 loudness) {
    if (!player || (player->flags2 & PLAYER_FLAG2_SPIRIT) || !player->chrProp) return;
    // The charm's strength does not mute footsteps until the powers keep it.
    if (!(loudness > FOOTSTEP_LOUD)) return;
    player->footstepEvent = static_cast<i32>(eventPostAtObjectPad(static_cast<u32>(player->footstepEvent), player->chrProp,
                                                                  EVENT_KIND_FOOTSTEP, FOOTSTEP_RADIUS, FOOTSTEP_SECONDS));
}

void playerPlaceAtPad(PlayerRecord* player, i32 pad, i32, i32) {
    PropRecord* p = player ? player->chrProp.get() : nullptr;
    if (!p) return;
    chrTeleportToPad(p, pad, nullptr, p->yaw, 0);
    // Read after the teleport, so the record takes over where the object ended up.
    player->facing = player->turnAngle = p->yaw;
    player->pos = {p->position[0], p->position[1], p->position[2]};
    player->eye = {player->pos.x, player->pos.y + 1.0f, player->pos.z};
    // Looked up from the eye, which therefore has to be moved before this call.
    const i32 room = floorFindRoom(&player->eye, 0.1f, 0.1f);
    player->eyeRoom = player->lastRoom = p->room = room;
    player->flags &= ~PLAYER_FLAG_CROUCH;
    player->momentum[0] = player->momentum[1] = 0.0f;
    // playerSetAnim and playerUpdateCameraFocus take no player and work on the current one, so the
    // global is switched for them and put back at the end. A return in between would leave the
    // wrong player current.
    PlayerRecord* saved = currentPlayer;
    currentPlayer = player;
    playerSetAnim(PLAYER_ANIM_STAND, 0.0f);
    playerClearMoveInput(player);
    player->cameraReset = 1;
    playerUpdateCameraFocus();
    if (CameraRecord* view = player->view) {
        camUpdateZoneForTarget(view, p);
        view->flags |= VIEW_FLAG_PLACED;
    }
    currentPlayer = saved;
}

void playerReleaseHold(PlayerRecord* player) {
    if (!player) return;
    playerClearActionRequest(player);
    playerSetMovemode(player, PLAYER_MOVE_NORMAL);
}

void playerPickUpBody() {
    PlayerRecord* r = currentPlayer;
    ChrRecord* c = r ? chrRecordOf(r->chrProp) : nullptr;
    PropRecord* body = c ? c->target.get() : nullptr;
    BodyDropRecord* d = body ? bodyGetDropRecord(body) : nullptr;
    if (!d) return;
    d->carrier = r->chrProp;
    d->state = BODY_PICKED_UP;
    d->word1 = 0;
    d->word6 = 0.0f;
    d->carry[0] = r->pos.x - r->shieldOffset.x;
    d->carry[1] = r->pos.y - r->shieldOffset.y;
    d->carry[2] = r->pos.z - r->shieldOffset.z;
    playerSetMovemode(r, PLAYER_MOVE_NORMAL);
    const f32 yaw = r->stationFacing;  // the pickup yaw the station turned the player to
    // An exact comparison of floats: the front pickup needs the station's facing to be the very
    // same value as the body's yaw. With a body at 90, a facing of 90 gives the front animation
    // and 270 the back one.
    const i32 anim = yaw == body->yaw ? ANIM_PICKUP_FRONT : ANIM_PICKUP_BACK;
    playerRequestActionAnimDefault(static_cast<u32>(anim), 0x240, PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
    r->flags |= PLAYER_FLAG_CARRY;
    r->chrProp->yaw = r->chrProp->yaw2 = r->facing = yaw;
    playerLeaveFirstPerson();
    r->flags &= ~FLAGS_GRAB_CLEARS;
}

// Putting the carried body down: in front, or behind when a wall taller than the body's drop
// stands close ahead; while falling the body falls with the player instead.
u32 playerDropBody() {
    constexpr i32 ANIM_DROP = 371, ANIM_DROP_BACK = 372, ANIM_BODY_DROP = 381, ANIM_BODY_DROP_BACK = 382,
                  ANIM_BODY_FALL = 346, SOUND_DROP = 2935;
    constexpr f32 DROP_BLEND = 0.1f, PROBE_UP = 0.2f, PROBE_AHEAD = 1.5f, CLOSE = 1.1f, TALL = 1.3f;
    PlayerRecord* r = currentPlayer;
    PropRecord* me = r ? r->chrProp.get() : nullptr;
    ChrRecord* c = me ? chrRecordOf(me) : nullptr;
    if (!c || !(r->flags & PLAYER_FLAG_CARRY)) return 0;
    PropRecord* body = c->target.get();
    BodyDropRecord* d = body ? bodyGetDropRecord(body) : nullptr;
    // A target without a drop record skips the animations and the sound, but the hold below is
    // still ended.
    if (d) {
        // An obstacle within reach that also stands across the ray at the drop's height.
        f32 clear = 0.0f, distance = 0.0f, tallDistance = 0.0f;
        const bool near = playerProbeAheadFromPos(r, 0.0f, PROBE_UP, PROBE_AHEAD, 0, &clear, nullptr, 0, &distance) &&
                          distance < CLOSE;
        // The second ray is cast only after the low one hit something close. A wall 0.9 high stops
        // the ray at 0.2 but not the one at 1.3, so the body still goes down in front.
        const bool tall = near && playerProbeAheadFromPos(r, 0.0f, TALL, PROBE_AHEAD, 0, &clear, nullptr, 0, &tallDistance) &&
                          tallDistance < CLOSE;
        const bool falling = (r->moveMode & (PLAYER_MOVE_FALL | PLAYER_MOVE_DEAD)) != 0;
        const i32 bodyAnim = falling ? ANIM_BODY_FALL : tall ? ANIM_BODY_DROP_BACK : ANIM_BODY_DROP;
        f32 dx = 0.0f, dy = 0.0f, dz = 0.0f;
        // While falling, just the body gets a new animation; the player's own is left alone.
        if (falling) {
            animPlay(body, bodyAnim, DROP_BLEND, 1.0f);
            d->state = BODY_LYING;
        } else {
            animPlay(body, bodyAnim, DROP_BLEND, 1.0f);
            playerSetAnimEx(r, static_cast<u32>(tall ? ANIM_DROP_BACK : ANIM_DROP), DROP_BLEND, 1.0f);
        }
        // The pose is refreshed after the new animation starts and before its step travel is read.
        bodyRefreshPose(body);
        animLastStepTravel(body, bodyAnim, &dx, &dy, &dz);
        const Vector3 at = {me->position[0], me->position[1], me->position[2]};
        soundPlayAt(SOUND_DROP, &at);
        d->vspeed = dy;
        const f32 yaw = body->yaw * (PLAYER_PI / 180.0f);
        body->velocity[0] = dx * std::sin(yaw);
        body->velocity[1] = 0.0f;
        body->velocity[2] = dz * std::cos(yaw);
    }
    c->target = nullptr;
    r->flags &= ~PLAYER_FLAG_CARRY;
    return animIsCurrent(me, ANIM_DROP) || animIsCurrent(me, ANIM_DROP_BACK) ? 1u : 0u;
}

void playerGrabShield(u32) {
    PlayerRecord* r = currentPlayer;
    ChrRecord* c = r ? chrRecordOf(r->chrProp) : nullptr;
    PropRecord* victim = c ? c->target.get() : nullptr;
    if (!victim || !chrRecordOf(victim)) return;
    // Where the two slides place the player against the victim, turned by the victim's yaw.
    const Vector3 mine = startKey(r->chrProp, ANIM_SLIDE_PLAYER), theirs = startKey(victim, ANIM_SLIDE_ENEMY);
    // The difference of the two start keys is the player's offset from the victim. With a victim
    // yaw of 0, keys of z 0.2 for the player and 0.8 for the victim put the player 0.6 behind the
    // victim's position. The height is left out and stays the victim's.
    const Vector3 off = pvTurnByYaw({mine.x - theirs.x, 0.0f, mine.z - theirs.z}, victim->yaw);
    const f32 point[3] = {victim->position[0] + off.x, victim->position[1], victim->position[2] + off.z};
    playerRequestActionAnimDefault(ANIM_SLIDE_PLAYER, REQ_GRAB, victim->yaw, victim->yaw, point);
    playerSetMovemode(r, PLAYER_MOVE_NORMAL);
    r->flags |= PLAYER_FLAG_SHIELD;
    r->struggleWords[2] = STRUGGLE_LIVES;
    struggleResetRound();
    r->facing = victim->yaw;
    animPlay(victim, ANIM_SLIDE_ENEMY, GRAB_BLEND, 1.0f);
    // The argument is a plain word, so the float -1 is passed by its bits; a normal conversion
    // would change them.
    aiEnterStagger(victim, std::bit_cast<u32>(STAGGER_HELD));
    // The link back to the player; the character's target already points the other way.
    victim->linkedProp = r->chrProp;
    r->flags &= ~FLAGS_GRAB_CLEARS;
}
