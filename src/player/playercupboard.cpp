// Hiding in cupboards: getting in once the player stands at the cupboard, standing inside and
// leaning out to peek, being pulled out, and getting out again (move mode 0x20000).
#include "player/playerstation.h"

#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerdispatch.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "core/time.h"
#include "props/cupboard.h"
#include "props/prop.h"
#include "world/move.h"

#include <cmath>

namespace {

// Runs the player through a cupboard as a small state machine kept in cupboardState: 1 plays the
// reach, 2 stands inside and peeks, 3 plays the way out, and 0 hands back to normal movement.
// playerCupboardGetIn sets state 1, and the move handler, called repeatedly, makes the later
// changes. The heading and point saved at the end of the reach are what both ways out restore.
// Body, prop and eye are moved together while inside, so a change to one position has to reach the
// others.
constexpr i32 ANIM_INSIDE = 524, ANIM_GET_OUT = 525;
constexpr u32 REQ_REACH = 768;
constexpr u32 FLAG2_LEAVE_REQUEST = 0x4;
constexpr f32 INSIDE_BACK = 0.2f, INSIDE_SIDE = 0.155f, INSIDE_RADIUS = 0.2f;
constexpr f32 PEEK_RATE = 0.05f, LEAN_REACH = 1.3f, LEAN_SHARE = 0.15f;
constexpr f32 LEAN_NONE = 0.05f, LEAN_START = 0.5f, LEAN_SCALE = 2.5000002f, LEAN_TURN = 70.0f;
constexpr f32 DEG = 180.0f / PLAYER_PI;

// Result lies in 0 up to but not including 360: -60 gives 300 and 360 gives 0.
f32 wrap360(f32 a) {
    while (a >= 360.0f) a -= 360.0f;
    while (a < 0.0f) a += 360.0f;
    return a;
}

// Result lies above -180 and up to 180: 200 gives -160, while -180 itself becomes 180.
f32 wrap180(f32 a) {
    while (a > 180.0f) a -= 360.0f;
    while (a <= -180.0f) a += 360.0f;
    return a;
}

// The record and the prop each hold two angles; all four are set to the same value so that body
// and view agree. Without a prop only the record turns.
void putYaw(PlayerRecord* r, PropRecord* p, f32 yaw) {
    r->turnAngle = r->facing = yaw;
    if (p) p->yaw = p->yaw2 = yaw;
}

void setProp(PropRecord* p, const Vector3& at) {
    if (!p) return;
    p->position[0] = at.x;
    p->position[1] = at.y;
    p->position[2] = at.z;
}

// The body moved from the prop's position towards a point inside the cupboard.
Vector3 moveInside(PlayerRecord* r, PropRecord* p, Vector3 to) {
    // With no prop there is no start point for the collision move, so the requested point is taken
    // as it is.
    if (p) {
        const Vector3 from = {p->position[0], p->position[1], p->position[2]};
        MoveContact contact{};
        floorMoveChrAlt(playerChrSlot(r), &from, &to, r->headMargin + r->eyeHeight, INSIDE_RADIUS, &contact, 1, 0);
    }
    r->pos = to;
    setProp(p, to);
    r->eye = {to.x, to.y + r->bob + r->eyeHeight, to.z};
    return to;
}

// Clearing the target matters as well as the state: playerCompleteInteraction does nothing without
// one, so the failed approach is not completed again.
void failGetIn(PlayerRecord* r) {
    r->cupboardState = 0;
    playerSetMovemode(r, PLAYER_MOVE_NORMAL);
    cupboardForceOpen(r->cupboardProp);
    playerClearActionRequest(r);
    playerClearInteractionTarget();
}

}  // namespace

