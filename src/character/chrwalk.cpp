// Walking a character's route through the pads and the movement services around it: the
// one-way passages on the way, the speed controller and its creep, the stuck detector, the
// turn on the spot, the pad recovery, the waiting-spot shift and the moving floors.
#include "character/chrwalk.h"

#include "anim/anim.h"
#include "bg/bg.h"
#include "character/chrleadanim.h"
#include "character/chrpassage.h"
#include "character/chrrecord.h"
#include "core/maths.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "enemy/aichr.h"
#include "enemy/aihelpers.h"
#include "enemy/aimovehelp.h"
#include "enemy/aipopulation.h"
#include "enemy/aiwall.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/move.h"
#include "world/pad.h"
#include "world/route.h"

#include <cmath>
#include <cstring>

namespace {

// Degrees in one radian: floorEdgeOf divides by it to turn a yaw into radians, and
// chrMoveWithFloorEdge multiplies by it to turn a heading change back into degrees.
constexpr f32 DEG = 57.29578f;
// The prefix tells which word of the record a bit belongs to (flags1, flags2 or flags3); the same
// value means something else in another word, 0x2 for example.
constexpr u32 FLAGS1_STUCK = 0x1, FLAGS1_POSITIONING = 0x1000, FLAGS1_BOTTLENECK = 0x2000;
constexpr u32 FLAGS2_RENEWED = 0x2, FLAGS2_WIDE_STUCK = 0x10, FLAGS2_BUSY = 0x200, FLAGS2_OBSTACLE = 0x400;
constexpr u32 FLAGS3_STEER_HELD = 0x1, FLAGS3_NO_OBSTACLE = 0x2, FLAGS3_NO_TURN = 0x4, FLAGS3_SLOWED = 0x8,
              FLAGS3_HALT = 0x40;
constexpr u32 RECOVER_BLOCKING = 0x42304;      // behaviours 2, 8, 9, 13 and 18
// A slowed character keeps at least this speed for the first 0.3 seconds, 18 ticks at 60 a second,
// before aiSpeedControl lets it drop to zero.
constexpr f32 CREEP = 0.5f, CREEP_SECONDS = 0.3f;
constexpr f32 STUCK_PERIOD = 0.75f;
// Squared ground distance: a goal that moved by up to 0.1 keeps the plan. A shift of 0.08 gives
// 0.0064 and stays, one of 0.2 gives 0.04 and replans.
constexpr f32 PLAN_MOVED_SQ = 0.01f;
constexpr i32 RECOVER_CANDIDATES = 20;
constexpr u32 RAY_FLAGS = 120;
constexpr i32 ANIM_TURN90_L = 480, ANIM_TURN90_R = 481, ANIM_45_ACW = 482, ANIM_45_CW = 483;
constexpr i32 ANIM_SAD_TURN_R = 731, ANIM_SAD_TURN_L = 730, ANIM_COMPANION_TURN_R = 724, ANIM_COMPANION_TURN_L = 723;
constexpr u32 KIND_SAD = 0x800, KIND_COMPANION = 1u << 21;
// Tested against the upper 32 bits of the leading animation's flags, after the shift in
// aiSpeedControl.
constexpr u32 ANIM_FLAG_TURN_SLOWS = 0x40000;  // the current animation slows for sharp turns

constexpr i32 T_STUCK = 1;                     // the stuck detector's timer, seconds

// The level clock in ticks.
i32 now() { return static_cast<i32>(gameLevelTicks); }

// Stops exactly on the goal instead of swinging around it: 0.9 towards 1.0 by 0.25 gives 1.0. The
// step must not be negative.
f32 toward(f32 v, f32 goal, f32 step) {
    if (v < goal) return v + step > goal ? goal : v + step;
    return v - step < goal ? goal : v - step;
}

// Squared and on the ground plane only, so callers compare with squared radii and a height
// difference never counts.
f32 distSqXZ(const f32* a, const f32* b) {
    const f32 dx = a[0] - b[0], dz = a[2] - b[2];
    return dx * dx + dz * dz;
}

// An 11-point tuning curve read piecewise-linearly over 0..1, clamped at both ends.
f32 curveAt(const f32* curve, f32 x) {
    constexpr i32 last = 10;
    const f32 t = x * static_cast<f32>(last);
    // Written as a negated test so that a NaN also ends here and never reaches the integer
    // conversion below.
    if (!(t > 0.0f)) return curve[0];
    if (t >= static_cast<f32>(last)) return curve[last];
    // For x = 0.25, t is 2.5, so the result lies halfway between points 2 and 3. The clamp above
    // keeps i + 1 within the 11 points.
    const i32 i = static_cast<i32>(t);
    return curve[i] + (curve[i + 1] - curve[i]) * (t - static_cast<f32>(i));
}

// Sets both copies of the move point and nothing else; aiSetMovePoint also drops the point to the
// floor, clears stuckExpect and renews the approach direction.
void setMovePointTo(ChrRecord* chr, const f32* p) {
    std::memcpy(chr->aiPos, p, sizeof chr->aiPos);
    std::memcpy(chr->lastPos, p, sizeof chr->lastPos);
}

void padPos(const PadRecord* p, f32* out) { out[0] = p->x, out[1] = p->y, out[2] = p->z; }

// The move point goes to the character's own position along with the mode, so no old target is
// left to steer for while it stands.
void stand(PropRecord* o, ChrRecord* chr) {
    chrSetMoveMode(o, CHR_MOVE_STANDING);
    setMovePointTo(chr, o->position);
}

// A ray from the feet raised by 0.25 that meets nothing.
bool rayClear(const PropRecord* o, const f32* to) {
    const Vector3 start = {o->position[0], o->position[1] + 0.25f, o->position[2]};
    // The height difference is taken from the unraised feet, so the ray also ends 0.25 above the
    // target and runs parallel to the straight line between the two.
    const Vector3 delta = {to[0] - start.x, to[1] - o->position[1], to[2] - start.z};
    Vector3 point, normal;
    i32 endRoom = 0;
    return bgRayCastObjects(o->room, &start, &delta, 0, &point, &normal, &endRoom, RAY_FLAGS, 0, 0) == nullptr;
}

// The next pad reached: it becomes the current pad and the step of the plan is consumed.
void reachNextPad(ChrRecord* chr) {
    // The old pad must be saved before curPad is overwritten. plannedFrom still names the old pad
    // afterwards, so aiRouteWalk replans on its next call unless aiRouteWalkNextPoint has renewed
    // it.
    chr->prevPad = chr->curPad;
    chr->curPad = chr->nextPad;
    if (chr->zoneStepsLeft > 0) --chr->zoneStepsLeft;
    chr->routeFollower.progress = 1;
    chr->passagePad = -1;
}

}  // namespace

