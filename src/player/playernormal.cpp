// On-foot movement: the step of one tick (from the animation's root travel or from the input),
// the floor and wall collision around it with step snapping, slides and slopes, the hand-over
// to falling, the eye's vertical smoothing, the crouch-to-crawl rules, and the root motion
// that runs after every mode's handler.
#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerint.h"
#include "player/psi.h"

#include "anim/anim.h"
#include "character/chrmove.h"
#include "character/chrwalk.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "fx/fxglassstandin.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/floor.h"
#include "world/move.h"
#include "world/pad.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr u32 ANIMFLAG_ROOT_DRIVES = 0x20000000;  // low word: the animation moves the body
constexpr u32 ANIMFLAG_BREAKS_GLASS = 0x200000;   // high word
constexpr i32 ANIM_WSTND = 236, ANIM_CRCH_STND = 251, ANIM_THIN_WSTND = 285;
constexpr i32 ANIM_CRAWL_TO_CROUCH = 232;          // "crawltocrch"
// Largest floor height difference, up or down, that a step is snapped across.
constexpr f32 STEP_SNAP = 0.3f;
constexpr f32 PRESS_DOWN = 0.02f;
constexpr f32 EYE_MIN = 0.3f;
constexpr i32 COVER_FACES_MAX = 15;
constexpr i32 COVER_LINKS = 3;
constexpr f32 COVER_LINK_LIMIT = 95.0f;
constexpr f32 FACE_MIN_LENGTH = 1e-4f;
constexpr i32 CRAWL_WISH_TICKS = 25;
constexpr i32 CRAWL_LONG_TICKS = 120;
constexpr i32 CRAWL_SPACE_PAD_TICKS = 15;

// Adds up over separate visits to crawl spaces; playerUpdateCrawl does not zero it on leaving, so
// a new start needs playerResetCrawlSpaceTicks.
i32 s_crawlSpaceTicks;  // shared by all players

PropRecord* P(PlayerRecord* r) { return r->chrProp.get(); }

// A body-frame offset (x side, z forward) turned by a yaw in degrees.
Vector3 s_lastCoverPos[PLAYER_MAX];

// A controller number beyond the array shares entry 0 instead of indexing past the end.
Vector3& lastCoverPos(const PlayerRecord* r) { return s_lastCoverPos[r->controller < PLAYER_MAX ? r->controller : 0]; }

// One of the three cover idles is playing. coverStep then makes a step of its own, and
// playerMovemodeNormal holds the player in place.
bool coverIdle(PropRecord* p) {
    return p && (animIsPlaying(p, ANIM_WSTND) || animIsPlaying(p, ANIM_CRCH_STND) || animIsPlaying(p, ANIM_THIN_WSTND));
}

// The current animation's root travel in the body's frame; callers turn it into the world. Zero
// without a body, model or track.
Vector3 rootOffset(PropRecord* p) {
    const AnimTrack* t = p && p->model ? animCurrentTrack(p) : nullptr;
    return t ? Vector3{t->rootDelta[0], t->rootDelta[1], t->rootDelta[2]} : Vector3{0.0f, 0.0f, 0.0f};
}

// The wall face on the floor plane: its length and the unit direction from A to B.
bool faceAxis(const WallEdge* e, f32* len, f32* ux, f32* uz) {
    const f32 dx = e->b[0] - e->a[0], dz = e->b[2] - e->a[2];
    *len = std::sqrt(dx * dx + dz * dz);
    // Written as a negated test so that a NaN length fails too. On failure the direction outputs
    // stay unset.
    if (!(*len >= FACE_MIN_LENGTH)) return false;
    *ux = dx / *len;
    *uz = dz / *len;
    return true;
}

// Without a character record the controller number stands in for the slot.
i32 chrSlot(const PlayerRecord* r) {
    const ChrRecord* c = chrRecordOf(r->chrProp);
    return c ? c->slot : static_cast<i32>(r->controller);
}