void playerCupboardGetIn(u32) {
    PlayerRecord* r = currentPlayer;
    PropRecord* cb = r ? r->cupboardProp.get() : nullptr;
    const CupboardRecord* rec = cupboardOf(cb);
    if (!r || !rec) return;
    const f32 heading = r->facing;
    // Kind 2 is approached side-on, any other kind with the body turned about. For a heading of 30
    // the angle is 300 for kind 2 and 210 otherwise.
    const f32 facing = rec->kind == 2 ? wrap360(heading - 90.0f) : wrap360(heading + 180.0f);
    if (r->reachAnim) playerRequestActionAnimDefault(r->reachAnim, REQ_REACH, facing, heading, nullptr);
    r->cupboardKind = rec->kind;
    r->cupboardState = 1;
    playerRaiseActionRequest(r, nullptr);  // cupboards carry no hiding-spot row of the AI
}

void playerEnterCupboard() {
    PlayerRecord* r = currentPlayer;
    if (r) cupboardSetOccupant(r->cupboardProp, r->chrProp);
}

// Leaves cupboardState, the move mode and the body's position alone; the caller sets those. The
// handler passes 0 when the player is pulled out, which keeps the action request, and 1 when the
// player gets out by choice.
void playerLeaveCupboard(PlayerRecord* player, u32 clearRequest) {
    if (!player) return;
    cupboardRelease(player->cupboardProp);
    playerLeaveFirstPerson();
    if (clearRequest) playerClearActionRequest(player);
}

void playerLeaveCupboardCurrent(u32 clearRequest) { playerLeaveCupboard(currentPlayer, clearRequest); }