// ---- The route walk ---------------------------------------------------------------------------

i32 aiRouteWalkNextPoint(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return 0;
    const i32 next = chrRouteAdvance(o, chr, 0);
    // Stored before it is checked, because aiRouteWalk reads the negative values: -1 means nothing
    // more to walk, any other negative makes the character stand and wait.
    chr->nextPad = next;
    const PadRecord* p = next >= 0 ? padGetByNumber(next) : nullptr;
    if (!p) return 0;
    f32 at[3];
    padPos(p, at);
    // On the last pad the walk aims at the exact point the caller gave, not at the pad's centre.
    if (next == chr->destPad && chr->routeFollower.valid) std::memcpy(at, chr->routeFollower.destPos, sizeof at);
    aiSetMovePoint(o, at);
    chr->routeFollower.plannedFrom = chr->curPad;
    chr->routeFollower.nextWaypoint = next;
    return 1;
}

// Decides whether a character held at a passage may go on: its handle must be in the passage's
// passing list. The caller reads the outcome from FLAGS1_BOTTLENECK, which is cleared when the way
// is free or there is no passage, and stays set while it has to wait.
void aiReturnToBottleneck(PropRecord* o, void* passage) {
    ChrRecord* chr = chrRecordOf(o);
    PadPassage* p = static_cast<PadPassage*>(passage);
    if (!chr) return;
    chr->flags2 |= FLAGS2_RENEWED;
    chr->flags1 &= ~FLAGS1_POSITIONING;
    if (!p) {
        chr->flags1 &= ~FLAGS1_BOTTLENECK;
        return;
    }
    for (i32 i = 0; i < p->countPassing; ++i) {
        if (p->passing[i] != o->handle) continue;
        // Our turn: go on through the passage.
        chr->flags1 &= ~FLAGS1_BOTTLENECK;
        // Waiting had put the move point on the character itself, so it has to be aimed at the
        // next pad again before walking resumes.
        if (const PadRecord* next = padGetByNumber(chr->nextPad)) {
            f32 at[3];
            padPos(next, at);
            setMovePointTo(chr, at);
        }
        chrSetMoveMode(o, CHR_MOVE_FORWARDS);
        return;
    }
    // Not yet: wait where we stand, facing the passage.
    stand(o, chr);
    // The shift must follow stand, which has just reset lastPos to the character's position;
    // repeated calls therefore do not add up their half units.
    if (chrWaitShiftWanted(o)) chrShiftWaitSpot(o);
}

