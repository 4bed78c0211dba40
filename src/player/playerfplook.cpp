// Two move modes that keep state rather than walk: the first-person look, whose feet stay near
// an anchor while the stick leans the body along the camera's axis, and the power channel,
// which plays the healing and blast animations stage by stage.
#include "player/player.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "fx/psistatus.h"
#include "player/playeranim.h"
#include "player/psitarget.h"
#include "props/prop.h"
#include "world/move.h"

#include <cmath>

namespace {
// Runs the first-person stance and the healing and blast channel for the current player. The
// stance pulls the body towards firstPersonAnchor plus a stick offset, moves it through collision
// and derives the camera's lean from where it ended; losing the floor turns it into a fall that
// playerLand finishes. The channel is a stage machine on moveModeTimer that starts animations and
// goes back to the normal mode when they finish or the primary player's power stops.
constexpr f32 LEAN_REACH = 0.5f;
constexpr i32 ANIM_HEAL_START = 183, ANIM_HEAL_LOOP = 184, ANIM_HEAL_END = 185, ANIM_HEAL_END_FAST = 186;
constexpr i32 ANIM_CROUCH_HEAL_START = 187, ANIM_CROUCH_HEAL_LOOP = 188, ANIM_CROUCH_HEAL_END = 189,
              ANIM_CROUCH_HEAL_END_LONG = 190, ANIM_BLAST = 192;
constexpr u32 MARKER_RELEASE = 0x20, MARKER_COMMIT = 0x800;
constexpr u32 PSI_FLAG_NO_LONG_END = 0x200;
constexpr f32 LONG_HEAL = 0.4f;

f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool finished(PropRecord* body) { return body && body->model && animHasFinished(body->model); }

void startAnim(i32 id) { playerSetAnim(static_cast<u32>(id), 0.25f); }

void backToNormal(PlayerRecord* r) { playerSetMovemode(r, PLAYER_MOVE_NORMAL); }
}  // namespace

void playerMovemodeFirstPerson(const f32*, Vector3* newPos) {
    PlayerRecord* r = currentPlayer;
    playerHandlerRan(PLAYER_HANDLER_FIRST_PERSON);
    CameraRecord* cam = r ? playerGetView(r) : nullptr;
    if (!cam || gameTicks <= 0 || !newPos) return;
    PropRecord* body = r->chrProp;
    ChrRecord* c = body ? chrRecordOf(body) : nullptr;
    const f32 dt = gameTicksF;
    const i32 pad = static_cast<i32>(r->controller);
    const f32 a1 = ctrlAxis(pad, 1), a2 = ctrlAxis(pad, 2);
    const bool airborne = (r->flags & PLAYER_FLAG_FALLING) != 0;

    // The lean along the camera's axis.
    Vector3 o = r->fpAirOffset;
    if (!airborne) {
        const bool pushed = a1 * a1 + a2 * a2 >= 0.01f;
        if (pushed) r->anchorTimer += gameTicks;
        // The axis follows the camera while the stick rests and until anchorTimer has gathered 5
        // ticks of pushing. After that a push keeps its axis, so turning the camera does not swing
        // the body round the anchor.
        if (!pushed || r->anchorTimer < 5) {
            const Vector3 axis = {cam->right.x, 0.0f, cam->right.z};
            const f32 len = pvLength(axis);
            r->fpCameraAxis = len > 1e-6f ? pvScale(axis, 1.0f / len) : Vector3{1.0f, 0.0f, 0.0f};
            cam->lookAxis = r->fpCameraAxis;
        }
        o = pvScale(r->fpCameraAxis, -LEAN_REACH * a1);
    }
    const Vector3 at = body ? Vector3{body->position[0], body->position[1], body->position[2]} : r->pos;
    // A tenth of the gap per tick.
    const f32 k = 1.0f - std::pow(0.9f, dt);
    // The power in k makes the pull independent of how many ticks a call covers: 0.1 for one tick,
    // 1 - 0.81 = 0.19 for two.
    const f32 sx = (r->firstPersonAnchor.x + o.x - at.x) * k, sz = (r->firstPersonAnchor.z + o.z - at.z) * k;

    f32 dy;
    // Falling uses the acceleration and limit of playerMovemodeFall. On the ground, the steady
    // push of 0.18 down per tick lets the mover find the floor; if it finds none, the fall starts
    // below.
    if (airborne) {
        f32 v = c ? c->fallSpeed : 0.0f;
        v -= 0.01f * dt;
        if (v < -0.6f) v = -0.6f;
        if (c) c->fallSpeed = v;
        dy = dt * v;
    } else {
        dy = -0.18f * dt;
    }
    *newPos = {r->pos.x + sx, r->pos.y + dy, r->pos.z + sz};
    MoveContact contact{};
    const i32 slot = c ? c->slot : static_cast<i32>(r->controller);
    // The lean's last steps are tiny: the mover's stuck check (which holds back moves of a few
    // millimetres a tick) would stop the body short of its lean.
    const i32 result =
        floorMoveChrAltCore(slot, &r->pos, newPos, r->headMargin + r->eyeHeight, r->radius, &contact, 1, 0, 0, 2);
    const bool onFloor = (result & MOVE_ON_FLOOR) != 0;

    // Undoes the LEAN_REACH scaling: a full 0.5 against the axis gives a lean of 1. It is measured
    // after the move, so a wall that stops the body also limits the lean.
    const f32 lean = ((newPos->x - r->firstPersonAnchor.x) * r->fpCameraAxis.x +
                      (newPos->z - r->firstPersonAnchor.z) * r->fpCameraAxis.z) * -2.0f;
    cam->leanAmount = clampf(lean, -1.0f, 1.0f);

    if (airborne) {
        if (onFloor) {
            playerLand();
            r->flags &= ~PLAYER_FLAG_FALLING;
        }
    } else if (onFloor) {
        playerEyeBob(r, c, dt);
    } else {
        // The fall starts from rest and keeps the present offset, because the stick does not
        // change the lean in the air.
        r->flags |= PLAYER_FLAG_FALLING;
        r->fpAirOffset = o;
        if (c) c->fallSpeed = 0.0f;
    }
    r->pos = *newPos;
    r->eye = {newPos->x, newPos->y + r->bob + r->eyeHeight, newPos->z};
    playerUpdateCrawl();
}