// The floor the last move ended on, into the character record.
void takeFloor(PlayerRecord* r, ChrRecord* c, const MoveContact& contact, const Vector3& at) {
    // The mover's own state has precedence; the contact is used when the slot has none. In both
    // cases FLT_MAX means that no floor height is known, and the step snapping relies on that.
    if (!c) return;
    if (const ChrMoveState* s = chrMoveState(chrSlot(r))) {
        c->floor = s->floorFace.get();
        c->floorHeight = s->floorFace ? s->floorY : FLT_MAX;
        return;
    }
    void* face = contact.floorFace.get();
    // The probe is lifted by MOVE_CLIMB and the range passed is that lift plus 0.02, so a point
    // resting on the face or slightly above it still finds it.
    const Vector3 probe = {at.x, at.y + MOVE_CLIMB, at.z};
    const f32 h = face ? floorGetHeight(&probe, MOVE_CLIMB + 0.02f, 0.0f, &face, nullptr, 0, 0) : -FLT_MAX;
    c->floor = face;
    // A failed probe gives -FLT_MAX. It is stored as FLT_MAX because the snapping accepts anything
    // below FLT_MAX as a real height.
    c->floorHeight = face && h > -FLT_MAX ? h : FLT_MAX;
}

// The cover faces that the move passes through: the wall and the cover faces linked to it,
// marked ignored for the move. Only the faces this move marked are released again.
struct CoverMarks {
    // Room to spare: collectCoverFaces marks at most the wall and three links on each side, seven
    // faces.
    WallEdge* face[COVER_FACES_MAX];
    i32 n = 0;
    void mark(WallEdge* e) {
        if (n >= COVER_FACES_MAX || !e) return;
        for (i32 i = 0; i < n; ++i)
            if (face[i] == e) return;
        face[n++] = e;
    }
    void markAll() {
        // Faces the level already ignores stay out of the list: they keep their bit.
        i32 k = 0;
        for (i32 i = 0; i < n; ++i)
            if (!(face[i]->flags & PLAYER_WALL_IGNORED)) face[k++] = face[i];
        n = k;
        // The bit sits on the shared wall faces themselves, so other moves would pass through them
        // too until release() clears it. There is no destructor to do that.
        for (i32 i = 0; i < n; ++i) face[i]->flags |= PLAYER_WALL_IGNORED;
    }
    void release() {
        for (i32 i = 0; i < n; ++i) face[i]->flags &= ~PLAYER_WALL_IGNORED;
    }
};

// Follows up to three links from each end of the wall. A linked face without the cover flag is not
// marked, but the walk still goes on from it.
void collectCoverFaces(WallEdge* wall, CoverMarks* marks) {
    marks->mark(wall);
    for (i32 side = 0; side < 2; ++side) {
        const WallEdge* at = wall;
        for (i32 k = 0; k < COVER_LINKS; ++k) {
            const WallEdge* next = nullptr;
            f32 len = 0.0f;
            if (!bgWallEdgeFollow(0, at, side, &next, &len, COVER_LINK_LIMIT, COVER_LINK_LIMIT) || !next) break;
            if (next->flags & PLAYER_WALL_COVER) marks->mark(const_cast<WallEdge*>(next));
            at = next;
        }
    }
}