// One step of the walk, meant to be called again until it returns 1 for arrival; 0 covers both
// still walking and unable to walk. A negative pad means the current pad, a point replaces the
// goal pad's centre, and option bit 8 walks backwards. Each call checks the plan, aims at the next
// pad and consumes that pad once it is within reach.
i32 aiRouteWalk(PropRecord* o, i32 pad, const f32* point, u32 options) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return 0;
    chr->flags1 &= ~FLAGS1_POSITIONING;
    chrSetMoveMode(o, (options & 8) ? CHR_MOVE_BACKWARDS : CHR_MOVE_FORWARDS);
    if (chr->curPad < 0) return 0;
    if (chr->flags1 & FLAGS1_BOTTLENECK) {
        aiReturnToBottleneck(o, chr->passage.get());
        // Tested a second time because the call above clears the flag when it is this character's
        // turn; only one still waiting leaves here.
        if (chr->flags1 & FLAGS1_BOTTLENECK) {
            aiLocomotionAnim(o);
            return 0;
        }
    }
    const i32 goalPad = pad >= 0 ? pad : chr->curPad;
    const PadRecord* goalRec = padGetByNumber(goalPad);
    if (!goalRec) return 0;
    f32 goal[3];
    padPos(goalRec, goal);
    if (point) std::memcpy(goal, point, sizeof goal);

    ChrRouteFollower& f = chr->routeFollower;
    // The plan holds while the goal pad is the same and it was made from the current pad. The
    // distance test matters only before the first pad is reached and without an explicit point,
    // since progress or valid alone satisfies the last condition.
    const bool valid = chr->destPad == goalPad && f.plannedFrom == chr->curPad &&
                       (f.progress || f.valid || distSqXZ(goal, f.destPos) <= PLAN_MOVED_SQ);
    if (!valid) {
        // destPad, destPos and valid must be in place before aiRouteWalkNextPoint runs, which
        // compares the next pad with destPad and may take destPos as the aim.
        chr->destPad = goalPad;
        chrRouteReset(chr);
        std::memcpy(f.destPos, goal, sizeof goal);
        f.valid = point ? 1 : 0;
        chr->flags1 &= ~0x200u;
        if (chr->curPad == goalPad) {
            chr->nextPad = -1;
        } else {
            aiRouteWalkNextPoint(o);
            // Also set when no next pad was found, a case in which aiRouteWalkNextPoint returns
            // before setting it, so that the plan still counts as made from this pad.
            f.plannedFrom = chr->curPad;
        }
    }
    if (chr->curPad == goalPad || chr->nextPad < 0) {
        if (chr->curPad == goalPad || chr->nextPad == -1) {
            // There, or nothing more to walk: the last leg to the goal point itself.
            const f32 d2 = distSqXZ(o->position, goal);
            // On the goal pad the character walks on until it is within half the pad size of the
            // goal: for size 2, until the squared distance is at most 1. With nextPad at -1 away
            // from the goal pad, the walk ends with 1 whatever the distance.
            if (chr->curPad == goalPad && d2 > padGetSize(goalRec) * padGetSize(goalRec) * 0.25f) {
                setMovePointTo(chr, goal);
                return 0;
            }
            chrRouteReset(chr);
            stand(o, chr);
            return 1;
        }
        // A blocked pad or no route: stand where we are until a way opens.
        stand(o, chr);
        return 0;
    }
    const PadRecord* next = padGetByNumber(chr->nextPad);
    if (!next) return 0;
    f32 at[3];
    padPos(next, at);
    // Uses this call's goal rather than the stored destPos, so the last leg follows a goal that
    // moves while the plan is kept.
    if (chr->nextPad == goalPad) std::memcpy(at, goal, sizeof at);
    setMovePointTo(chr, at);
    const f32 radius = padGetSize(next);
    if (distSqXZ(o->position, at) <= radius * radius) {
        reachNextPad(chr);
        // Reaching the goal pad is not yet arrival unless the goal itself is within
        // ROUTE_POINT_SIZE. Otherwise the next call replans from the goal pad and takes the last
        // leg above.
        if (chr->curPad == goalPad) return distSqXZ(o->position, goal) <= ROUTE_POINT_SIZE * ROUTE_POINT_SIZE ? 1 : 0;
        if (!aiRouteWalkNextPoint(o)) return 0;
    }
    // The passage through the next pad, one direction at a time; a special wall on the way
    // hands the walk over to its crossing.
    if (chrPassageRequest(chr, 1) && (chr->flags1 & FLAGS1_BOTTLENECK)) stand(o, chr);
    else if (!(chr->flags1 & FLAGS1_BOTTLENECK)) aiCheckSpecialWall(o, 1);
    return 0;
}

