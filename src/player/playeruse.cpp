// Use planning: the stand point, facing and animation for a door, a vent, a switch or a
// cupboard, and the walk and requests that carry the plan out for a player. A user without an
// owner player (the AI asking for its own approach) only gets the plan's outputs.
#include "player/playerstation.h"

#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerdispatch.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/lang.h"
#include "hud/hud.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "props/cupboard.h"
#include "props/door.h"
#include "props/prop.h"
#include "props/propuse.h"
#include "props/switch.h"
#include "sound/sound.h"

#include <cmath>

namespace {

// Turns a usable prop into a plan and, for a player, into a walk and an animation. playerPlanUse
// picks the planner by the prop's type; the planner takes the root offset of the animation's first
// frame and turns it by the prop's yaw, so that the body stands where the animation expects it.
// For an owner player the plan is then copied to the record and playerEnterStation starts the
// walk, which ends in one of the two callbacks at the bottom. Plan angles are radians, player
// angles degrees.
constexpr f32 RAD = PLAYER_PI / 180.0f;
constexpr u32 DOOR_PLAYER_ACTION = 0x10000000, DOOR_OPENED_BY_FORCE = 0x10000;
constexpr u32 USE_BUTTON = 2;  // the confirm entry of the control map
constexpr i32 ANIM_OPEN_LEFT = 499, ANIM_OPEN_RIGHT = 500, ANIM_LOCKED_LEFT = 503, ANIM_LOCKED_RIGHT = 504,
              ANIM_CLOSE_NEAR_LEFT = 497, ANIM_CLOSE_NEAR_RIGHT = 498, ANIM_CLOSE_FAR_LEFT = 495,
              ANIM_CLOSE_FAR_RIGHT = 496, ANIM_STUCK_LEFT = 501, ANIM_STUCK_RIGHT = 502, ANIM_PEEK_OPEN_LEFT = 505,
              ANIM_PEEK_OPEN_RIGHT = 509, ANIM_OPEN_VENT = 638, ANIM_CUPBOARD_GET_IN = 523, ANIM_ENEMY_OPEN = 526,
              ANIM_BIG_BUTTON = 514, ANIM_SMALL_BUTTON = 513, ANIM_HANDSCAN = 515, ANIM_CARD = 516,
              ANIM_KEYPAD = 517, ANIM_INTERCOM = 518, ANIM_LEVER_ON = 521, ANIM_LEVER_OFF = 522,
              ANIM_CONSOLE = 989, ANIM_LOW_SWITCH = 419;
constexpr i32 SOUND_VENT_CRAWL = 2769, SOUND_VENT_GET_IN = 2768;
constexpr i32 TEXT_SWITCH_UNREACHABLE = 222, TEXT_SWITCH_STUCK = 575;
constexpr i32 NOTICE_KIND_LEVEL = 2;
constexpr f32 MOVING_DOOR_STEP = 0.84f;
// The largest finite float, passed to playerEnterStation for doors, vents and switches; the
// cupboard passes 0 there.
constexpr f32 NO_ALONG = 3.4028235e38f;

// Switch flags the planner reads. The crank (the lever that follows the hand) rests at phase 0
// (off) and 3 (on); the swinging lever swings by itself.
constexpr u32 SW_BIG = 0x2 | 0x40, SW_SMALL = 0x80, SW_CARD = 0x100, SW_BLOCKABLE = 0x400, SW_KEYPAD = 0x800,
              SW_CRANK = SWITCH_CRANK, SW_SWING_LEVER = SWITCH_LEVER, SW_HANDSCAN = 0x80000 | 0x1000000, SW_CONSOLE = 0x800000, SW_NO_ANIM = 0x2000000;
constexpr u32 SW_KIND_INTERCOM = 4;

PlayerRecord* ownerOf(const PropRecord* chr) { return chr ? chr->ownerPlayer.get() : nullptr; }

// The result lies above -pi and up to pi inclusive, so -pi itself comes back as pi.
f32 wrapPi(f32 a) {
    while (a > PLAYER_PI) a -= 2.0f * PLAYER_PI;
    while (a <= -PLAYER_PI) a += 2.0f * PLAYER_PI;
    return a;
}

// A model-space vector turned by a yaw in radians (the objects' convention).
void turn(f32 x, f32 z, f32 yaw, f32* ox, f32* oz) {
    // At a yaw of 90 degrees the model's +z (0, 1) becomes world +x (1, 0).
    const f32 c = std::cos(yaw), s = std::sin(yaw);
    *ox = x * c + z * s;
    *oz = -x * s + z * c;
}

// The frame-0 root key of an animation at the character's scale; zero when it is not loaded.
Vector3 rootAtStart(const PropRecord* chr, i32 anim) {
    f32 out[3] = {0.0f, 0.0f, 0.0f};
    const AnimData* d = anim >= 0 ? animGetData(anim) : nullptr;
    if (d) animRootAt(d, 0.0f, chr ? animGetScale(chr) : 1.0f, out);
    return {out[0], out[1], out[2]};
}

// Point i of an object's first model part, null when it has none.
const f32* modelPoint(const PropRecord* prop, i32 i) {
    // Each link from prop to point may be missing, and a point index past the part's count gives
    // null as well.
    const ModelInstance* in = prop->model.get();
    const ModelHeader* h = in ? in->model.get() : nullptr;
    const ModelPart* p0 = h && h->partCount > 0 ? obPart(h, 0) : nullptr;
    return p0 && p0->points && p0->pointCount > i ? p0->points.get()[i].pos : nullptr;
}

// The leaf of a hinged door in model space: from its hinge (the model's first point) to its far
// edge (the second), or along x without them.
Vector3 doorLeaf(const PropRecord* door) {
    const f32* a = modelPoint(door, 0);
    const f32* b = modelPoint(door, 1);
    return a && b ? Vector3{b[0] - a[0], b[1] - a[1], b[2] - a[2]} : Vector3{1.0f, 0.0f, 0.0f};
}

// A cupboard's use point (its model's third point), zero without one.
Vector3 cupboardUsePoint(const PropRecord* cupboard) {
    // With the zero fallback the stand point is measured from the cupboard's origin.
    const f32* a = modelPoint(cupboard, 2);
    return a ? Vector3{a[0], a[1], a[2]} : Vector3{0.0f, 0.0f, 0.0f};
}

// Tells on which hand the leaf lies. It takes a point 0.75 along the leaf and one dir away, and
// compares the bearing from there to the door's origin with the facing. Facing +z with dir (0,
// -1), a leaf along +x gives a bearing of -37 degrees and a difference of +37, so right; a leaf
// along -x gives -37, so left.
bool leftHand(const PropRecord* door, f32 ux, f32 uz, f32 dirX, f32 dirZ, f32 facing) {
    const f32 qx = door->position[0] + 0.75f * ux + dirX, qz = door->position[2] + 0.75f * uz + dirZ;
    const f32 diff = wrapPi(facing - std::atan2(door->position[0] - qx, door->position[2] - qz));
    return diff <= 0.0f;
}

// A door held open a crack by a peeking player.
bool heldForPeek(DoorRecord* d) {
    // A local copy, so whatever propResolveHandle writes through the pointer stays out of the door
    // record.
    u32 h = d->holder;
    PropRecord* holder = h ? propResolveHandle(&h) : nullptr;
    const PlayerRecord* owner = ownerOf(holder);
    return owner && owner->peekState == 2;
}

}  // namespace