// Step 4c: the cover step and the lean-out state's release.
Vector3 coverStep(PlayerRecord* r, PropRecord* p, const f32 stick[2], f32 dt) {
    // During an idle the step is 0.02 sideways, against the sign of stick[1]: -0.4 gives +0.02, a
    // centred stick nothing. It merely probes the collision, as playerMovemodeNormal puts the
    // point back afterwards. Other animations move by their root travel.
    Vector3 off = coverIdle(p) ? Vector3{(-stick[1] > 0.0f ? 1.0f : (-stick[1] < 0.0f ? -1.0f : 0.0f)) * 0.02f, 0.0f, 0.0f}
                               : rootOffset(p);
    const Vector3 t = pvTurnByYaw(off, r->facing);
    Vector3 out = {r->pos.x + t.x, r->pos.y, r->pos.z + t.z};
    const WallEdge* e = static_cast<const WallEdge*>(r->edge.get());
    f32 len = 0.0f, ux = 0.0f, uz = 0.0f;
    if (!e || !faceAxis(e, &len, &ux, &uz)) return out;  // no usable cover wall: nothing to measure
    // The seconds the player has stood stuck in cover, kept as a float's bits in its word.
    u32& stuckWord = r->movementWords[2];
    // State 2 is the leaned-out one. Any other state clears the stuck time, so each lean starts
    // counting from zero.
    if (r->coverState != 2) {
        stuckWord = __builtin_bit_cast(u32, 0.0f);
        return out;
    }
    f32 stuck = __builtin_bit_cast(f32, stuckWord);
    // Distance from A along the face, the dot product of the player's offset with the face's unit
    // direction.
    const f32 along = (r->pos.x - e->a[0]) * ux + (r->pos.z - e->a[2]) * uz;
    const Vector3 d = pvSub(r->pos, lastCoverPos(r));
    // Compares with the position at the previous call in this state; less than 0.00001 of travel
    // counts as standing still.
    if (d.x * d.x + d.y * d.y + d.z * d.z < 0.00001f * 0.00001f) stuck += dt / 60.0f;
    else stuck = 0.0f;
    stuckWord = __builtin_bit_cast(u32, stuck);
    lastCoverPos(r) = r->pos;
    const f32 line = r->coverLine[0] * r->pos.x + r->coverLine[1] * r->pos.z + r->coverLine[2];
    // Back to state 1 once the player is over 0.45 from both ends (between 0.45 and 1.55 on a face
    // of length 2), has been stuck for more than 0.6 s, or is past the cover line by 0.5. A face
    // shorter than 0.9 cannot meet the first test. The step itself is dropped in that tick.
    if ((along > 0.45f && along < len - 0.45f) || stuck > 0.6f || line > 0.5f) {
        r->coverState = 1;
        r->cornerOpenLeft = r->cornerOpenRight = 0;
        out = r->pos;
    }
    return out;
}

}  // namespace

i32 playerChrSlot(const PlayerRecord* r) { return chrSlot(r); }
void playerTakeFloor(PlayerRecord* r, const MoveContact& contact, const Vector3& at) {
    takeFloor(r, chrRecordOf(r->chrProp), contact, at);
}

i32 playerCrawlSpaceTicks() { return s_crawlSpaceTicks; }
void playerResetCrawlSpaceTicks() { s_crawlSpaceTicks = 0; }