void playerMovemodeCupboard(const f32*, const f32*, Vector3* newPos) {
    playerHandlerRan(PLAYER_HANDLER_CUPBOARD);
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    PropRecord* p = r->chrProp;
    PropRecord* cb = r->cupboardProp;
    CupboardRecord* rec = cupboardOf(cb);
    // Only side-hinged cupboards can be stood in; any other ends as a failed get-in, and a
    // cupboard left behind (pulled out) hands the player back to normal movement.
    if (r->cupboardKind != 1 || !rec) {
        if (r->cupboardState != 0 || !rec) failGetIn(r);
        else playerSetMovemode(r, PLAYER_MOVE_NORMAL);
        return;
    }
    const f32 dt = static_cast<f32>(gameTicks);
    switch (r->cupboardState) {
    case 0: playerSetMovemode(r, PLAYER_MOVE_NORMAL); return;
    case 1: {
        const i32 reach = static_cast<i32>(r->reachAnim);
        // The reach may be requested but not yet on either animation track. Counting that as
        // pending keeps the get-in from failing in the gap before it starts.
        const bool pending = r->actionAnim == r->reachAnim && r->reachAnim != 0;
        if (!p || (!animTrackAIs(p, reach) && !animTrackBIs(p, reach) && !pending)) {
            failGetIn(r);
            return;
        }
        if (animIsCurrent(p, reach) && p->model && animHasFinished(p->model)) {
            r->cupboardState = 2;
            r->cupboardPeek[0] = r->cupboardPeek[1] = 0.0f;
            playerEnterCupboard();
            // Must be saved before moveInside, which overwrites the prop's position; both exits
            // put the player back here.
            r->cupboardSavedHeading = p->yaw;
            r->cupboardSavedPoint = {p->position[0], p->position[1], p->position[2]};
            const Vector3 in = {r->pos.x - INSIDE_BACK * r->lookDir.x - INSIDE_SIDE * r->aimRight.x, r->pos.y,
                                r->pos.z - INSIDE_BACK * r->lookDir.z - INSIDE_SIDE * r->aimRight.z};
            // Stores the point moveInside returns, not the one asked for, so the lean is measured
            // from where the body was put.
            r->cupboardInsidePoint = *newPos = moveInside(r, p, in);
            r->cupboardInsideHeading = p->yaw;
            r->peekDir = r->cupboardInsideHeading;
        }
        return;
    }
    case 2: {
        // Occupancy 2 ends the hiding at once, with no get-out animation. The move mode is not
        // changed here; the next call finds state 0 and does that.
        if (rec->occupancy == 2) {
            r->cupboardState = 0;
            playerLeaveCupboardCurrent(0);
            putYaw(r, p, r->cupboardSavedHeading);
            playerSetPosition(r, &r->cupboardSavedPoint, 1);
            r->flags &= ~PLAYER_FLAG_PEEK_VIEW;
            return;
        }
        // The handle is renewed when it is zero or no longer resolves to a prop.
        if (!rec->user || !propResolveHandle(&rec->user)) rec->user = p ? p->handle : 0;
        // Started only when not already playing, otherwise each call would begin it again.
        if (p && !animIsPlaying(p, ANIM_INSIDE)) playerSetAnim(ANIM_INSIDE, 0.25f);
        f32& peek = r->cupboardPeek[0];
        // Peek climbs or falls by 0.05 per game tick and is clamped to 0 to 1, so a full lean
        // takes 20 ticks. At 0.9 with 4 ticks passed, 1.1 is cut to 1.
        if (r->flags & PLAYER_FLAG_PEEK_VIEW) peek = peek + PEEK_RATE * dt > 1.0f ? 1.0f : peek + PEEK_RATE * dt;
        else peek = peek - PEEK_RATE * dt < 0.0f ? 0.0f : peek - PEEK_RATE * dt;
        if (r->flags2 & FLAG2_LEAVE_REQUEST) {
            // The request is consumed here so that it cannot trigger a second exit on the next
            // visit.
            r->flags2 &= ~FLAG2_LEAVE_REQUEST;
            r->cupboardState = 3;
            playerLeaveCupboardCurrent(1);
            rec->occupant = nullptr;
            rec->occupancy = 0;
            putYaw(r, p, r->cupboardSavedHeading);
            setProp(p, r->cupboardSavedPoint);
            r->flags &= ~PLAYER_FLAG_PEEK_VIEW;
            playerSetAnim(ANIM_GET_OUT, 0.25f);
            return;
        }
        // DEG is degrees per radian, hence the division. Heading 0 leans along +z and heading 90
        // along +x.
        const f32 h = r->cupboardInsideHeading / DEG;
        const Vector3& in = r->cupboardInsidePoint;
        const Vector3 target = {in.x + LEAN_REACH * peek * std::sin(h), in.y, in.z + LEAN_REACH * peek * std::cos(h)};
        const Vector3 from = p ? Vector3{p->position[0], p->position[1], p->position[2]} : r->pos;
        // Each call covers 15 percent of the distance left, so the body eases towards the target.
        // At full peek from rest an unhindered first step is 0.195 of the 1.3, the next about
        // 0.166. The share is per call and not scaled by dt.
        const Vector3 to = {from.x + (target.x - from.x) * LEAN_SHARE, from.y, from.z + (target.z - from.z) * LEAN_SHARE};
        *newPos = moveInside(r, p, to);
        const f32 dx = newPos->x - in.x, dz = newPos->z - in.z;
        f32 d = std::sqrt(dx * dx + dz * dz);
        if (d < LEAN_NONE) d = 0.0f;
        // The view turns only after the body is more than 0.5 out, and reaches the full 70 degrees
        // at 0.9. At 0.7 the factor is 0.5, a turn of 35. Once peek is back at 0 the view returns
        // to the inside heading, even if the body is still easing in.
        if (peek > 0.0f && d > LEAN_START) {
            const f32 t = (d - LEAN_START) * LEAN_SCALE > 1.0f ? 1.0f : (d - LEAN_START) * LEAN_SCALE;
            r->peekDir = wrap180(r->cupboardInsideHeading + LEAN_TURN * t);
        } else {
            r->peekDir = r->cupboardInsideHeading;
        }
        return;
    }
    case 3:
        // If another animation has replaced the get-out, the exit ends early and the cupboard is
        // forced open. A get-out that finishes normally skips that, and one still playing changes
        // nothing.
        if (!p || !animIsCurrent(p, ANIM_GET_OUT)) {
            r->cupboardState = 0;
            playerSetMovemode(r, PLAYER_MOVE_NORMAL);
            cupboardForceOpen(cb);
        } else if (p->model && animHasFinished(p->model)) {
            r->cupboardState = 0;
            playerSetMovemode(r, PLAYER_MOVE_NORMAL);
        }
        return;
    default: return;
    }
}