// Plans by the door's state: a moving door only yields a place to wait, a closed one is opened or
// found locked, and an open one is closed in a way that depends on where the user stands. An
// owner's record is changed here too, before playerPlanUse copies the rest.
void playerPlanDoorUse(PlayerUsePlan* plan, PropRecord* chr, PropRecord* door) {
    DoorRecord* d = doorOf(door);
    if (!plan || !chr || !d) return;
    PlayerRecord* owner = ownerOf(chr);
    const f32 yaw = (door->yaw + d->slideAngle) * RAD;
    f32 nx = std::sin(yaw), nz = std::cos(yaw);
    const f32 cx = chr->position[0] - door->position[0], cz = chr->position[2] - door->position[2];
    // Makes n point from the user through the door. For a door at yaw 0 and a user at z +2 the
    // product is 2, so n turns to (0, -1).
    if (cx * nx + cz * nz >= 0.0f) nx = -nx, nz = -nz;
    if (d->state == DOOR_OPENING || d->state == DOOR_CLOSING) {
        // A moving door gets no use, just a spot 0.84 in front of it on the user's side. The
        // fields anim and side keep what the caller put there, so the plan must come in
        // initialised. Returning here also leaves the button press and the door flag alone.
        plan->door = nullptr;
        plan->doorAnim = -1;
        plan->point[0] = door->position[0] - MOVING_DOOR_STEP * nx;
        plan->point[1] = chr->position[1];
        plan->point[2] = door->position[2] - MOVING_DOOR_STEP * nz;
        plan->facing = std::atan2(nx, nz);
        plan->hasPoint = true;
        return;
    }
    if (owner) {
        // Eats the press, so that it is not read a second time as another action.
        ctrlConsumeButtons(static_cast<i32>(owner->controller), owner->controlMap.action[USE_BUTTON]);
        owner->flags |= PLAYER_FLAG_DOOR;
        owner->peekState = 0;
        owner->peekSide = 0;
        owner->peekDoor = door;
        owner->peekDoorHandle = door->handle;
    }
    const Vector3 leaf = doorLeaf(door);
    f32 hx, hz;
    turn(leaf.x, leaf.z, yaw, &hx, &hz);
    f32 hl = std::sqrt(hx * hx + hz * hz);
    // Keeps the division below valid for a leaf without length; the sideways offset then falls to
    // about 0.
    if (hl < 1e-6f) hl = 1.0f;
    f32 ux = hx / hl, uz = hz / hl;
    f32 dirX = nx, dirZ = nz;
    f32 facing = std::atan2(nx, nz);
    // To a user without an owner player, a door that a player holds for a peek counts as closed,
    // so the plan is to open it.
    const bool closed = d->state == DOOR_CLOSED || (!owner && heldForPeek(d));
    i32 anim, doorAnim = -1, side;
    if (closed) {
        const bool left = leftHand(door, ux, uz, -nx, -nz, facing);
        if (doorIsLockedFor(door, chr)) {
            anim = left ? ANIM_LOCKED_LEFT : ANIM_LOCKED_RIGHT;
            // The owner's peekSide was zeroed above, so a locked door has no side.
            side = owner ? owner->peekSide : 0;
            // Takes back the door flag set above. With doorAnim left at -1, playerPlanUse requests
            // the locked animation as a single action.
            if (owner) owner->flags &= ~PLAYER_FLAG_DOOR;
        } else {
            anim = left ? ANIM_OPEN_LEFT : ANIM_OPEN_RIGHT;
            // A valid doorAnim ends up in peekReachAnim, and that keeps playerPlanUse from
            // requesting the opening animation itself.
            doorAnim = left ? ANIM_PEEK_OPEN_LEFT : ANIM_PEEK_OPEN_RIGHT;
            side = left ? 1 : -1;
        }
    } else {
        // The leaf at its closed yaw (k1) and at the open one (k2).
        const f32 open = d->fraction;
        f32 k2x, k2z;
        turn(leaf.x, leaf.z, yaw + open, &k2x, &k2z);
        f32 npx = std::sin(yaw), npz = std::cos(yaw);
        // Turns np to the side the leaf swings to. With yaw 0, a leaf along +x and an opening of
        // 90 degrees, the leaf ends along -z, so np becomes (0, -1).
        if (npx * (k2x - hx) + npz * (k2z - hz) < 0.0f) npx = -npx, npz = -npz;
        f32 fx, fz;  // -n turned by the open angle
        turn(-nx, -nz, open, &fx, &fz);
        // Three places to stand, in that same example: at z +1 the user is on the side away from
        // the swing; at x +1, z -1 on the swing side, in front of the open leaf; at x -0.5, z -1
        // behind the open leaf. The tests must run in this order, as the second looks only at the
        // leaf's plane.
        if (cx * npx + cz * npz <= 0.0f) {
            const bool left = leftHand(door, ux, uz, -nx, -nz, facing);
            anim = left ? ANIM_CLOSE_NEAR_LEFT : ANIM_CLOSE_NEAR_RIGHT;
            side = left ? 1 : -1;
        } else if (cx * fx + cz * fz <= 0.0f) {
            const bool left = leftHand(door, ux, uz, -nx, -nz, facing);
            anim = left ? ANIM_CLOSE_FAR_LEFT : ANIM_CLOSE_FAR_RIGHT;
            side = left ? 1 : -1;
        } else {
            const f32 kl = std::sqrt(k2x * k2x + k2z * k2z);
            // The user behind the leaf works on it where it now stands, so the offset along the
            // leaf must use its open direction.
            ux = kl > 1e-6f ? k2x / kl : ux;
            uz = kl > 1e-6f ? k2z / kl : uz;
            // Points from the user to the open leaf: f of (-1, 0) gives a dir of (0.84, 0). The
            // length matters to leftHand only and is divided out before dir is stored.
            dirX = -MOVING_DOOR_STEP * fx;
            dirZ = -MOVING_DOOR_STEP * fz;
            facing = std::atan2(dirX, dirZ);
            const bool left = !leftHand(door, ux, uz, dirX, dirZ, facing);  // diff > 0 plays 501
            anim = left ? ANIM_STUCK_LEFT : ANIM_STUCK_RIGHT;
            side = left ? 1 : -1;
        }
    }
    if (owner) {
        owner->peekSide = side;
        d->flags |= DOOR_PLAYER_ACTION;
    }
    plan->door = door;
    plan->side = side;
    plan->anim = anim;
    plan->doorAnim = doorAnim;
    plan->facing = facing;
    const f32 dl = std::sqrt(dirX * dirX + dirZ * dirZ);
    plan->dir[0] = dl > 0.0f ? dirX / dl : 0.0f;
    plan->dir[2] = dl > 0.0f ? dirZ / dl : 0.0f;
    const Vector3 off = rootAtStart(chr, anim);
    // Right-hand animations keep the root's x and left-hand ones negate it. The leaf direction
    // flips with the hand, so the body stays on the same side: facing +z with x 0.5, a leaf along
    // +x gives 0.5 * 1 and one along -x gives -0.5 * -1.
    const bool keepX = anim == ANIM_OPEN_RIGHT || anim == ANIM_LOCKED_RIGHT || anim == ANIM_STUCK_RIGHT ||
                       anim == ANIM_CLOSE_FAR_RIGHT || anim == ANIM_CLOSE_NEAR_RIGHT;
    const f32 ox = keepX ? off.x : -off.x;
    plan->point[0] = door->position[0] + ox * ux + off.z * plan->dir[0];
    // The user's own height, not the prop's; the walk finds the floor by itself.
    plan->point[1] = chr->position[1];
    plan->point[2] = door->position[2] + ox * uz + off.z * plan->dir[2];
    plan->hasPoint = true;
}