// Takes the record's run speed first, then does one walk step to the pad's centre; the result is
// that of aiRouteWalk.
i32 chrRunToPad(PropRecord* o, i32 pad) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return 0;
    chrSetMoveSpeed(o, chr->runSpeed);
    return aiRouteWalk(o, pad, nullptr, 0);
}

void aiSetMovePoint(PropRecord* o, const f32* point) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return;
    // Setting the same point every frame must not clear stuckExpect or renew the direction. Only x
    // and z are compared, so a change of height alone is ignored as well.
    if (std::fabs(point[0] - chr->aiPos[0]) <= 1e-6f && std::fabs(point[2] - chr->aiPos[2]) <= 1e-6f) return;
    f32 p[3] = {point[0], point[1], point[2]};
    routeCanDropToFloor(p, 0);
    setMovePointTo(chr, p);
    chr->stuckExpect = 0.0f;
    // The way from the point back to the character, to tell when it has been passed.
    f32 dir[2] = {o->position[0] - p[0], o->position[2] - p[2]};
    const f32 l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
    // When the character stands on the point, the direction stays zero instead of being divided by
    // zero.
    if (l > 0.0f) dir[0] /= l, dir[1] /= l;
    aiSetMoveDirection(chr, dir);
}

// ---- Speed and stuck ----------------------------------------------------------------------------

void chrSetMoveSpeed(PropRecord* o, f32 speed) {
    ChrRecord* chr = chrRecordOf(o);
    // Repeating the current speed changes nothing, which keeps the reduced moveSpeed2 that
    // aiSpeedControl may have set.
    if (!chr || std::fabs(speed - chr->moveSpeed) <= 0.0001f) return;
    chr->moveSpeed = chr->moveSpeed2 = speed;
}