// Builds a candidate point from the animation, slide, cover or input, runs it through collision,
// then settles floor, falling, eye and crouch. The two early returns skip all of that: they leave
// r->pos, the eye and the floor fields alone, and ANIM_MOVED tells whether the animation has set
// newPos.
void playerMovemodeNormal(Vector3* newPos, const f32 stick[2], f32 sideSpeed, const f32 sideDir[2],
                          const f32 fwdDir[2], f32 fwdSpeed) {
    playerHandlerRan(PLAYER_HANDLER_NORMAL);
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    PropRecord* p = P(r);
    ChrRecord* c = chrRecordOf(p);
    ModelInstance* m = p ? p->model.get() : nullptr;
    const f32 dt = gameTicksF;
    r->flags2 &= ~PLAYER_FLAG2_ANIM_MOVED;
    // 2: the animation alone puts the body where it goes.
    if (m && !animHasFinished(m) &&
        (animHasFlags(p, ANIMFLAG_ROOT_DRIVES, 0) || (playerInActionAnim() && playerNotAgainstWallIdle()) ||
         (r->flags2 & PLAYER_FLAG2_ANIM_DRIVES))) {
        // Starts from the body's position rather than r->pos. No wall or floor collision is done
        // on this path, just the glass test along the step.
        const Vector3 at = {p->position[0], p->position[1], p->position[2]};
        *newPos = pvAdd(at, pvTurnByYaw(rootOffset(p), p->yaw));
        if (animHasFlags(p, 0, ANIMFLAG_BREAKS_GLASS)) fxGlassHitRoom(r, p->room, &at, newPos, 0, r->bodyExtra);
        r->flags2 |= PLAYER_FLAG2_ANIM_MOVED;
        return;
    }
    // 3: the aiming posture does not move at all.
    if (r->flags & PLAYER_FLAG_AIM_POSTURE) return;

    // 4: the candidate point.
    const Vector3 oldPos = r->pos;
    // Read now because takeFloor overwrites it; the snapping below needs the height from before
    // the move.
    const f32 oldFloor = c ? c->floorHeight : FLT_MAX;
    bool sliding = false;
    f32 slideDir[2] = {0.0f, 0.0f};
    Vector3 nrm;
    const void* floorFace = c ? c->floor.get() : nullptr;
    // The order of the tests matters: nrm is filled by playerFloorNormal. A level face is excluded
    // because its normal has no horizontal part and the division by h would be by zero.
    const bool slideFace = floorFace && (static_cast<const FloorFace*>(floorFace)->flags & PLAYER_FLOOR_SLIDE) &&
                           playerFloorNormal(floorFace, &nrm) && nrm.y < 1.0f;
    if (slideFace) {
        // Downhill travel at walkSpeed units a second: speed 3 over 2 ticks gives k = 0.1, and a
        // normal with x = 0.6 moves the player 0.06. Steeper faces slide faster, since the
        // normal's horizontal part is not brought to unit length here.
        const f32 k = dt * r->walkSpeed / 60.0f;
        *newPos = {r->pos.x + k * nrm.x, r->pos.y - 0.5f, r->pos.z + k * nrm.z};
        sliding = true;
        const f32 h = std::sqrt(nrm.x * nrm.x + nrm.z * nrm.z);
        // The unit direction is kept for the fall velocity, in case the slide runs off the floor.
        slideDir[0] = nrm.x / h;
        slideDir[1] = nrm.z / h;
    } else if (playerActionRequestPending() || (r->flags & (PLAYER_FLAG_COVER_LEAN | PLAYER_FLAG_COVER_PEEK))) {
        *newPos = r->pos;
    } else if (r->flags & PLAYER_FLAG_COVER) {
        *newPos = coverStep(r, p, stick, dt);
    } else if (r->flags & PLAYER_FLAG_CARRY) {
        const Vector3 off = rootOffset(p);
        const f32 l = std::sqrt(off.x * off.x + off.z * off.z);
        // Without root travel there is no direction to divide out, so the input's forward
        // direction is used.
        if (l == 0.0f) {
            *newPos = {r->pos.x + fwdSpeed * fwdDir[0], r->pos.y, r->pos.z + fwdSpeed * fwdDir[1]};
        } else {
            // The root travel gives just the heading and fwdSpeed the distance. The heading is
            // turned by the yaw of fwdDir: a purely forward root (0, 1) becomes (sin a, cos a),
            // which is fwdDir again.
            const f32 a = std::atan2(fwdDir[0], fwdDir[1]), s = std::sin(a), co = std::cos(a);
            const f32 ox = off.x / l, oz = off.z / l;
            const f32 dx = ox * co + oz * s, dz = -ox * s + oz * co;
            *newPos = {r->pos.x + fwdSpeed * dx, r->pos.y, r->pos.z + fwdSpeed * dz};
        }
    } else if (r->flags & (PLAYER_FLAG_FIRST_PERSON_AIM | PLAYER_FLAG_CRAWL | PLAYER_FLAG_SHIELD)) {
        *newPos = {r->pos.x + fwdSpeed * fwdDir[0] + sideSpeed * sideDir[0], r->pos.y,
                   r->pos.z + fwdSpeed * fwdDir[1] + sideSpeed * sideDir[1]};
    } else {
        // Plain walking takes its distance from the animation, not from fwdSpeed. The body's x
        // axis runs opposite to sideDir, hence the minus.
        const Vector3 off = rootOffset(p);
        const f32 f = off.z, s = -off.x;
        *newPos = {r->pos.x + f * fwdDir[0] + s * sideDir[0], r->pos.y, r->pos.z + f * fwdDir[1] + s * sideDir[1]};
    }
    // 5-7: the wanted point, then the slope's share taken off.
    const Vector3 wanted = *newPos;
    const bool spirit = (r->flags2 & PLAYER_FLAG2_SPIRIT) != 0;
    // The spirit passes through characters while the primary player's projection waits.
    PlayerRecord* primary = playerGetRecords();
    const i32 passThrough = spirit && primary && psiProjectionIdle(primary) ? 1 : 0;
    playerApplySlope(&newPos->x);
    u32 moveClass = spirit ? MOVE_GATHER_SKIP_800 : 0;
    // 8-9: the light press-down, then the platform's carry.
    newPos->y -= PRESS_DOWN * dt;
    // Ends up as the height the platform carry took away: from 5.00 down to 4.95 gives 0.05. The
    // snapping subtracts it, so riding a platform does not count as a step.
    f32 drop = newPos->y;
    chrPlatformCarry(c, newPos, &r->facing);
    drop -= newPos->y;

    // 10: collision.
    MoveContact contact{};
    i32 result = 0;
    const i32 slot = chrSlot(r);
    WallEdge* wall = static_cast<WallEdge*>(r->edge.get());
    f32 wallLen = 0.0f, wux = 0.0f, wuz = 0.0f;
    if (!(r->flags & PLAYER_FLAG_COVER)) {
        result = floorMoveChrAltCore(slot, &r->pos, newPos, r->headMargin + r->eyeHeightTarget, r->radius, &contact,
                                     1, moveClass, passThrough, 0);
    } else {
        // In cover the height starts again from r->pos.y, which discards what the slope and the
        // carry did to it.
        newPos->y = r->pos.y - PRESS_DOWN * dt;
        if (r->coverState == 2) moveClass = MOVE_GATHER_SKIP_800;
        CoverMarks marks;
        Vector3 from = r->pos;
        f32 sx = 0.0f, sz = 0.0f, tx = 0.0f, tz = 0.0f;
        const bool usable = wall && faceAxis(wall, &wallLen, &wux, &wuz);
        if (usable) {
            collectCoverFaces(wall, &marks);
            // The faces must be released after the move, so no return may come between this call
            // and release().
            marks.markAll();
            // The start and the target are both shifted by k along the face's horizontal
            // perpendicular, and the shift is taken off the result. A radius of 0.3 gives k =
            // 0.11. Without a usable wall the shift is zero and nothing is marked.
            const f32 nx = wuz, nz = -wux;  // (B.z - A.z, A.x - B.x) / length
            const f32 k = r->radius - 0.2f + 0.01f;
            sx = k * nx;
            sz = k * nz;
            // Beside a thin wall the target lies a further 0.3 along the face, towards the side
            // the stick points to.
            if (wall->flags & PLAYER_WALL_THIN) {
                const f32 sgn = stick[1] > 0.0f ? 1.0f : (stick[1] < 0.0f ? -1.0f : 0.0f);
                tx = 0.3f * wux * sgn;
                tz = 0.3f * wuz * sgn;
            }
        }
        from.x += sx;
        from.z += sz;
        newPos->x += sx + tx;
        newPos->z += sz + tz;
        if (p) {
            // The room is looked up at the shifted start and handed to body and mover before the
            // move. When none is found, the old room stays.
            const i32 room = floorFindRoom(&from, 0.5f, 0.01f);
            if (room > 0) {
                p->room = room;
                chrSetRoom(slot, room);
            }
        }
        result = floorMoveChr(slot, &from, newPos, r->headMargin + r->eyeHeight, r->radius, nullptr, &contact, 1,
                              moveClass);
        newPos->x -= sx;
        newPos->z -= sz;
        playerSetFloorReference(0.25f, 0, 1, 0);
        marks.release();
    }
    // Has to precede the snapping, which reads the new floor height from the record.
    takeFloor(r, c, contact, *newPos);
    // 11-13
    r->moveShortfall = pvSub(wanted, *newPos);
    // Undoes the probing step of an idle, after its contact and floor have been gathered.
    if (coverIdle(p)) *newPos = r->pos;
    playerCoverContact(&contact, stick);
    // 14: small steps are snapped.
    const f32 newFloor = c ? c->floorHeight : FLT_MAX;
    bool onFloor = (result & MOVE_ON_FLOOR) != 0;
    // Positive when the floor went down: from 2.0 to 1.8 with no platform drop gives 0.2, within
    // the limit, so the player is set on 1.8. Snapping counts as standing even if the mover
    // reported no floor. Unknown heights are kept out, as their difference means nothing.
    if (c && oldFloor < FLT_MAX && newFloor < FLT_MAX) {
        const f32 diff = (oldFloor - newFloor) - drop;
        if (std::fabs(diff) <= STEP_SNAP) {
            newPos->y = newFloor;
            onFloor = true;
            r->stepHeightSum += diff;
        }
    }
    // 15: the floor is lost.
    if (!onFloor) {
        playerSetMovemode(r, PLAYER_MOVE_FALL);
        r->flags |= PLAYER_FLAG_FALLING;
        // A falling player cannot keep a cover wall, so the edge and the cover flags go together.
        r->edge = nullptr;
        r->flags &= ~(PLAYER_FLAG_COVER | PLAYER_FLAG_COVER_LEAN | PLAYER_FLAG_COVER_PEEK);
        // Fall velocity is per tick. Slide speed is per second and is divided by 60; the input
        // speeds are distances for the whole frame and are divided by its ticks, so 0.1 over 2
        // ticks becomes 0.05.
        if (sliding) {
            r->fallVel = {slideDir[0] * r->walkSpeed / 60.0f, 0.0f, slideDir[1] * r->walkSpeed / 60.0f};
        } else if (dt > 0.0f) {
            r->fallVel = {(sideSpeed * sideDir[0] + fwdSpeed * fwdDir[0]) / dt, 0.0f,
                          (sideSpeed * sideDir[1] + fwdSpeed * fwdDir[1]) / dt};
        } else {
            r->fallVel = {0.0f, 0.0f, 0.0f};  // a frame without ticks gives no speed
        }
        if (c) c->fallSpeed = 0.0f;
        playerGrabWhileFalling();
    } else if (c && (r->flags & (PLAYER_FLAG_SHIELD | PLAYER_FLAG_CARRY)) && c->target) {
        if (ChrRecord* held = chrRecordOf(c->target)) {
            held->floor = c->floor;
            held->floorHeight = c->floorHeight;
            held->floorExtra = c->floorExtra;
        }
    }
    // 16: the eye's bob after a landing.
    playerEyeBob(r, c, dt);
    // Runs before r->pos takes the new point, so the crawl tests inside do not yet see this tick's
    // step.
    playerUpdateCrouchCrawl(newPos, stick, sideSpeed, sideDir, fwdDir, fwdSpeed, &oldPos);
    r->pos = *newPos;
    // On a ladder the eye follows the body's world position, without bob or eye height.
    if ((r->flags & PLAYER_FLAG_LADDER) && p) r->eye = {r->pos.x, p->worldPosition[1] + 0.05f, r->pos.z};
    else r->eye = {r->pos.x, r->pos.y + r->bob + r->eyeHeight, r->pos.z};
    chrSetFlagBits(slot, 0x1);
}