// Has three outcomes. A locked vent without its key fills in nothing, a crawling player opens the
// vent at once without a walk, and anyone else gets a stand point, provided the vent is closed.
void playerPlanVentUse(PlayerUsePlan* plan, PropRecord* chr, PropRecord* vent) {
    DoorRecord* d = doorOf(vent);
    if (!plan || !chr || !d) return;
    PlayerRecord* owner = ownerOf(chr);
    auto useIt = [&](PropRecord* by) {
        if (PropCallbackFn fn = propGetCallback(vent, PROP_CALLBACK_USE)) fn(vent, by ? static_cast<i32>(by->handle) : 0);
    };
    if (doorIsLockedFor(vent, chr) && !doorHasKey(vent, chr)) {
        // For a player the use callback still runs on a locked vent, so the vent can respond;
        // other users get no call.
        if (owner) useIt(chr);
        return;
    }
    if (owner && (owner->flags & PLAYER_FLAG_CRAWL)) {
        soundPlayAt(SOUND_VENT_CRAWL, reinterpret_cast<const Vector3*>(vent->position));
        useIt(chr);
        d->flags |= DOOR_OPENED_BY_FORCE;
        // Zero means no animation: playerPlanUse starts the vent walk only for an anim above 0,
        // and otherwise clears both reach animations.
        plan->anim = plan->doorAnim = 0;
        return;
    }
    if (d->state != DOOR_CLOSED) return;
    plan->door = vent;
    plan->anim = plan->doorAnim = ANIM_OPEN_VENT;
    const f32 yaw = vent->yaw * RAD;
    plan->facing = yaw;
    const Vector3 off = rootAtStart(chr, ANIM_OPEN_VENT);
    const f32 s = std::sin(yaw), c = std::cos(yaw);
    // The same turn as turn() makes: at a vent yaw of 90 degrees the offset (x, z) becomes (z,
    // -x).
    plan->point[0] = vent->position[0] + off.z * s + off.x * c;
    plan->point[1] = chr->position[1];
    plan->point[2] = vent->position[2] + off.z * c - off.x * s;
    plan->hasPoint = true;
}