// Works with three speeds: moveSpeed is what was asked for, moveSpeed2 the target after slowing
// for obstacles and turns, and speedNow the actual speed, which approaches its target by at most
// one step per call.
void aiSpeedControl(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return;
    // Read before the flag is cleared, so the creep below can tell a slowdown that goes on from
    // one that has just begun.
    const bool wasSlowed = chr->flags3 & FLAGS3_SLOWED;
    chr->flags3 &= ~FLAGS3_SLOWED;
    f32 out = chr->moveSpeed;
    // A halt lasts for one call: it zeroes the target, leaves speedNow alone and clears its own
    // flag.
    if (chr->flags3 & FLAGS3_HALT) {
        chr->moveSpeed2 = 0.0f;
        chr->flags3 &= ~FLAGS3_HALT;
        return;
    }
    if (chr->moveMode & CHR_MOVE_FALLING) {
        chr->moveSpeed2 = chr->speedNow;
        return;
    }
    const f32 step = gameTicksF * chr->speedAccel;
    if (chr->moveMode & CHR_MOVE_FORWARDS) {
        if (!(chr->flags3 & (FLAGS3_NO_OBSTACLE | FLAGS3_NO_TURN | FLAGS3_STEER_HELD)) && !(chr->flags2 & FLAGS2_BUSY) &&
            chr->moveSpeed > 0.0f) {
            f32 obstacle = 1.0f;
            if (!(chr->behaviour[0] & (1u | (1u << 26)))) {
                chr->flags2 |= FLAGS2_OBSTACLE;
                ChrProbeResult* worst = nullptr;
                for (ChrProbeResult& p : chr->probes)
                    if (!worst || p.clearance < worst->clearance) worst = &p;
                // Both probe bits must be set and the result must be less than 30 ticks old, or
                // the obstacle is ignored. It must also be nearer than the move point, as one
                // beyond it is not in the way.
                const bool valid = (chr->probeFlags & 3) == 3 && now() - chr->probeTick < 30;
                const f32 toPoint = distSqXZ(o->position, chr->aiPos);
                if (valid && worst->clearance > 0.0f && std::fabs(worst->lateral) < 0.55f && worst->distSq < toPoint &&
                    !chrProbeHitMovable(worst))
                    obstacle = 1.0f - curveAt(aiTuning().curveE, (1.0f - std::fabs(worst->lateral)) * worst->clearance);
            }
            f32 turn = 1.0f;
            if (!(chr->flags3 & FLAGS3_NO_TURN) && (chrLeadingAnimFlags(o) >> 32 & ANIM_FLAG_TURN_SLOWS)) {
                // The turn as a share of a half circle: 45 degrees gives 0.25. It is doubled to
                // 0.5 when the character is no longer on the approach side of the move point, so a
                // sharp turn back slows it more.
                f32 t = std::fabs(chr->moveTurnDiff) / 180.0f;
                const f32 ox = o->position[0] - chr->aiPos[0], oz = o->position[2] - chr->aiPos[2];
                const f32 d = std::sqrt(ox * ox + oz * oz);
                f32 dir[2];
                aiMoveDirection(chr, dir);
                // On the move point itself there is nothing to divide by: that counts as past it.
                if (d < 1e-6f || (ox * dir[0] + oz * dir[1]) / d < 0.25f) t *= 2.0f;
                turn = 1.0f - curveAt(aiTuning().curveB, t);
            }
            out *= turn * obstacle;
            if (out < CREEP && out < chr->moveSpeed) {
                chr->flags3 |= FLAGS3_SLOWED;
                // With a wanted speed of 1 and factors that give 0.3, the first call notes the
                // tick and yields 0.5. Later calls keep 0.5 until 18 ticks have passed, then yield
                // 0. slowedTick stays at the start of the slowdown, which aiStuckCheck relies on.
                if (!wasSlowed) {
                    chr->slowedTick = now();
                    out = CREEP;
                } else {
                    out = static_cast<f32>(now() - chr->slowedTick) < CREEP_SECONDS * 60.0f ? CREEP : 0.0f;
                }
            }
        }
        chr->moveSpeed2 = out;
        chr->speedNow = toward(chr->speedNow, out, step);
    } else if (chr->moveMode & CHR_MOVE_BACKWARDS) {
        chr->moveSpeed2 = out;
        // Backward speed is negative in speedNow while moveSpeed stays a magnitude, so the result
        // is clamped to plus or minus moveSpeed.
        chr->speedNow -= step;
        if (chr->speedNow < -chr->moveSpeed) chr->speedNow = -chr->moveSpeed;
        if (chr->speedNow > chr->moveSpeed) chr->speedNow = chr->moveSpeed;
    } else {
        chr->moveSpeed2 = out;
        // Standing brakes step by step instead of stopping dead; in any other remaining mode
        // speedNow is left as it is.
        if (chr->moveMode & CHR_MOVE_STANDING) chr->speedNow = toward(chr->speedNow, 0.0f, step);
    }
}

