// Stand targets, the turn to a facing and the move requests the behaviours own: go to a point
// and face a direction, or keep a distance band around a point.
#include "enemy/aimovehelp.h"

#include "anim/anim.h"
#include "character/chranim.h"
#include "character/chrwalk.h"
#include "character/chrpassage.h"
#include "character/chrrecord.h"
#include "character/chrwalk.h"
#include "core/mathutil.h"
#include "core/maths.h"
#include "core/time.h"
#include "enemy/aichr.h"
#include "enemy/aipopulation.h"
#include "enemy/aiwall.h"
#include "props/prop.h"
#include "world/move.h"
#include "world/pad.h"
#include "world/route.h"

#include <cfloat>
#include <cmath>

namespace {

// Carries out movement orders over many frames: each call advances a little and reports 1 once the
// goal is met. A go request walks the route, then either turns to its facing or hands over to the
// stand-target pair, where aiSetStandTarget stores point and facing and aiStepToStandTarget slides
// onto them. A keep-band request switches between holding its distance and walking back along the
// route. The record's lastPos is the shared move target, so helpers that borrow it for a test must
// put it back. Requests are set up with aiMoveRequestInit, retargeted with aiMoveRequestUpdate and
// driven by aiMoveRequestStep.
constexpr u32 FLAGS1_STUCK = 0x1, FLAGS1_POSITIONING = 0x1000, FLAGS1_BOTTLENECK = 0x2000,
              FLAGS1_KEEPING_DISTANCE = 0x100000;
constexpr u32 FLAGS2_NEAR_TARGET = 0x1, FLAGS2_NO_SLIDE_MOVE = 0x100;
constexpr u32 FLAGS3_NO_SLIDE_MOVE = 0x1;
constexpr f32 PATROL_SPEED = 1.4f;
constexpr i32 ANIM_PATROL_WALK = 547;
constexpr f32 BACK_UP_DIST_SQ = 1.0f;
constexpr f32 BACK_UP_ANGLE = 135.0f;
// Squared, like BACK_UP_DIST_SQ: 0.0001 means within 0.01 units on the ground plane.
constexpr f32 SLIDE_ARRIVED_SQ = 0.0001f;
constexpr i32 ANIM_CLASS_STAND = 0, ANIM_CLASS_TURN = 7;
constexpr u32 ANIM_FLAG_NO_TURN = 0x8;
constexpr u32 MOVE_BLOCKED_BITS = 0x0e;

void setMoveTarget(ChrRecord* chr, const f32* p) { std::memcpy(chr->lastPos, p, sizeof chr->lastPos); }

// The turn of the model has come to rest.
bool turnSettled(const PropRecord* o) { return std::fabs(mathAngleDiffDeg(o->yaw, o->yaw2)) < 0.0001f; }

const ChrBodyRow* bodyOf(const ChrRecord* chr) { return chrBodyRow(chr->body); }

void standStill(PropRecord* o, ChrRecord* chr) {
    chrSetMoveMode(o, CHR_MOVE_STANDING);
    // Moving the target onto the character leaves no distance to cover, so an old target cannot
    // pull it away.
    setMoveTarget(chr, o->position);
}

}  // namespace

// ---- Stand targets ----------------------------------------------------------------------------

void aiSetStandTarget(PropRecord* o, const f32* point, f32 facing, u32 options) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !point) return;
    f32 p[3] = {point[0], point[1], point[2]};
    if (options & 2) {
        const ChrBodyRow* body = bodyOf(chr);
        const Vector3 from = {p[0], p[1], p[2]};
        Vector3 to = from;
        // Start and end are the same point, so this asks for no sideways travel, just a position
        // corrected by the floor test.
        floorMoveChr(chr->slot, &from, &to, body->height, body->radius, nullptr, nullptr, 0, 8);
        p[0] = to.x, p[1] = to.y, p[2] = to.z;
    }
    setMoveTarget(chr, p);
    // The facing is only stored here; aiStepToStandTarget reads it back once the character has
    // stopped.
    aiSetTargetFacing(chr, facing);
    const f32 heading = aiHeadingTo(o->position, p);
    // Both conditions are needed. With yaw 0 and the point 0.5 straight behind, the heading is 180
    // off and the squared distance 0.25, so it backs up; at 120 degrees off, or 2 units away, it
    // walks forwards.
    if (std::fabs(mathAngleDiffDeg(o->yaw, heading)) > BACK_UP_ANGLE && aiDistSqXZ(o->position, p) < BACK_UP_DIST_SQ) {
        // Close behind: back up to it rather than turn round.
        chr->moveSpeed = 0.7f * chr->walkSpeed;
        // Backward travel is a negative current speed, while moveSpeed stays positive.
        chr->speedNow = -chr->moveSpeed;
        chrSetMoveMode(o, CHR_MOVE_BACKWARDS);
    } else {
        chrSetMoveMode(o, CHR_MOVE_FORWARDS);
        if (chr->moveSpeed < PATROL_SPEED) chrSetMoveSpeed(o, PATROL_SPEED);
    }
}