void playerPlanCupboardUse(PlayerUsePlan* plan, PropRecord* chr, PropRecord* cupboard) {
    const CupboardRecord* cr = cupboardOf(cupboard);
    if (!plan || !chr || !cr) return;
    PlayerRecord* owner = ownerOf(chr);
    if (owner) owner->cupboardProp = cupboard;
    const i32 kind = cr->kind;
    // For other kinds anim stays as the caller set it, and that value is what rootAtStart looks up
    // below; a negative one gives a zero offset.
    if (kind == 1) plan->anim = owner ? ANIM_CUPBOARD_GET_IN : ANIM_ENEMY_OPEN;
    // The user faces against the cupboard's yaw: 270 becomes 450 and wraps to 90.
    f32 deg = cupboard->yaw + 180.0f;
    while (deg >= 360.0f) deg -= 360.0f;
    while (deg < 0.0f) deg += 360.0f;
    plan->facing = !owner && kind != 1 ? 0.0f : deg * RAD;
    const Vector3 off = rootAtStart(chr, plan->anim);
    f32 w = 0.0f, h = 0.0f;
    // w runs along the cupboard's side and h along its front. Kind 2 swaps and negates the root's
    // axes for a player, and without an owner kind 1 negates both. In the remaining cases both
    // stay 0 and the user stands right on the use point.
    if (owner && kind == 1) w = off.x, h = off.z;
    else if (owner && kind == 2) w = -off.z, h = -off.x;
    else if (!owner && kind == 1) w = -off.x, h = -off.z;
    const f32 yaw = cupboard->yaw * RAD, s = std::sin(yaw), c = std::cos(yaw);
    const Vector3 use = cupboardUsePoint(cupboard);
    f32 ux, uz;
    turn(use.x, use.z, yaw, &ux, &uz);
    plan->door = cupboard;
    plan->point[0] = cupboard->position[0] + ux + h * s + w * c;
    plan->point[1] = chr->position[1];
    plan->point[2] = cupboard->position[2] + uz + h * c - w * s;
    plan->hasPoint = true;
}