// Compares the position with the one noted at the last check, once per 0.75 seconds of the timer.
// FLAGS1_STUCK is cleared on every call, so it can be seen only between the call that found the
// character stuck and the next one.
void aiStuckCheck(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return;
    chr->flags1 &= ~FLAGS1_STUCK;
    if (chr->timers[T_STUCK] < STUCK_PERIOD) return;
    // Distance that must be covered within one period to count as moving: 0.05 normally, 0.45 with
    // the wide flag.
    const f32 tol = (chr->flags2 & FLAGS2_WIDE_STUCK) ? 0.45f : 0.05f;
    f32* last = chr->stuckPos;
    const f32 dx = o->position[0] - last[0], dy = o->position[1] - last[1], dz = o->position[2] - last[2];
    const f32 d2 = dx * dx + dy * dy + dz * dz;
    bool stuck = false;
    const bool moving = (chr->moveMode & (CHR_MOVE_FORWARDS | CHR_MOVE_BACKWARDS)) && chr->speedNow != 0.0f;
    // A character slowed for 180 ticks, 3 seconds, is stuck even if it still creeps; this test
    // does not depend on the distance covered.
    if ((chr->flags3 & FLAGS3_SLOWED) && now() - chr->slowedTick >= 180) stuck = true;
    else if (moving && !(chr->flags3 & FLAGS3_STEER_HELD) && d2 < tol * tol) stuck = true;
    if (stuck) {
        chr->flags1 |= FLAGS1_STUCK;
        // Counts repeats only while the behaviour word is exactly 0x40; being stuck in any other
        // behaviour sets it back to 0.
        chr->stuckRepeat = chr->behaviour[0] == 0x40 ? chr->stuckRepeat + 1 : 0;
    }
    // Timer and position restart together, so the next distance again spans one period.
    chr->timers[T_STUCK] = 0.0f;
    std::memcpy(last, o->position, sizeof(f32) * 3);
    if (chr->stuckCount > 0) --chr->stuckCount;
}

i32 aiCanTurnOnSpot(PropRecord* o, f32 angle, i32 needNoBlend, f32 limit) {
    ModelInstance* in = o ? o->model.get() : nullptr;
    if (!in || (needNoBlend && animIsBlending(in)) || !animCurrentKindIs(o, 0)) return 0;
    // The angle is in degrees. A limit below 45 has no effect, since the last test demands more
    // than 45 anyway.
    if (std::fabs(angle) <= limit) return 0;
    return std::fabs(angle) > 45.0f ? 1 : 0;
}

// Turns by a fixed 45 or 90 degrees to match the animation, not by the angle asked: 60 turns 45
// and 120 turns 90, leaving the rest to a later call. The two special kinds turn 45 at a time
// whatever the angle.
i32 aiTurnOnSpot(PropRecord* o, f32 angle) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !aiCanTurnOnSpot(o, angle, 1, 45.0f)) return 0;
    const bool right = angle > 0.0f;
    i32 id;
    f32 step;
    if (chr->kind & KIND_SAD) id = right ? ANIM_SAD_TURN_R : ANIM_SAD_TURN_L, step = 45.0f;
    else if (chr->kind & KIND_COMPANION) id = right ? ANIM_COMPANION_TURN_R : ANIM_COMPANION_TURN_L, step = 45.0f;
    else if (std::fabs(angle) < 90.0f) id = right ? ANIM_45_CW : ANIM_45_ACW, step = 45.0f;
    else id = right ? ANIM_TURN90_R : ANIM_TURN90_L, step = 90.0f;
    animPlay(o, id, step == 90.0f ? 0.25f : 0.1f, 1.0f);
    // A right turn lowers the yaw, and the floor wraps it into 0 to 360: from 30, a right turn of
    // 90 gives -60, which becomes 300.
    f32 y = o->yaw2 + (right ? -step : step);
    y -= std::floor(y / 360.0f) * 360.0f;
    o->yaw2 = y;
    return 1;
}

// ---- Pads -------------------------------------------------------------------------------------