i32 aiStepToStandTarget(PropRecord* o, u32 options) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return 0;
    const f32 d2 = aiDistSqXZ(o->position, chr->lastPos);
    // Once in standing mode the character stays in the sliding phase even if it is still short of
    // the point, and does not start walking again.
    if (d2 < SLIDE_ARRIVED_SQ || (chr->moveMode & CHR_MOVE_STANDING)) {
        chr->flags1 |= FLAGS1_POSITIONING;
        chrSetMoveMode(o, CHR_MOVE_STANDING);
        const bool whole = d2 < SLIDE_ARRIVED_SQ || gameTicks > 10;
        // The slide takes a tenth of the remaining way per tick: a 3-tick frame covers 30 percent.
        // Longer frames than 10 ticks take it all, so the slide cannot overshoot.
        const f32 k = whole ? 1.0f : gameTicksF * 0.1f;
        const f32 want[3] = {(chr->lastPos[0] - o->position[0]) * k, (chr->lastPos[1] - o->position[1]) * k,
                             (chr->lastPos[2] - o->position[2]) * k};
        const bool arrived = d2 < SLIDE_ARRIVED_SQ;
        if (!arrived && !(chr->flags2 & FLAGS2_NO_SLIDE_MOVE) && !(chr->flags3 & FLAGS3_NO_SLIDE_MOVE)) {
            const ChrBodyRow* body = bodyOf(chr);
            const Vector3 from = {o->position[0], o->position[1], o->position[2]};
            Vector3 to = {from.x + want[0], from.y + want[1], from.z + want[2]};
            const i32 r = floorMoveChr(chr->slot, &from, &to, body->height, body->radius, nullptr, nullptr, 0, 1);
            const f32 wanted = want[0] * want[0] + want[2] * want[2];
            const f32 dx = to.x - from.x, dz = to.z - from.z;
            // Stuck means a real move was asked for, over 0.01 units, but blocked to under about
            // 0.003. The threshold on the wanted move keeps tiny corrections near the goal from
            // raising the flag.
            if ((r & MOVE_BLOCKED_BITS) && wanted > 0.0001f && dx * dx + dz * dz < 0.00001f) chr->flags1 |= FLAGS1_STUCK;
            // Only x and z are taken; the height is not changed by the slide.
            o->position[0] = to.x, o->position[2] = to.z;
        } else if (!arrived) {
            o->position[0] += want[0], o->position[2] += want[2];
        }
        // The position was written directly, so the room has to be refreshed afterwards.
        chrUpdateRoom(o, 0);
        const bool there = whole;
        const i32 faced = aiTurnToFacing(o, aiTargetFacing(chr));
        return there && faced ? 1 : 0;
    }
    chr->flags1 &= ~FLAGS1_POSITIONING;
    if (d2 < 0.75f * 0.75f) chr->flags2 |= FLAGS2_NEAR_TARGET;
    // Slows a runner to a walk over the last unit, which makes the stop at the point shorter.
    if (d2 < 1.0f && chr->moveSpeed > chr->walkSpeed) chrSetMoveSpeed(o, chr->walkSpeed);
    const bool patrolling = chr->moveSpeed == PATROL_SPEED && animIsPlaying(o, ANIM_PATROL_WALK) &&
                            (chr->moveMode & CHR_MOVE_FORWARDS);
    (void)options;
    // A patrol walk already playing is left alone, so the general choice of locomotion animation
    // does not replace it.
    if (!patrolling) aiLocomotionAnim(o);
    return 0;
}