// Chooses the animation from the switch's flags and stands the user in front of it, facing against
// the switch's yaw.
void playerPlanSwitchUse(PlayerUsePlan* plan, PropRecord* chr, PropRecord* target) {
    SwitchRecord* sw = switchOf(target);
    if (!plan || !chr || !sw) return;
    PlayerRecord* owner = ownerOf(chr);
    if (owner) ctrlConsumeButtons(static_cast<i32>(owner->controller), owner->controlMap.action[USE_BUTTON]);
    f32 deg = target->yaw + 180.0f;
    while (deg >= 360.0f) deg -= 360.0f;
    plan->facing = deg * RAD;
    // The stand animation doubles as the mark for "nothing to play"; playerPlanUse must work out
    // the same value to recognise it.
    const i32 stand = owner ? static_cast<i32>(owner->standAnims[playerIsHurt(owner) ? 1 : 0]) : PLAYER_ANIM_STAND;
    const u32 f = sw->flags;
    i32 anim = -1;
    // The first matching flag wins, so the order is part of the rule: a switch the user may not
    // use ends in the stand animation whatever its other flags say.
    if ((f & SW_BLOCKABLE) && !switchCanUse(sw, chr)) anim = stand;
    else if (f & SW_NO_ANIM) anim = stand;
    else if (f & SW_BIG) anim = ANIM_BIG_BUTTON;
    else if (f & SW_SMALL) anim = !owner && static_cast<u32>(sw->linkKind) == SW_KIND_INTERCOM ? ANIM_INTERCOM : ANIM_SMALL_BUTTON;
    else if (f & SW_KEYPAD) anim = ANIM_KEYPAD;
    else if (f & SW_CARD) anim = ANIM_CARD;
    else if (f & SW_CRANK) anim = sw->phase == 0 ? ANIM_LEVER_ON : (sw->phase == 3 ? ANIM_LEVER_OFF : stand);
    // A swinging lever is pulled by hand too: the fallback below is a climb, whose travel would
    // carry the body into the wall the lever hangs on.
    else if (f & SW_SWING_LEVER) anim = sw->on ? ANIM_LEVER_OFF : ANIM_LEVER_ON;
    else if (f & SW_HANDSCAN) anim = ANIM_HANDSCAN;
    else anim = (f & SW_CONSOLE) ? ANIM_CONSOLE : ANIM_LOW_SWITCH;
    // With the stand animation the user simply stops half a unit in front of the switch.
    f32 fwd = 0.5f, side = 0.0f;
    if (anim != stand) {
        const AnimData* d = animGetData(anim);
        f32 key[3] = {0.0f, 0.0f, 0.0f};
        if (d) animRootAt(d, 0.0f, animGetScale(chr), key);
        // The body faces the switch, turned half round from its axes, so both offsets change sign.
        // At yaw 0 a root of x 0.1, z -0.6 puts the body at x -0.1, z +0.6 from the switch. An
        // animation that is not loaded gives the switch's own position.
        fwd = -key[2];
        side = -key[0];
    }
    plan->anim = anim;
    plan->door = target;
    const f32 y = target->yaw * RAD, s = std::sin(y), c = std::cos(y);
    plan->point[0] = target->position[0] + s * fwd + c * side;
    plan->point[1] = chr->position[1];
    plan->point[2] = target->position[2] + c * fwd - s * side;
    plan->hasPoint = true;
}