void chrPadRecover(i32 slot) {
    // Checks that the character can still get to its current pad and, if not, moves it over to the
    // nearest pad with a clear ray. With no such pad, curPad stays as it was.
    ChrRecord* records = chrRecords();
    if (!records || slot < 0 || slot >= chrRecordCount()) return;
    ChrRecord* chr = &records[slot];
    PropRecord* o = chr->obj.get();
    const PadRecord* p = o ? padGetByNumber(chr->curPad) : nullptr;
    if (!p || (chr->behaviour[0] & RECOVER_BLOCKING)) return;
    const f32 at[3] = {p->x, p->y, p->z};
    // A pad at most 0.25 above the feet is tested by moving the body's height and radius towards
    // it, and ending within 0.45 of it (0.2025 squared) is good enough. A higher pad is tested by
    // the ray alone.
    if (p->y - o->position[1] <= 0.25f) {
        const ChrBodyRow* body = chrBodyRow(chr->body);
        const Vector3 from = {o->position[0], o->position[1], o->position[2]};
        Vector3 to = {p->x, p->y, p->z};
        floorMoveChrAltCore(-1, &from, &to, body->height, body->radius, nullptr, 0, 0x200008, 0, 0);
        const f32 dx = to.x - p->x, dy = to.y - p->y, dz = to.z - p->z;
        if (dx * dx + dy * dy + dz * dz < 0.2025f) return;
    } else if (rayClear(o, at)) {
        return;
    }
    i32 candidates[RECOVER_CANDIDATES];
    i32 n = padFindWithinRadius(o->position, 4.0f, RECOVER_CANDIDATES, candidates);
    // The wider search runs only when the first finds no pad at all, not when the pads it found
    // turn out to be blocked.
    if (n <= 0) n = padFindWithinRadius(o->position, 8.0f, RECOVER_CANDIDATES, candidates);
    i32 best = -1;
    f32 bestD = 0.0f;
    for (i32 i = 0; i < n; ++i) {
        const PadRecord* c = padGetByNumber(candidates[i]);
        if (!c) continue;
        const f32 cp[3] = {c->x, c->y, c->z};
        if (!rayClear(o, cp)) continue;
        const f32 dx = c->x - o->position[0], dy = c->y - o->position[1], dz = c->z - o->position[2];
        const f32 d = dx * dx + dy * dy + dz * dz;
        if (best < 0 || d < bestD) best = candidates[i], bestD = d;
    }
    if (best < 0) return;
    chr->curPad = best;
    // The old plan started from the pad just given up, so it is dropped with it.
    chrRouteReset(chr);
}

void chrPadRecover(PropRecord* o) {
    if (const ChrRecord* chr = chrRecordOf(o)) chrPadRecover(chr->slot);
}

i32 chrWaitShiftWanted(PropRecord* o) {
    const ChrRecord* chr = chrRecordOf(o);
    if (!chr || chr->curPad < 0 || chr->nextPad < 0) return 0;
    // Somebody else steps along the same pair of pads, or the next pad is crowded.
    if (!aiPairListHas(chr->nextPad, chr->curPad) && aiDoorCrowding(chr->nextPad) <= 1.0f) return 0;
    // A current pad in a zone group with flag 0x1 forbids the shift even when the way is
    // contested.
    return padZoneInFlaggedGroup(padGetZone(padGetByNumber(chr->curPad)), 0x1) ? 0 : 1;
}

void chrShiftWaitSpot(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !chrWaitShiftWanted(o)) return;
    const PadRecord* a = padGetByNumber(chr->curPad);
    const PadRecord* b = padGetByNumber(chr->nextPad);
    if (!a || !b) return;
    f32 dx = b->x - a->x, dz = b->z - a->z;
    const f32 l2 = dx * dx + dz * dz;
    if (l2 >= 1e-7f) {
        const f32 l = std::sqrt(l2);
        dx /= l, dz /= l;
    }
    // (-dz, dx) is the direction to the next pad turned by a quarter: with the next pad along +x,
    // the spot moves 0.5 along +z. Only lastPos moves; aiPos keeps the unshifted point.
    chr->lastPos[0] += 0.5f * -dz;
    chr->lastPos[2] += 0.5f * dx;
}

