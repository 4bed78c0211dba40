// The handlers of the player's own context actions: taking and leaving ladders, hanging,
// climbing and vaulting, the stances, letting go, and the small toggles of peeking and
// leaning. Each sets the record's state and files the set piece's animation request.
#include "player/playercontext.h"
#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerint.h"
#include "player/playerreact.h"

#include "anim/anim.h"
#include "model/obinstance.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "hud/hudinventory.h"
#include "player/psi.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"
#include "weapon/gunplayer.h"
#include "world/edges.h"
#include "world/floor.h"

#include <cmath>
#include <cstring>

namespace {

// The handlers work on single bits of the record's flags. The two ladder end bits are dropped on
// taking hold of any edge and again on leaving a ladder, so neither outlives the hold it belonged
// to.
constexpr u32 FLAG_LADDER_TOP = 0x2000, FLAG_LADDER_BOTTOM = 0x4000, FLAG_LEAN_OUT = 0x4000000;
constexpr u32 FLAG2_LEAVE_CUPBOARD = 0x4, FLAG2_CORNER_STOP = 0x8, FLAG2_GET_UP = 0x400;
constexpr i32 TIMER_LADDER = 0;
// Both distances are measured out from the face along its normal; the ladder one serves getting on
// as well as catching a ladder in a fall.
constexpr f32 LADDER_DISTANCE = 0.575f, HANG_DISTANCE = 0.05f;
// The six climb animations must keep consecutive ids from 411 to 416, because the climb handler
// adds a height index to the first one.
constexpr i32 ANIM_GRND_HNG = 294, ANIM_STD_HNG_BAR = 295, ANIM_STD_HNG_NOBAR = 296, ANIM_CRCH_STD_HNG = 297,
              ANIM_HNG_STD_BAR = 292, ANIM_HNG_STD_NOBAR = 293, ANIM_HNG_STD_CRCH = 300, ANIM_L_R_UP = 305,
              ANIM_R_L_UP = 306, ANIM_L_R_DOWN = 307, ANIM_R_L_DOWN = 308, ANIM_OFF_BOT = 311, ANIM_R_OFF_BOT = 312,
              ANIM_OFF_TOP = 313, ANIM_R_OFF_TOP = 314, ANIM_OFF_TOPFLUSH = 315, ANIM_R_OFF_TOPFLUSH = 316,
              ANIM_ON_BOT = 317, ANIM_ON_TOP_J = 318, ANIM_ON_TOPFLUSH = 319, ANIM_SLIDESTOPL = 321,
              ANIM_JUMPFENCE = 403, ANIM_JUMPOFF = 404, ANIM_CLIMB_FIRST = 411, ANIM_CLIMB_TALLEST = 416,
              ANIM_CRAWL_TO_CROUCH = 232, ANIM_WALK_STAND = 236, ANIM_COVER_LEAVE_CROUCHED = 240,
              ANIM_COVER_LEAVE_STANDING = 238, ANIM_CROUCH_STAND_UP = 251;
constexpr i32 ANIM_OVERLAY_UP_FROM_CROUCH = 94, ANIM_OVERLAY_DOWN_FROM_WALK = 95;
constexpr i32 SOUND_PULL_UP = 126, SOUND_BARGE = 120;
constexpr i32 ANIM_BARGE = 542, ANIM_KNIFE_THROW = 546;
constexpr i32 INGAME_MENU_INVENTORY = 10;
constexpr u32 REQ_LADDER_ON = 769, REQ_LADDER_OFF_TOP = 68, REQ_LADDER_OFF_BOTTOM = 260, REQ_VAULT = 1152,
              REQ_JUMP_DOWN = 1280, REQ_CLIMB = 1157, REQ_HANG = 0x301, REQ_PULL_UP = 260, REQ_CATCH = 33025,
              REQ_COVER_LEAVE = 256;

// Null for a null record as well as for one without a prop, so callers test the result before they
// touch the model.
PropRecord* P(const PlayerRecord* r) { return r ? r->chrProp.get() : nullptr; }
bool playing(const PlayerRecord* r, i32 anim) { return P(r) && P(r)->model && animIsPlaying(P(r), anim); }

// Heading in degrees that looks into the face, opposite to its normal. atan2 gives -180 to 180 and
// the half turn shifts that to 0 to 360: a normal of (0, 1) gives 180, (1, 0) gives 270.
f32 faceAngle(const f32 n[2]) { return std::atan2(n[0], n[1]) * 57.295776f + 180.0f; }

// The point `out` from the face at the player's place along it, kept `margin` inside the ends.
bool pointOnFace(const PlayerRecord* r, const WallEdge* e, f32 out, f32 margin, f32 target[3], f32 n[2]) {
    f32 len = 0.0f, u[2];
    if (!edgeFrame(e, &len, u, n)) return false;
    // The dot product with the edge direction gives the player's distance along the face from end
    // a; height plays no part in it.
    f32 t = (r->pos.x - e->a[0]) * u[0] + (r->pos.z - e->a[2]) * u[1];
    // The margin is capped at half the length so that the range cannot turn inside out. With a
    // length of 0.4 and a margin of 0.3, both limits become 0.2 and the point lands in the middle.
    const f32 lo = margin < len / 2.0f ? margin : len / 2.0f, hi = len - lo;
    t = t < lo ? lo : t > hi ? hi : t;
    target[0] = e->a[0] + t * u[0] + out * n[0];
    // The height stays the player's own; callers that need the top of the edge or a rung overwrite
    // it afterwards.
    target[1] = r->pos.y;
    target[2] = e->a[2] + t * u[1] + out * n[1];
    return true;
}

// Fall motion is held in two places, the player record and the character record, and both have to
// be cleared for the body to be at rest.
void zeroFall(PlayerRecord* r) {
    r->fallVel = {0.0f, 0.0f, 0.0f};
    if (ChrRecord* c = chrRecordOf(P(r))) c->fallSpeed = 0.0f;
}

// Takes hold of the candidate edge at `out` from it: the wall face, the mode and its flag.
const WallEdge* takeEdge(PlayerRecord* r, f32 out, f32 margin, u32 flag, u32 mode, f32 target[3], f32 n[2]) {
    // Both refusals come before the first write to the record, so a caller that gets null can
    // return with the player's state untouched.
    const WallEdge* e = playerCandidateEdge();
    if (!e || !pointOnFace(r, e, out, margin, target, n)) return nullptr;
    r->edge = const_cast<WallEdge*>(e);
    r->edgeCount = 0.0f;
    r->edgeTimer = 0;
    r->flags = (r->flags | flag) & ~(FLAG_LADDER_TOP | FLAG_LADDER_BOTTOM);
    playerSetMovemode(r, mode);
    playerLeaveFirstPerson();
    return e;
}

// Getting on from the bottom keeps the player's height as the target; from either top variant the
// target is raised to the top of the edge. With a normal of (0, 1) the facing is 180 from below
// and 360 from above, as the angle is not wrapped here.
void ladderOn(PlayerRecord* r, u32 id) {
    f32 target[3], n[2];
    const WallEdge* e = takeEdge(r, LADDER_DISTANCE, 0.0f, PLAYER_FLAG_LADDER, PLAYER_MOVE_LADDER, target, n);
    if (!e) return;
    // The remembered slot actions and the ladder timer start from zero with each new hold, so
    // nothing gathered before the grab counts on the ladder.
    std::memset(r->lastSlotActions, 0, sizeof r->lastSlotActions);
    r->autoTimers[TIMER_LADDER] = 0;
    const i32 anim = id == PLAYER_ACT_LADDER_ON_BOTTOM ? ANIM_ON_BOT : id == PLAYER_ACT_LADDER_ON_TOP ? ANIM_ON_TOP_J : ANIM_ON_TOPFLUSH;
    // From below the body faces the ladder; from the top it steps on with its back to it.
    const f32 facing = faceAngle(n) + (id == PLAYER_ACT_LADDER_ON_BOTTOM ? 0.0f : 180.0f);
    if (id != PLAYER_ACT_LADDER_ON_BOTTOM) target[1] = e->b[1];
    playerRequestActionAnimDefault(static_cast<u32>(anim), REQ_LADDER_ON, facing, PLAYER_NO_FACING, target);
}

// The way off depends on the climbing step in progress: the left-to-right upward step selects the
// right-hand variants, any other animation the plain ones. That is read first, before the request
// at the end can change what is playing.
void ladderOff(PlayerRecord* r, u32 id) {
    const bool rightHand = playing(r, ANIM_L_R_UP);
    i32 anim;
    u32 flags;
    f32 facing = r->facing;
    if (id == PLAYER_ACT_LADDER_OFF_BOTTOM) {
        anim = rightHand ? ANIM_R_OFF_BOT : ANIM_OFF_BOT;
        flags = REQ_LADDER_OFF_BOTTOM;
        // Leaving at the bottom turns the body half round from its present facing; the top exits
        // keep the facing as it is.
        facing += 180.0f;
    } else {
        anim = id == PLAYER_ACT_LADDER_OFF_TOP ? (rightHand ? ANIM_R_OFF_TOP : ANIM_OFF_TOP)
                                               : (rightHand ? ANIM_R_OFF_TOPFLUSH : ANIM_OFF_TOPFLUSH);
        flags = REQ_LADDER_OFF_TOP;
    }
    playerSetMovemode(r, PLAYER_MOVE_NORMAL);
    r->flags &= ~(PLAYER_FLAG_LADDER | FLAG_LADDER_TOP | FLAG_LADDER_BOTTOM);
    r->edge = nullptr;
    playerRequestActionAnimDefault(static_cast<u32>(anim), flags, facing, PLAYER_NO_FACING, nullptr);
}

// The bit is the hold being given up, ladder or hang. Only the character's fall speed is reset:
// fallVel is left for the caller, since letting go of a hang still reads the swing from it.
void startFall(PlayerRecord* r, u32 bit) {
    playerSetMovemode(r, PLAYER_MOVE_FALL);
    r->flags = (r->flags & ~bit) | PLAYER_FLAG_FALLING;
    if (ChrRecord* c = chrRecordOf(P(r))) c->fallSpeed = 0.0f;
}

void hangOn(PlayerRecord* r, u32 id) {
    f32 target[3], n[2];
    const WallEdge* e = takeEdge(r, HANG_DISTANCE, 0.3f, PLAYER_FLAG_HANG, PLAYER_MOVE_HANG, target, n);
    if (!e) return;
    // While hanging, fallVel carries the swing that the let-go handler reads, so a new hang must
    // begin with it at zero.
    zeroFall(r);
    i32 anim = ANIM_GRND_HNG;
    f32 facing = faceAngle(n);
    if (id == PLAYER_ACT_HANG) {
        // Lowering oneself from the top: the body turns to the edge's far side; a bar leaves
        // room to swing under it (nothing 1.5 up, 0.2 out).
        facing += 180.0f;
        bool found = false;
        // The target is 0.05 in front of the face, so stepping back 0.2 puts the probe 0.15 behind
        // it. For a face at z = 10 with normal (0, 1), the target is at 10.05 and the probe at
        // 9.85.
        const Vector3 probe = {target[0] - 0.2f * n[0], e->b[1] + 1.5f, target[2] - 0.2f * n[1]};
        void* face = nullptr;
        floorGetHeight(&probe, 0.0f, 0.0f, &face, nullptr, 0, 0);
        found = face != nullptr;
        // A crouching player gets the crouched animation whether or not the edge is a bar; the
        // probe result matters only when standing.
        if (r->flags & PLAYER_FLAG_CROUCH) anim = ANIM_CRCH_STD_HNG;
        else anim = (e->flags & EDGE_FLAG_BAR) && !found ? ANIM_STD_HNG_BAR : ANIM_STD_HNG_NOBAR;
    }
    // The hold is at the top of the edge, replacing the player's height that the target carried
    // until now.
    target[1] = e->b[1];
    playerRequestActionAnimDefault(static_cast<u32>(anim), REQ_HANG, facing, PLAYER_NO_FACING, target);
}

// All tests run before the mode, flag and edge are changed, so a refused pull-up leaves the player
// hanging as before.
void pullUp(PlayerRecord* r) {
    const WallEdge* e = static_cast<const WallEdge*>(r->edge.get());
    f32 n[2] = {0.0f, 0.0f}, len = 0.0f, u[2];
    if (!edgeFrame(e, &len, u, n)) return;
    // The floor on top and the room above it ahead.
    const Vector3 top = {r->pos.x - 0.5f * n[0], e->b[1] + r->standHeight, r->pos.z - 0.5f * n[1]};
    void* face = nullptr;
    u32 flags = 0;
    floorGetHeight(&top, 0.0f, 0.0f, &face, &flags, 0, 0);
    const bool bar = (e->flags & EDGE_FLAG_BAR) != 0;
    if (bar) {
        const Vector3 ahead = {r->pos.x - 2.0f * n[0], e->b[1] + 0.4f, r->pos.z - 2.0f * n[1]};
        void* above = nullptr;
        floorGetHeight(&ahead, 0.0f, 0.0f, &above, nullptr, 0, 0);
        if (above) return;  // under 0.4 of room ahead: the bar cannot be climbed
    }
    playerSetMovemode(r, PLAYER_MOVE_NORMAL);
    r->flags &= ~PLAYER_FLAG_HANG;
    r->edge = nullptr;
    i32 anim;
    // The floor found on top decides the posture, with the crouch mark taking precedence over the
    // crawl mark. The stance flag is set before the animation is requested, so the player arrives
    // already low where the floor demands it.
    if (flags & PLAYER_FLOOR_CROUCH) {
        anim = ANIM_HNG_STD_CRCH;
        r->flags |= PLAYER_FLAG_CROUCH;
    } else if (flags & PLAYER_FLOOR_CRAWL) {
        anim = ANIM_HNG_STD_CRCH;
        r->flags |= PLAYER_FLAG_CRAWL;
    } else if (!bar) {
        anim = ANIM_HNG_STD_NOBAR;
    } else {
        soundPlayAt(SOUND_PULL_UP, &r->eye);
        anim = ANIM_HNG_STD_BAR;
    }
    playerRequestActionAnimDefault(static_cast<u32>(anim), REQ_PULL_UP, PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
}

// Changes the posture flags first and picks a transition animation second, so the posture also
// changes for a body that has no model to animate.
void stance(PlayerRecord* r, u32 id) {
    if (r->moveMode == PLAYER_MOVE_TERMINAL || r->moveMode == PLAYER_MOVE_READING || (r->flags & PLAYER_FLAG_SHIELD))
        return;
    // In cover, the stance may change only in cover states 1 and 2.
    if ((r->flags & PLAYER_FLAG_COVER) && r->coverState != 1 && r->coverState != 2) return;
    PropRecord* p = P(r);
    const AnimTrack* t = p && p->model ? animCurrentTrack(p) : nullptr;
    // During an uninterruptible animation the crouch bit is frozen for standing and crouching: a
    // crouched player told to stand stays crouched, a standing one told to crouch stays up, and
    // only the crawl bit is cleared. Crawling is not held back by this.
    const bool keepCrouch = t && (animGetFlags(static_cast<i32>(t->animId)) & PLAYER_ANIMFLAG_UNINTERRUPTIBLE);
    const u32 before = r->flags;
    u32 f = before;
    if (id == PLAYER_ACT_STAND) f &= ~(PLAYER_FLAG_CRAWL | (keepCrouch ? 0u : PLAYER_FLAG_CROUCH));
    else if (id == PLAYER_ACT_CROUCH) f = keepCrouch ? f & ~PLAYER_FLAG_CRAWL : (f | PLAYER_FLAG_CROUCH) & ~PLAYER_FLAG_CRAWL;
    else f = (f | PLAYER_FLAG_CRAWL) & ~PLAYER_FLAG_CROUCH;
    r->flags = f;
    // Asking for the posture already held ends here, so a repeated command does not restart a
    // transition.
    if (f == before || !p || !p->model) return;
    const bool wasCrouched = (before & PLAYER_FLAG_CROUCH) != 0, isCrouched = (f & PLAYER_FLAG_CROUCH) != 0;
    const bool wasCrawling = (before & PLAYER_FLAG_CRAWL) != 0;
    if (wasCrawling && !(f & PLAYER_FLAG_CRAWL)) {
        playerSetAnim(isCrouched ? ANIM_CRAWL_TO_CROUCH : PLAYER_ANIM_CRAWL_TO_STAND, 0.25f);
        return;
    }
    const i32 stand = static_cast<i32>(r->standAnims[playerIsHurt(r)]);
    // Zero means no transition. One is chosen only if a matching still pose is playing; in other
    // animations, such as a moving one, the flags alone carry the change.
    i32 overlay = 0;
    if (wasCrouched && !isCrouched) {
        if (playing(r, PLAYER_ANIM_CROUCH_STAND) || playing(r, PLAYER_ANIM_CROUCH_READY_STAND)) overlay = PLAYER_ANIM_CROUCH_TO_STAND;
        else if (playing(r, ANIM_CROUCH_STAND_UP)) overlay = ANIM_OVERLAY_UP_FROM_CROUCH;
    } else if (!wasCrouched && isCrouched) {
        if (playing(r, stand)) overlay = PLAYER_ANIM_STAND_TO_CROUCH;
        else if (playing(r, ANIM_WALK_STAND)) overlay = ANIM_OVERLAY_DOWN_FROM_WALK;
    }
    if (overlay) playerSetAnimEx(r, static_cast<u32>(overlay), 0.25f, 1.0f);
}

}  // namespace

// Lets other code start a hang directly, through the same steps as the action ids. Only
// PLAYER_ACT_HANG takes the lowering branch; any other value is treated as hanging from the
// ground.
void playerHangHandler(i32 action) {
    if (currentPlayer) hangOn(currentPlayer, static_cast<u32>(action));
}

// True means the id is handled here, not that something happened: a handler that refuses for want
// of an edge or a fitting state still answers true. False comes back for no current player or for
// an id without a case.
bool playerRunAction(u32 id, f32, f32) {
    PlayerRecord* r = currentPlayer;
    if (!r) return false;
    ChrRecord* c = chrRecordOf(P(r));
    const WallEdge* cand = playerCandidateEdge();
    switch (id) {
    case PLAYER_ACT_HANG_GROUND: case PLAYER_ACT_HANG: hangOn(r, id); return true;
    case PLAYER_ACT_LADDER_ON_BOTTOM: case PLAYER_ACT_LADDER_ON_TOP: case PLAYER_ACT_LADDER_ON_TOP_FLUSH:
        ladderOn(r, id);
        return true;
    case PLAYER_ACT_LEAN_IN: r->flags &= ~FLAG_LEAN_OUT; return true;
    case PLAYER_ACT_LEAN_OUT: r->flags |= FLAG_LEAN_OUT; return true;
    case PLAYER_ACT_CORNER_STEP_OUT: {
        // The mask is the lean-out bit 0x4000000 together with 0x620, the same three bits that
        // leaving cover clears.
        r->flags &= ~0x4000620u;
        // The position is taken back from the prop, so record and body agree once the lean has
        // ended.
        if (PropRecord* p = P(r)) r->pos = {p->position[0], p->position[1], p->position[2]};
        const u32 anim = (r->flags & PLAYER_FLAG_CROUCH) ? static_cast<u32>(PLAYER_ANIM_CROUCH_STAND) : r->standAnims[playerIsHurt(r)];
        playerSetAnim(anim, 0.25f);
        return true;
    }
    case PLAYER_ACT_VAULT: case PLAYER_ACT_VAULT_DROP: {
        f32 target[3], n[2];
        if (!cand || !pointOnFace(r, cand, 0.0f, 0.0f, target, n)) return true;
        r->edgeCount = 0.0f;
        r->edge = const_cast<WallEdge*>(cand);
        r->edgeTimer = 0;
        // The same direction as faceAngle but in the range -180 to 180: a normal of (1, 0) gives
        // -90 here and 270 there.
        const f32 facing = std::atan2(-n[0], -n[1]) * 57.295776f;
        // Only the drop variant enters the fall mode, with no sideways speed of its own; the plain
        // vault keeps the current move mode.
        if (id == PLAYER_ACT_VAULT_DROP) {
            playerSetMovemode(r, PLAYER_MOVE_FALL);
            r->fallVel = {0.0f, 0.0f, 0.0f};
        }
        playerRequestActionAnimDefault(ANIM_JUMPFENCE, REQ_VAULT, facing, PLAYER_NO_FACING, target);
        return true;
    }
    case PLAYER_ACT_JUMP_DOWN:
        r->edge = const_cast<WallEdge*>(cand);
        playerSetMovemode(r, PLAYER_MOVE_FALL);
        playerRequestActionAnimDefault(ANIM_JUMPOFF, REQ_JUMP_DOWN, r->facing, PLAYER_NO_FACING, nullptr);
        return true;
    case PLAYER_ACT_CLIMB_UP: {
        f32 target[3], n[2];
        // The climb ends on top, 0.5 beyond the edge line (its far side, where the climb test
        // found the floor).
        if (!cand || !pointOnFace(r, cand, -0.5f, 0.3f, target, n)) return true;
        // The edge height must lie within 0.05 of an entry, and the entries are at least 0.25
        // apart, so no more than one can match. A height of 1.27 matches 1.25, index 2, giving
        // animation 413; 1.75 matches none and the climb is refused.
        static const f32 heights[] = {0.5f, 1.0f, 1.25f, 1.5f, 2.0f, 2.25f};
        const f32 h = cand->b[1] - cand->a[1];
        i32 anim = 0;
        for (i32 k = 0; k < 6; ++k)
            if (std::fabs(h - heights[k]) <= 0.05f) anim = ANIM_CLIMB_FIRST + k;
        if (!anim) return true;
        if (anim == ANIM_CLIMB_TALLEST) playerLeaveFirstPerson();
        r->edge = const_cast<WallEdge*>(cand);
        const f32 facing = faceAngle(n);
        playerRequestActionAnimDefault(static_cast<u32>(anim), REQ_CLIMB, facing, PLAYER_NO_FACING, target);
        return true;
    }
    case PLAYER_ACT_STAND: case PLAYER_ACT_CROUCH: case PLAYER_ACT_CRAWL: stance(r, id); return true;
    case PLAYER_ACT_LADDER_OFF_TOP: case PLAYER_ACT_LADDER_OFF_TOP_FLUSH: case PLAYER_ACT_LADDER_OFF_BOTTOM:
        ladderOff(r, id);
        return true;
    case PLAYER_ACT_LADDER_LET_GO:
        // A second let-go during the fall does nothing, so it cannot reset the speed already
        // gained.
        if (!(r->flags & PLAYER_FLAG_FALLING)) {
            startFall(r, PLAYER_FLAG_LADDER);
            r->fallVel = {0.0f, 0.0f, 0.0f};
        }
        return true;
    case PLAYER_ACT_LADDER_JUMP_OFF: {
        // The edge is fetched before the record lets go of it, because its normal gives the
        // direction of the push away from the ladder.
        const WallEdge* e = static_cast<const WallEdge*>(r->edge.get());
        startFall(r, PLAYER_FLAG_LADDER);
        // The height is shifted by half a unit according to the climbing step in progress: up
        // during a downward step, down during an upward one.
        if (playing(r, ANIM_L_R_DOWN) || playing(r, ANIM_R_L_DOWN)) r->pos.y += 0.5f;
        else if (playing(r, ANIM_L_R_UP) || playing(r, ANIM_R_L_UP)) r->pos.y -= 0.5f;
        f32 len = 0.0f, u[2], n[2] = {0.0f, 0.0f};
        if (edgeFrame(e, &len, u, n)) r->fallVel = {0.012f * n[0], 0.0f, 0.012f * n[1]};
        r->edge = nullptr;
        return true;
    }
    case PLAYER_ACT_PULL_UP: pullUp(r); return true;
    case PLAYER_ACT_DROP_BODY: playerDropBody(); return true;
    case PLAYER_ACT_HANG_LET_GO: {
        const WallEdge* e = static_cast<const WallEdge*>(r->edge.get());
        startFall(r, PLAYER_FLAG_HANG);
        // The fall is counted from the top of the edge that was held, not from the height of the
        // hanging body.
        if (e)
            if (c) c->fallStartHeight = e->b[1];
        f32 len = 0.0f, u[2], n[2] = {0.0f, 0.0f};
        if (edgeFrame(e, &len, u, n)) {
            // The swing speed is taken as degrees and turned into radians twice over: kept,
            // it is the let-go throw the levels were tuned with.
            const f32 k = std::fabs(r->fallVel.y) < 0.05f ? 0.012f : 2.0f * (r->fallVel.x * 0.017453292f);
            r->fallVel = {k * n[0], 0.0f, k * n[1]};
        }
        return true;
    }
    case PLAYER_ACT_CATCH_LADDER: {
        // Downward speed is negative, and the catch needs a fall faster than 0.02: at -0.01 the
        // ladder is ignored, at -0.03 it is caught.
        if (!c || !(c->fallSpeed < -0.02f) || !cand) return true;
        f32 target[3], n[2];
        if (!pointOnFace(r, cand, LADDER_DISTANCE, 0.0f, target, n)) return true;
        target[1] = chrLadderRungHeight(cand, r->pos.y, 0);
        r->edge = const_cast<WallEdge*>(cand);
        playerSetMovemode(r, PLAYER_MOVE_LADDER);
        // The falling bit has to go with the catch, since the ladder let-go handler does nothing
        // while it is set.
        r->flags = (r->flags | PLAYER_FLAG_LADDER) & ~PLAYER_FLAG_FALLING;
        playerLeaveFirstPerson();
        playerRequestActionAnimDefault(ANIM_SLIDESTOPL, REQ_CATCH, faceAngle(n), PLAYER_NO_FACING, target);
        return true;
    }
    // This only raises a request bit; the move out of the cupboard is not carried out here.
    case PLAYER_ACT_CUPBOARD_LEAVE: r->flags2 |= FLAG2_LEAVE_CUPBOARD; return true;
    case PLAYER_ACT_GET_UP: r->flags2 |= FLAG2_GET_UP; return true;
    case PLAYER_ACT_CORNER_LEAN_STOP:
        r->flags2 |= FLAG2_CORNER_STOP;
        r->flags &= ~(PLAYER_FLAG_COVER_LEAN | PLAYER_FLAG_COVER_PEEK);
        if (c) c->speedNow = 0.0f;
        return true;
    case PLAYER_ACT_COVER_LEAVE: {
        const WallEdge* wall = static_cast<const WallEdge*>(r->edge.get());
        // A wall with either of the 0x600 bits keeps the player in cover; nothing has been changed
        // at this point.
        if (wall && (wall->flags & 0x600)) return true;
        r->edge = nullptr;
        r->flags &= ~0x620u;
        const bool low = (r->flags & PLAYER_FLAG_CROUCH) != 0;
        playerRequestActionAnimDefault(low ? ANIM_COVER_LEAVE_CROUCHED : ANIM_COVER_LEAVE_STANDING, REQ_COVER_LEAVE,
                                       PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
        return true;
    }
    case PLAYER_ACT_PEEK_VIEW: case PLAYER_ACT_PEEK_VIEW_END: case PLAYER_ACT_PEEK_END: case PLAYER_ACT_DOOR_PEEK:
        // The four actions share one toggle, so the result depends on the current bit: an ending
        // action run while the view is off would switch it on. The slots must offer the one that
        // fits the state.
        r->flags ^= PLAYER_FLAG_PEEK_VIEW;
        return true;
    case PLAYER_ACT_IDLE_FIDGET: return true;  // the automatic rule started it
    case PLAYER_ACT_BARGE:
        soundPlayAt(SOUND_BARGE, &r->eye);
        r->meleeLastHit = 0;
        playerSetAnimEx(r, ANIM_BARGE, 0.25f, 1.0f);
        playerSetMovemode(r, PLAYER_MOVE_MELEE);
        r->aiming = 0;
        return true;
    case PLAYER_ACT_KNIFE:
        // The throw from the hip; the aimed throw of the first-person view is the gun hand's.
        if (!r->aiming || (r->flags & PLAYER_FLAG_FIRST_PERSON_AIM)) return true;
        playerSetAnimEx(r, ANIM_KNIFE_THROW, 0.25f, 1.0f);
        playerSetMovemode(r, PLAYER_MOVE_KNIFE);
        // Clearing the aim also means that another throw is refused by the test above until the
        // player aims again.
        r->aiming = 0;
        return true;
    case PLAYER_ACT_RETURN_TO_BODY: {
        PlayerRecord* all = playerGetRecords();
        if (!all) return true;
        // This works on records 0 and 1 whichever player is current. A running possession is left
        // first; only without one does the projected spirit, marked on record 1, begin its return.
        const bool possessing = all[0].psi.power == PSI_PROJECTION && all[0].psi.state == 1;
        if (possessing) psiPossessTryLeave(&all[0], &all[1]);
        else if (all[1].flags2 & PLAYER_FLAG2_SPIRIT) psiProjectionBeginReturn(&all[0], &all[1]);
        return true;
    }
    case PLAYER_ACT_MENU: ingamemenuCommand(INGAME_MENU_INVENTORY); return true;
    case PLAYER_ACT_RELOAD:
        // The second hand's gun, from its ready state only (a gun being drawn, stowed or already
        // reloading keeps what it does), and only when the reserve has rounds for the clip's gap:
        // a full clip or an empty reserve leaves the gun as it is, as the empty-clip reload does.
        if (c && r->gunHand[1].state == GUN_STATE_READY && gunReloadAmount(c, &c->handB) > 0)
            gunStartReload(0, &r->gunHand[1], &c->handB, 0);
        return true;
    default: return false;
    }
}