// Here moveModeTimer is a stage number, not a count of ticks. Stage 6 leads to 7, and 9 leads to
// 10 and 11; nothing in this function sets 5, 6, 8 or 9. The result is 0 only when stage 8 finds
// no healing press this frame.
i32 playerMovemodeChannel() {
    PlayerRecord* r = currentPlayer;
    playerHandlerRan(PLAYER_HANDLER_CHANNEL);
    if (!r) return 1;
    PropRecord* body = r->chrProp;
    const PlayerRecord* primary = playerGetPrimary();
    PropRecord* primaryBody = primary ? primary->chrProp.get() : nullptr;
    const bool cover = (r->flags & PLAYER_FLAG_COVER) != 0;
    const bool crouched = (r->flags & PLAYER_FLAG_CROUCH) != 0;
    switch (r->moveModeTimer) {
    case 5:
        // The charge is looked up on the primary player's body, while the marker that releases it
        // is read from the current player's animation.
        if (fxPsiStatusCharging(fxPsiStatusOfProp(primaryBody)) && body && animMarkerReached(body, MARKER_RELEASE, 1) == 1) {
            fxPsiStatusRelease(fxPsiStatusOfProp(primaryBody));
            playerPostNoise(r, 0.5f);
        }
        if (finished(body)) backToNormal(r);
        return 1;
    case 6:
        startAnim(ANIM_BLAST);
        r->moveModeTimer = 7;
        return 1;
    case 7:
        // The blast holds only while all of these are true; a replaced or finished animation or a
        // lost charge ends it.
        if (!(body && animIsCurrent(body, ANIM_BLAST) && !finished(body) && fxPsiStatusCharging(fxPsiStatusOfProp(primaryBody)))) backToNormal(r);
        return 1;
    case 8: {
        const bool stay = primary && primary->psi.power == PSI_HEALING && psiPressedThisFrame(&primary->psi);
        if (!stay) {
            backToNormal(r);
            return 0;
        }
        return 1;
    }
    case 9:
        if (!cover) startAnim(crouched ? ANIM_CROUCH_HEAL_START : ANIM_HEAL_START);
        r->moveModeTimer = 10;
        // Kept so that stage 10 can tell how much was healed.
        r->channelHealth = body ? body->health : 0.0f;
        if (ChrRecord* c = body ? chrRecordOf(body) : nullptr) c->speedNow = 0.0f;
        return 1;
    case 10: {
        if (!cover && body) {
            const bool startPlays = animIsCurrent(body, ANIM_HEAL_START) || animIsCurrent(body, ANIM_CROUCH_HEAL_START);
            if (startPlays && finished(body)) startAnim(crouched ? ANIM_CROUCH_HEAL_LOOP : ANIM_HEAL_LOOP);
        }
        // Healing stays in use while its button is held: the power reports itself in use only
        // after its start delay, which would otherwise cancel every channel at its start.
        const bool held = primary && primary->psi.power == PSI_HEALING &&
                          static_cast<i32>(gameLevelTicks) - primary->psi.heldClock <= gameTicks;
        if (!playerIsUsingPower(primary, PSI_HEALING, -1) && !held) {
            // Going from 0.5 to 0.95 gains 0.45, which is above LONG_HEAL and selects the long end
            // unless the power's flag forbids it.
            const f32 gained = body ? body->health - r->channelHealth : 0.0f;
            const bool noLong = primary && (primary->psi.flags & PSI_FLAG_NO_LONG_END);
            const bool longEnd = gained > LONG_HEAL && !noLong;
            // The end is chosen by the animation that is playing, not by the crouch flag, which
            // may have changed since stage 9.
            if (body && (animIsCurrent(body, ANIM_CROUCH_HEAL_LOOP) || animIsCurrent(body, ANIM_CROUCH_HEAL_START))) {
                startAnim(longEnd ? ANIM_CROUCH_HEAL_END_LONG : ANIM_CROUCH_HEAL_END);
            } else if (body && animIsCurrent(body, ANIM_HEAL_START)) {
                // If healing stops before the commit marker, the standing start gives way to the
                // stand pose with no end animation. Past the marker the fast end plays, however
                // much was healed.
                if (animMarkerReached(body, MARKER_COMMIT, 1) != 1) {
                    playerSetAnim(r->standAnims[playerIsHurt(r)], 0.25f);
                    backToNormal(r);
                    return 1;
                }
                startAnim(ANIM_HEAL_END_FAST);
            } else {
                startAnim(longEnd ? ANIM_HEAL_END : ANIM_HEAL_END_FAST);
            }
            r->moveModeTimer = 11;
        }
        playerPostNoise(r, 0.5f);
        return 1;
    }
    case 11:
        if (finished(body)) backToNormal(r);
        return 1;
    default: return 1;
    }
}