// The parameters are unused; all state comes from currentPlayer.
void playerUpdateCrouchCrawl(Vector3*, const f32*, f32, const f32*, const f32*, f32, const Vector3*) {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    if ((r->flags & PLAYER_FLAG_CROUCH) && !(r->flags & PLAYER_FLAG_COVER)) {
        const Vector3 ahead = {r->pos.x + r->lookDir.x, r->pos.y, r->pos.z + r->lookDir.z};
        // Both conditions must hold without a break, since a single miss puts the count back to
        // zero. Crawling begins once the count exceeds 25 ticks.
        if (playerFacesNearPoint(PLAYER_FLOOR_CRAWL, &ahead, 1.0f) && r->secondContact) r->crawlWishTicks += gameTicks;
        else r->crawlWishTicks = 0;
        if (r->crawlWishTicks > CRAWL_WISH_TICKS) {
            r->flags = (r->flags & ~PLAYER_FLAG_CROUCH) | PLAYER_FLAG_CRAWL;
            r->crawlWishTicks = 0;
            // Restarts the crawl time that playerUpdateCrawl measures. Without it, time from an
            // earlier crawl could make the player get up at once.
            r->movementWords[0] = 0;
        }
    } else {
        r->crawlWishTicks = 0;
    }
    playerCrouchCrawlHook();
    playerUpdateCrawl();
}