i32 aiTurnToFacing(PropRecord* o, f32 facing) {
    ChrRecord* chr = chrRecordOf(o);
    ModelInstance* in = o ? o->model.get() : nullptr;
    if (!chr) return 0;
    chr->flags1 |= FLAGS1_POSITIONING;
    const bool turnClass = animCurrentClassIs(o, ANIM_CLASS_TURN) != 0;
    if ((animCurrentClassIs(o, ANIM_CLASS_STAND) || turnClass) && !animHasFlags(o, ANIM_FLAG_NO_TURN, 0)) {
        // A facing of -1 asks for no direction; the turn then only has to come to rest.
        if (facing != -1.0f) {
            const f32 diff = mathAngleDiffDeg(o->yaw, facing);
            if (std::fabs(diff) >= 0.0001f) {
                // An on-the-spot turn is started only when none is playing. If one is already
                // running, or cannot be started, the yaw is steered directly. Either way the
                // result is 0 until a later call finds the angle matched.
                if (turnClass || !aiTurnOnSpot(o, diff)) chrTurnToYaw(o, facing, 0);
                return 0;
            }
            // Sets the wanted yaw to the reached one, so the settled test below does not wait for
            // an older turn goal.
            o->yaw2 = facing;
        }
    }
    if (!turnClass) {
        if (turnSettled(o)) {
            chr->flags1 &= ~FLAGS1_POSITIONING;
            return 1;
        }
        return 0;
    }
    // A turn animation must first blend into the stand; success is reported only on a later call,
    // when the class is no longer the turning one.
    if (in && animIsNearEnd(in, 0.1f)) chrPlayStandAnim(o, 0.1f, 1.0f);
    return 0;
}

// ---- Move requests ------------------------------------------------------------------------------

void aiMoveRequestInit(AiMoveRequest* b, i32 kind, i32 parameter, i32 pad, const f32* point, f32 facing, f32 speed,
                       u32 options) {
    if (!b) return;
    b->kind = kind;
    b->parameter = parameter;
    b->pad = pad;
    b->facing = facing;
    b->speed = speed;
    b->options = options;
    f32 at[3] = {0, 0, 0};
    i32 resolved = -1;
    // A pad that does not resolve makes the request finished from the start, so the first step
    // stands the character still and returns 1.
    b->step = aiResolvePad(pad, &resolved, at) ? 0 : AI_MOVE_STEP_DONE;
    // An explicit point overrides the pad's position. With neither, the point is the origin, but
    // then the step is already marked done.
    if (point) std::memcpy(at, point, sizeof at);
    std::memcpy(b->point, at, sizeof at);
    if (kind == AI_MOVE_KEEP_BAND) {
        std::memcpy(b->best, at, sizeof at);
        // No real point is near this value, so the first update sees a large change and evaluates
        // its point.
        b->asked[0] = b->asked[1] = b->asked[2] = FLT_MAX;
    }
}

void aiMoveRequestSetBand(PropRecord* o, AiMoveRequest* b, i32 row) {
    ChrRecord* chr = chrRecordOf(o);
    if (!b || b->kind != AI_MOVE_KEEP_BAND) return;
    b->parameter = row;
    // The band state's row takes precedence over the parameter in aiMoveRequestStep, so both are
    // changed together.
    if (chr) aiBandOf(chr)->row = aiBandRow(row);
}