// ---- Moving floors ------------------------------------------------------------------------------

namespace {

// The object a character stood on at its last step and that object's edge as the character saw
// it then: from its position to the point one ahead of it along its yaw.
struct ChrFloorSeen {
    u32 handle;
    f32 from[3], to[3];
};
// Indexed by the record's slot; handle 0 means that nothing was stood on at the last step.
ChrFloorSeen s_floorSeen[CHR_RECORDS];

// The edge is one unit long and the yaw is in degrees: yaw 0 points along +z, yaw 90 along +x.
void floorEdgeOf(const PropRecord* p, f32* from, f32* to) {
    const f32 a = p->yaw / DEG;
    std::memcpy(from, p->position, 3 * sizeof(f32));
    to[0] = from[0] + std::sin(a), to[1] = from[1], to[2] = from[2] + std::cos(a);
}

}  // namespace

// Splits the offset from the old edge's start into parts along and across the edge, then rebuilds
// it on the new edge. If an edge at the origin turns from +z to +x, a character at x = 2, z = 0
// has along 0 and across 2, lands at x = 0, z = -2 and gains 90 degrees of yaw.
void chrMoveWithFloorEdge(const f32* prevFrom, const f32* prevTo, const f32* curFrom, const f32* curTo, f32* pos,
                          f32* yaw) {
    f32 ex = prevTo[0] - prevFrom[0], ez = prevTo[2] - prevFrom[2], fx = curTo[0] - curFrom[0], fz = curTo[2] - curFrom[2];
    const f32 le = std::sqrt(ex * ex + ez * ez), lf = std::sqrt(fx * fx + fz * fz);
    // An edge without length has no direction, so position and yaw are left alone.
    if (le == 0.0f || lf == 0.0f) return;
    ex /= le, ez /= le, fx /= lf, fz /= lf;
    const f32 ox = pos[0] - prevFrom[0], oz = pos[2] - prevFrom[2];
    const f32 along = ox * ex + oz * ez;
    const f32 across = ox * ez - oz * ex;   // negative where offset x edge is negative
    pos[0] = curFrom[0] + along * fx + across * fz;
    pos[2] = curFrom[2] + along * fz - across * fx;
    pos[1] += curTo[1] - prevTo[1];
    if (yaw) *yaw += (std::atan2(fx, fz) - std::atan2(ex, ez)) * DEG;
}

void chrFollowFloor(PropRecord* o, f32* pos, f32* yaw) {
    const ChrRecord* chr = chrRecordOf(o);
    // With no ticks passed nothing is noted either, so the floor's motion is still measured from
    // the last step that counted.
    if (!chr || chr->slot < 0 || chr->slot >= CHR_RECORDS || gameTicks == 0) return;
    ChrFloorSeen& seen = s_floorSeen[chr->slot];
    const PropRecord* under = static_cast<const PropRecord*>(chr->floorExtra.get());
    if (!under || under->handle == 0 || (under->flags & PROP_FLAG_FREE)) {
        // Forgetting the object makes a later return to it count as a first step; otherwise the
        // character would be thrown by all the motion made in between.
        seen.handle = 0;
        return;
    }
    f32 from[3], to[3];
    floorEdgeOf(under, from, to);
    // The first step onto an object only notes where it is; from then on the character moves
    // and turns with it (an object that has not moved moves nothing).
    const bool moved = std::memcmp(seen.from, from, sizeof from) != 0 || std::memcmp(seen.to, to, sizeof to) != 0;
    if (seen.handle == under->handle && moved) chrMoveWithFloorEdge(seen.from, seen.to, from, to, pos, yaw);
    seen.handle = under->handle;
    std::memcpy(seen.from, from, sizeof from);
    std::memcpy(seen.to, to, sizeof to);
}

// Hands the point over as three floats in a row, so x, y and z must lie next to each other in
// Vector3. facing may be null, in which case only the position is carried.
void chrPlatformCarry(ChrRecord* chr, Vector3* point, f32* facing) {
    if (chr && point && chr->obj) chrFollowFloor(chr->obj.get(), &point->x, facing);
}