void playerUpdateCrawl() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    bool longEnough = false;
    if (r->flags & PLAYER_FLAG_CRAWL) {
        // Crawl time in ticks; more than 120, two seconds, allows getting up.
        r->movementWords[0] += static_cast<u32>(gameTicks);
        longEnough = r->movementWords[0] > static_cast<u32>(CRAWL_LONG_TICKS);
    }
    ChrRecord* c = chrRecordOf(r->chrProp);
    // Near a crawl space the getting-up branch is not reached, however long the crawl has lasted.
    // After more than 15 ticks there the character's pad follows the nearest one.
    if (playerFacesNearPoint(PLAYER_FLOOR_CRAWL, &r->pos, 0.5f)) {
        s_crawlSpaceTicks += gameTicks;
        if (s_crawlSpaceTicks > CRAWL_SPACE_PAD_TICKS && c) c->curPad = padFindNearest(&r->pos.x, 0.0f);
    } else if (longEnough) {
        playerLeaveFirstPerson();
        const FloorFace* f = c ? static_cast<const FloorFace*>(c->floor.get()) : nullptr;
        // Getting up needs a known floor without the crawl flag; with no floor on record the
        // player stays down.
        if (f && !(f->flags & PLAYER_FLOOR_CRAWL)) {
            r->flags = (r->flags & ~PLAYER_FLAG_CRAWL) | PLAYER_FLAG_CROUCH;
            playerRequestActionAnimDefault(ANIM_CRAWL_TO_CROUCH, 256, PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
        }
    }
}