void aiMoveRequestUpdate(PropRecord* o, AiMoveRequest* b, i32 pad, const f32* point, f32 facing) {
    ChrRecord* chr = chrRecordOf(o);
    if (!b || !chr) return;
    if (b->kind == AI_MOVE_GO) {
        i32 resolved = -1;
        f32 at[3];
        if (b->step == AI_MOVE_STEP_DONE) {
            // A finished request starts again only when the new pad resolves; otherwise it stays
            // finished.
            if (aiResolvePad(pad, &resolved, at))
                aiMoveRequestInit(b, b->kind, b->parameter, pad, point, facing, b->speed, b->options);
            return;
        }
        if (b->step == 0) {
            aiMoveRequestInit(b, b->kind, b->parameter, pad, point, facing, b->speed, b->options);
            return;
        }
        const f32* p = point ? point : b->point;
        // While walking, the target can simply be swapped, as the route walk receives the pad and
        // point anew on each step.
        if (b->step == 1) {
            b->pad = pad;
            std::memcpy(b->point, p, sizeof b->point);
            b->facing = facing;
            return;
        }
        // In the turning or lining-up phase, a repeated identical order must not restart the
        // approach. Differences below 0.001 count as the same.
        const bool same = pad == b->pad && std::fabs(p[0] - b->point[0]) < 0.001f &&
                          std::fabs(p[1] - b->point[1]) < 0.001f && std::fabs(p[2] - b->point[2]) < 0.001f &&
                          std::fabs(facing - b->facing) < 0.001f;
        if (same) return;
        b->pad = pad;
        std::memcpy(b->point, p, sizeof b->point);
        b->facing = facing;
        // Lining up goes on towards the new stand target without changing step; a plain turn goes
        // back to walking.
        if (b->options & AI_MOVE_LINE_UP) aiSetStandTarget(o, b->point, b->facing, 0);
        else b->step = 1;
        return;
    }
    if (b->kind == AI_MOVE_KEEP_BAND) {
        if (b->step == AI_MOVE_STEP_DONE) b->step = 0;
        b->facing = facing;
        if (!point) return;
        const f32 dx = point[0] - b->asked[0], dy = point[1] - b->asked[1], dz = point[2] - b->asked[2];
        // The point is looked at again only after moving more than 0.05 units, whose square is
        // 0.0025, which saves a floor test on each small shift. Written as a negation, it also
        // returns when the sum is not a number.
        if (!(dx * dx + dy * dy + dz * dz > 0.0025f)) return;
        f32 p[3] = {point[0], point[1], point[2]};
        bool usable = routeDropToFloor(p) != 0;
        if (!usable) {
            const PadRecord* pr = padGetByNumber(pad);
            if (pr) {
                const f32 at[3] = {point[0], pr->y, point[2]};
                const f32 cx = b->best[0] - point[0], cy = b->best[1] - point[1], cz = b->best[2] - point[2];
                const f32 nx = pr->x - point[0], ny = pr->y - point[1], nz = pr->z - point[2];
                // Without floor under the point, its pad serves instead, but only if nearer to the
                // point than the best so far. With the point at x = 10, best at 4 and the pad at
                // 7, 9 is less than 36 and the pad is taken.
                if (nx * nx + ny * ny + nz * nz < cx * cx + cy * cy + cz * cz) {
                    p[0] = pr->x, p[1] = pr->y, p[2] = pr->z;
                    usable = true;
                }
                (void)at;
            }
        }
        if (usable) {
            std::memcpy(b->best, p, sizeof p);
            b->pad = pad;
        }
        // Remembered even when no usable place was found, so the same point is not tried again
        // until it moves.
        std::memcpy(b->asked, point, sizeof b->asked);
        return;
    }
    // Other kinds follow the point at the patrol speed.
    chrSetMoveSpeed(o, PATROL_SPEED);
    if (!point) return;
    aiRouteWalk(o, pad, point, 0);
    aiLocomotionAnim(o);
}