// Returns 1 when the target is of a kind that can be planned, even if its planner filled in
// nothing, so callers must look at hasPoint and anim. A target found here is handed back through
// the pointer.
u32 playerPlanUse(PropRecord* user, PropRecord** target, PlayerUsePlan* plan) {
    if (!user || !target || !plan) return 0;
    if (!*target) *target = propFindUsable(user);
    PropRecord* t = *target;
    if (!t) return 0;
    PlayerRecord* owner = ownerOf(user);
    PlayerRecord* saved = currentPlayer;
    // The request and station calls below take no player and work on currentPlayer. From here on
    // each way out must restore the saved one.
    if (owner) currentPlayer = owner;
    const DoorRecord* d = t->type == PROP_TYPE_DOOR_OBJECT ? doorOf(t) : nullptr;
    const bool door = d && d->kind == DOOR_KIND_HELD, vent = d && d->kind == DOOR_KIND_VENT;
    const bool sw = t->type == PROP_TYPE_SWITCH, cupboard = t->type == PROP_TYPE_CUPBOARD;
    if (door) playerPlanDoorUse(plan, user, t);
    else if (vent) playerPlanVentUse(plan, user, t);
    else if (sw) playerPlanSwitchUse(plan, user, t);
    else if (cupboard) playerPlanCupboardUse(plan, user, t);
    // Users without an owner player stop here with the plan alone; nothing is requested and no
    // walk begins.
    if (!owner || !(door || vent || sw || cupboard)) {
        currentPlayer = saved;
        return door || vent || sw || cupboard ? 1u : 0u;
    }
    const f32 deg = plan->facing / RAD;
    if (door) {
        owner->peekDir = deg;
        // The record uses 0 for no animation where the plan uses -1.
        owner->reachAnim = plan->anim >= 0 ? static_cast<u32>(plan->anim) : 0u;
        owner->peekReachAnim = plan->doorAnim >= 0 ? static_cast<u32>(plan->doorAnim) : 0u;
        if (!owner->peekReachAnim && plan->anim > 0)
            playerRequestActionAnimDefault(static_cast<u32>(plan->anim), 0x300, PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
    } else if (vent) {
        if (plan->anim > 0 && plan->hasPoint) {
            // Stored before the walk starts, because playerVentGetIn plays it on arrival.
            owner->reachAnim = static_cast<u32>(plan->anim);
            owner->peekReachAnim = 0;
            playerEnterStation(PLAYER_MOVE_NORMAL, 0, plan->point, deg, nullptr, 0.0f, NO_ALONG, playerVentGetIn);
        } else {
            owner->reachAnim = owner->peekReachAnim = 0;
        }
    } else if (sw) {
        owner->reachAnim = plan->anim >= 0 ? static_cast<u32>(plan->anim) : 0u;
        const u32 stand = owner->standAnims[playerIsHurt(owner) ? 1 : 0];
        // When the plan is the stand animation, the player walks up to the switch but no action is
        // requested.
        if (plan->anim > 0 && static_cast<u32>(plan->anim) != stand)
            playerRequestActionAnimDefault(static_cast<u32>(plan->anim), 0x300, PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
    } else if (cupboard) {
        owner->reachAnim = plan->anim >= 0 ? static_cast<u32>(plan->anim) : 0u;
        if (plan->hasPoint)
            playerEnterStation(PLAYER_MOVE_CUPBOARD, 0, plan->point, deg, nullptr, 0.0f, 0.0f, playerCupboardGetIn);
    }
    if (!cupboard && !vent && plan->hasPoint) {
        playerEnterStation(PLAYER_MOVE_NORMAL, 1, plan->point, deg, nullptr, 0.0f, NO_ALONG, playerSwitchApproachFailed);
        // The text the walk-to mode shows if the walk gets stuck; a door walk is given no text
        // here.
        if (sw) owner->stationMessage = TEXT_SWITCH_STUCK;
    }
    currentPlayer = saved;
    return 1;
}

// An arrived value of 0 means the walk got stuck but went on to the arrival mode. The callback
// serves doors too, hence the type test that keeps it silent for them.
void playerSwitchApproachFailed(u32 arrived) {
    const PlayerRecord* r = currentPlayer;
    const PropRecord* t = r ? r->interactProp.get() : nullptr;
    if (arrived == 0 && t && t->type == PROP_TYPE_SWITCH)
        hudAddNotice(r->playerNum, NOTICE_KIND_LEVEL, textGet(TEXT_SWITCH_UNREACHABLE), 0.0f);
}

// Ignores whether the walk really arrived. It works on interactProp and reachAnim, not on the
// plan, so both must still be set when the walk ends.
void playerVentGetIn(u32) {
    PlayerRecord* r = currentPlayer;
    PropRecord* t = r ? r->interactProp.get() : nullptr;
    if (!r || !t) return;
    soundPlayAt(SOUND_VENT_GET_IN, reinterpret_cast<const Vector3*>(t->position));
    if (r->reachAnim) playerRequestActionAnimDefault(r->reachAnim, 0x300, r->facing, r->facing, nullptr);
    if (PropCallbackFn fn = propGetCallback(t, PROP_CALLBACK_USE)) fn(t, r->chrProp ? static_cast<i32>(r->chrProp->handle) : 0);
    r->flags |= PLAYER_FLAG_CROUCH;
    // Comes last, once the animation and the use callback have run for this target.
    playerClearInteractionTarget();
}