// Moves the body by the root travel with collision, for action animations that drive the root. The
// parameters are unused.
void playerApplyRootMotion(const f32*, f32, const f32*, const f32*, f32) {
    playerHandlerRan(PLAYER_HANDLER_ROOT_MOTION);
    PlayerRecord* r = currentPlayer;
    PropRecord* p = r ? P(r) : nullptr;
    if (!p || !p->model || !animHasFlags(p, ANIMFLAG_ROOT_DRIVES, 0) || !playerInActionAnim()) return;
    const Vector3 off = rootOffset(p);
    const Vector3 start = {p->position[0], p->position[1], p->position[2]};
    const Vector3 t = pvTurnByYaw({off.x, 0.0f, off.z}, p->yaw);
    // The animation's vertical travel is left out. The target is set 0.4 lower and the collision
    // move decides the final height.
    Vector3 target = {start.x + t.x, start.y - 0.4f, start.z + t.z};
    MoveContact contact{};
    const u32 cls = (r->flags2 & PLAYER_FLAG2_SPIRIT) ? MOVE_GATHER_SKIP_800 : 0;
    const i32 result = floorMoveChrAltCore(chrSlot(r), &start, &target, r->headMargin + r->eyeHeight, r->radius,
                                           &contact, 1, cls, 0, 2);
    takeFloor(r, chrRecordOf(p), contact, target);
    // Body and player record take the same point, so the next step starts from one shared
    // position.
    p->position[0] = target.x;
    p->position[1] = target.y;
    p->position[2] = target.z;
    r->pos = target;
    r->eye = {r->pos.x, p->worldPosition[1] + 0.05f, r->pos.z};
    // A blocked move gives up the remaining correction, which would otherwise go on pushing
    // towards a place it cannot reach.
    if ((result & MOVE_HIT) && (r->actionFlags & 0x40000u))
        r->actionCorrection = r->actionCorrectionLeft = {0.0f, 0.0f, 0.0f};
    const Vector3 v = pvSub(target, start);
    playerStartFallIfNoFloor(static_cast<u32>(result), &v);
}

// A landing dips the eye: fallSpeed is limited to -0.3, gains 0.03 a tick and moves bob by 0.4 of
// itself. From -0.3 the first tick gives -0.27 and a bob of -0.108. The speed later turns positive
// and lifts the eye back, where bob stops at 0.
void playerEyeBob(PlayerRecord* r, ChrRecord* c, f32 dt) {
    if (c && (c->fallSpeed < 0.0f || r->bob < 0.0f)) {
        f32 v = c->fallSpeed < -0.3f ? -0.3f : c->fallSpeed;
        v += 0.03f * dt;
        c->fallSpeed = v;
        r->bob += v * dt * 0.4f;
        if (r->bob > 0.0f) r->bob = 0.0f;
        // Keeps the eye at least 0.3 above the feet, however hard the landing.
        if (r->eyeHeight + r->bob < EYE_MIN) r->bob = EYE_MIN - r->eyeHeight;
    } else if (r->bob > 0.0f) {
        r->bob -= 0.03f * dt;
        if (r->bob < 0.0f) r->bob = 0.0f;
    }
}