i32 aiMoveRequestStep(PropRecord* o, AiMoveRequest* b) {
    ChrRecord* chr = chrRecordOf(o);
    if (!b || !chr) return 1;
    if (b->step == AI_MOVE_STEP_DONE) {
        chrSetMoveMode(o, CHR_MOVE_STANDING);
        aiLocomotionAnim(o);
        setMoveTarget(chr, o->position);
        return 1;
    }
    if (b->kind == AI_MOVE_GO) {
        bool done = false;
        switch (b->step) {
        case 0:
            // Falls into the walk so that no frame is lost on starting.
            b->step = 1;
            [[fallthrough]];
        case 1: {
            chrSetMoveSpeed(o, b->speed);
            const i32 there = aiRouteWalk(o, b->pad, b->point, b->options);
            // Lining up may begin before the route walk reports arrival: on the goal pad and
            // within one unit, the slide does the rest.
            const bool close = (b->options & AI_MOVE_LINE_UP) && chr->curPad == b->pad &&
                               aiDistSqXZ(o->position, b->point) < 1.0f;
            if (there || close) {
                if (b->options & AI_MOVE_LINE_UP) {
                    aiSetStandTarget(o, b->point, b->facing, 0);
                    b->step = 3;
                } else if (b->facing != -1.0f) {
                    b->step = 2;
                } else {
                    done = true;
                }
            }
            aiLocomotionAnim(o);
            break;
        }
        case 2:
            chrSetMoveMode(o, CHR_MOVE_STANDING);
            // Pins the move target to the spot so the character does not drift while turning.
            setMoveTarget(chr, o->position);
            done = aiTurnToFacing(o, b->facing) != 0;
            break;
        case 3:
            done = aiStepToStandTarget(o, b->options) != 0;
            break;
        default:
            break;
        }
        if (!done) return 0;
        // Later calls take the done branch at the top and keep the character standing until the
        // request is updated.
        b->step = AI_MOVE_STEP_DONE;
        return 1;
    }
    if (b->kind != AI_MOVE_KEEP_BAND) return 1;
    AiBandState* band = aiBandOf(chr);
    const f32* row = band->row ? band->row : aiBandRow(b->parameter);
    // The margin and the far limit. Without a row both are 0, so any distance from the point
    // counts as too far and the character walks to it.
    const f32 minimum = row ? row[0] : 0.0f, maximum = row ? row[2] : 0.0f;
    const f32 d = std::sqrt(aiDistSqXZ(o->position, b->best));
    switch (b->step) {
    case 0:
        standStill(o, chr);
        chrSetMoveSpeed(o, 0.0f);
        aiInitBand(band, row);
        b->step = 1;
        return 0;
    case 1: {
        const i32 r = aiKeepDistance(o, b->best, band, (b->options & AI_MOVE_AIM_IN_BAND) ? 1 : 0);
        // The margin keeps the two steps from flickering. With far 10 and margin 1, the walk back
        // starts beyond 11 and ends below 9.
        if ((r & 1) || d > maximum + minimum || (chr->flags1 & FLAGS1_STUCK)) b->step = 2;
        // Returning 1 here means stopped for now; the step is not marked done, so the request
        // stays live and the next call can move again.
        return (r & 2) ? 1 : 0;
    }
    case 2: {
        chrSetMoveSpeed(o, chr->runSpeed);
        const i32 there = aiRouteWalk(o, b->pad, b->best, 0);
        aiLocomotionAnim(o);
        // Despite its name, aiPointBlocked answers 1 when the way on is free. Distance, free way
        // and a nonzero band mode are all needed before holding resumes.
        if (d < maximum - minimum && aiPointBlocked(o, b->best) && aiKeepDistanceMode(o, b->best, band, nullptr) != 0) {
            band->mode = AI_BAND_FAR;
            b->step = 1;
            return 0;
        }
        if (there) {
            const f32 heading = aiHeadingTo(o->position, b->best);
            // At the end of the route the character faces the point before the stand is played and
            // 1 returned.
            if (aiTurnToFacing(o, heading) && turnSettled(o)) {
                chrPlayStandAnim(o, 0.25f, 1.0f);
                return 1;
            }
        }
        return 0;
    }
    default:
        return 1;
    }
}

// ---- Bands and blocked ways -------------------------------------------------------------------------

void aiInitBand(AiBandState* band, const f32* row) {
    if (!band) return;
    // Puts the last change 1000 ticks before the start of the level clock, so it reads as long
    // past even on the first tick.
    band->tick = -1000;
    band->mode = AI_BAND_HOLD;
    band->value = 0.0f;
    band->row = row;
}

i32 aiRouteBlockedAhead(PropRecord* o, const f32* point) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return 0;
    f32 saved[3];
    // The tests read the move target from the record, so the given point is lent to lastPos and
    // the old value restored before returning.
    std::memcpy(saved, chr->lastPos, sizeof saved);
    if (point) setMoveTarget(chr, point);
    i32 blocked = 0;
    const PadLink* link = padFindLink(chr->curPad, chr->nextPad);
    // A door on the way is not asked yet: the passages and the special walls.
    if (link && !(link->word & 0x44) && chrPassageWouldWait(chrPassageRequest(chr, 0), chr)) blocked = 1;
    // The wall test runs only if no passage already blocks, and not while the bottleneck flag is
    // set.
    if (!blocked && !(chr->flags1 & FLAGS1_BOTTLENECK) && aiCheckSpecialWall(o, 0)) blocked = 1;
    std::memcpy(chr->lastPos, saved, sizeof saved);
    return blocked;
}

i32 aiPointBlocked(PropRecord* o, const f32* point) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !point) return 0;
    const i32 cur = chr->curPad, next = chr->nextPad, prev = chr->prevPad;
    f32 pos[3], target[3];
    std::memcpy(pos, o->position, sizeof pos);
    std::memcpy(target, chr->lastPos, sizeof target);
    // The character is placed at the point only for the test. Everything saved above must be
    // restored before returning, or it would really have jumped there. The pads are not changed
    // for the test, so the passage asked about is still the one between its current and next pad.
    std::memcpy(o->position, point, sizeof pos);
    const i32 blocked = aiRouteBlockedAhead(o, point);
    std::memcpy(o->position, pos, sizeof pos);
    chr->curPad = cur, chr->nextPad = next, chr->prevPad = prev;
    std::memcpy(chr->lastPos, target, sizeof target);
    return blocked ? 0 : 1;
}
