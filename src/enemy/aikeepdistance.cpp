// Keeping a distance band around a point: the mode chooser (hold, turn, approach, back off,
// stop) and the frame step that walks, turns or stands by it.
#include "enemy/aimovehelp.h"

#include "anim/anim.h"
#include "anim/animgroup.h"
#include "character/chrrecord.h"
#include "character/chrwalk.h"
#include "core/maths.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "enemy/aichr.h"
#include "enemy/aipopulation.h"
#include "props/prop.h"

#include <cmath>

namespace {

constexpr u32 FLAGS1_POSITIONING = 0x1000, FLAGS1_KEEPING_DISTANCE = 0x100000;
constexpr u32 FLAGS2_ADVANCING = 0x400, FLAGS2_HOLDING_BACK = 0x800;
constexpr i32 ANIM_CLASS_TURN = 7, ANIM_GROUP_NO_TURN = 53;
constexpr f32 TARGET_MOVED_SQ = 0.01f;
constexpr f32 REACHED_SQ = 0.0001f;

f32 distXZ(const f32* a, const f32* b) {
    const f32 dx = a[0] - b[0], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dz * dz);
}

struct ProbeView {
    bool blocked, clear, a, b;
};

// What this tick's probes say about the way to the move point.
ProbeView probesNow(const PropRecord* o, const ChrRecord* chr) {
    ProbeView v{false, false, false, false};
    // Probes of another tick leave all four answers false, so the way then counts as neither
    // blocked nor clear.
    const bool valid = (chr->probeFlags & 2) && chr->probeTick == aiLevelNow();
    if (!valid) return v;
    v.blocked = chr->probeFlags & 1;
    v.clear = !v.blocked;
    const f32 dx = chr->lastPos[0] - o->position[0], dz = chr->lastPos[2] - o->position[2];
    const f32 toPoint = dx * dx + dz * dz;
    for (const ChrProbeResult& p : chr->probes) {
        if (p.distSq < 0.0f || p.distSq >= toPoint) continue;
        if (p.clearance < 0.5f) v.a = true;
        if (p.clearance < 0.3f) v.b = true;
    }
    if (chr->probes[0].lateral <= -0.95f) v.a = v.b = true;
    return v;
}

}  // namespace

// A row outside the table gives null, which the mode chooser answers with AI_BAND_HOLD.
const f32* aiBandRow(i32 row) {
    if (row < 0 || row >= AI_BAND_ROWS) return nullptr;
    return aiTuning().rows[row];
}

// Moves band->mode on by the distance d, with the margin m on both sides of each limit, so that a
// character at an edge does not flip between modes: with n 4 and m 0.5 the approach starts beyond
// 4.5 and ends below 3.5. Missing arguments answer AI_BAND_HOLD and leave out unwritten.
i32 aiKeepDistanceMode(PropRecord* o, const f32* goal, AiBandState* band, f32* out) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !goal || !band || !band->row) return AI_BAND_HOLD;
    const f32* r = band->row;
    const f32 m = r[0], n = r[1], f = r[2], b1 = r[3], b2 = r[4], s1 = r[5], s2 = r[6];
    const f32 d = distXZ(o->position, goal);
    const ProbeView pv = probesNow(o, chr);
    i32 mode = band->mode;
    f32 value = 0.0f;
    switch (mode) {
    case AI_BAND_HOLD:
    case AI_BAND_IN:
    case AI_BAND_ADVANCE: {
        bool inBand = false, advance = false;
        // Out of the band: approach or back off straight, unless the probes find the way
        // blocked close ahead; then a far character goes by its route (the advance).
        const bool badlyBlocked = pv.blocked && !pv.b;
        if (d > f + m) {
            chr->flags2 |= FLAGS2_ADVANCING;
            if (badlyBlocked) advance = true;
            else mode = AI_BAND_FAR;
        } else if (d > n + m) {
            chr->flags2 |= FLAGS2_ADVANCING;
            if (badlyBlocked) advance = true;
            else mode = AI_BAND_NEAR;
        } else if (d < b2 - m) {
            chr->flags2 |= FLAGS2_HOLDING_BACK;
            if (!badlyBlocked) mode = AI_BAND_BACK_RUN;
        } else if (d < b1 - m) {
            chr->flags2 |= FLAGS2_HOLDING_BACK;
            if (!badlyBlocked) mode = AI_BAND_BACK;
        } else {
            inBand = true;
        }
        f32 heading = mathAngleDiffDeg(o->yaw, aiHeadingTo(o->position, goal));
        value = heading;
        // Facing comes first: a possible turn on the spot replaces the approach or retreat just
        // chosen, and value then carries the heading difference in degrees.
        if (aiCanTurnOnSpot45(o, heading)) mode = AI_BAND_TURN;
        else if (band->mode == AI_BAND_HOLD && inBand) mode = AI_BAND_IN;
        else if (band->mode == AI_BAND_HOLD && advance) mode = AI_BAND_ADVANCE;
        break;
    }
    case AI_BAND_TURN:
        // A turn lasts for one decision; aiKeepDistance does not ask again while the turn
        // animation runs.
        mode = AI_BAND_HOLD;
        break;
    case AI_BAND_NEAR:
    case AI_BAND_FAR: {
        chr->flags2 |= FLAGS2_ADVANCING;
        // The stop distance never falls below the margin: n 0.5 and m 0.3 stop at 0.3, not at 0.2.
        const f32 lim = std::fmax(n - m, m);
        if (pv.blocked && !pv.a) mode = AI_BAND_HOLD;
        else if (d < lim) mode = AI_BAND_HOLD;
        else if (d > f + m) mode = AI_BAND_FAR;
        else if (d < f - m) mode = AI_BAND_NEAR;
        break;
    }
    // The retreat has the same margins: with b1 3, b2 2 and m 0.5 it starts below 2.5, runs below
    // 1.5, walks again above 2.5 and ends above 3.5.
    case AI_BAND_BACK:
    case AI_BAND_BACK_RUN:
        chr->flags2 |= FLAGS2_HOLDING_BACK;
        if (pv.clear && !pv.a) mode = AI_BAND_HOLD;
        else if (d > b1 + m) mode = AI_BAND_HOLD;
        else if (d < b2 - m) mode = AI_BAND_BACK_RUN;
        else if (d > b2 + m) mode = AI_BAND_BACK;
        break;
    default:
        mode = AI_BAND_HOLD;
        break;
    }
    if (mode != band->mode) {
        // The tick changes only together with the mode, so it tells when the present mode began.
        band->mode = mode;
        band->tick = aiLevelNow();
    }
    if (mode == AI_BAND_HOLD || mode == AI_BAND_IN) {
        value = 0.0f;
    } else if (mode != AI_BAND_TURN) {
        // A negative s1 is a share of the run speed, a positive one of the walk speed: -0.5 with a
        // run speed of 4 gives 2.
        const f32 slow = s1 < 0.0f ? -(chr->runSpeed * s1) : chr->walkSpeed * s1;
        const f32 fast = chr->runSpeed * s2;
        // Testing f <= n first keeps the division from a zero span. With n 4, f 8 and d 6, k is
        // 0.5, and slow 2 and fast 4 give 3.
        const f32 k = d < n ? 0.0f : d > f || f <= n ? 1.0f : (d - n) / (f - n);
        value = slow + (fast - slow) * k;
    }
    band->value = value;
    if (out) *out = value;
    return mode;
}

// Answers 2 in the band, 1 when the straight way is blocked, otherwise 0, also for missing
// arguments.
i32 aiKeepDistance(PropRecord* o, const f32* point, AiBandState* band, i32 aim) {
    ChrRecord* chr = chrRecordOf(o);
    ModelInstance* in = o ? o->model.get() : nullptr;
    if (!chr || !point || !band) return 0;
    chr->flags1 |= FLAGS1_KEEPING_DISTANCE;
    // The mode is left alone until the turn animation ends; a new decision here could start a walk
    // in the middle of it.
    if (in && animCurrentClassIs(o, ANIM_CLASS_TURN) && !animHasFinished(in)) {
        chr->flags1 |= FLAGS1_POSITIONING;
        return 0;
    }
    const f32 dx = point[0] - chr->lastPos[0], dy = point[1] - chr->lastPos[1], dz = point[2] - chr->lastPos[2];
    // Shifts of the point up to 0.1 units (0.01 squared) leave lastPos as it is.
    if (dx * dx + dy * dy + dz * dz > TARGET_MOVED_SQ) std::memcpy(chr->lastPos, point, sizeof chr->lastPos);
    f32 value = 0.0f;
    i32 mode = aiKeepDistanceMode(o, point, band, &value);
    const f32 rx = chr->lastPos[0] - o->position[0], rz = chr->lastPos[2] - o->position[2];
    // Within 0.01 units of lastPos the character counts as arrived, for this call only: band->mode
    // keeps what the chooser stored.
    if (mode != AI_BAND_TURN && rx * rx + rz * rz < REACHED_SQ) mode = AI_BAND_IN;
    i32 answer = 0;
    if (mode == AI_BAND_HOLD || mode == AI_BAND_IN || mode == AI_BAND_ADVANCE) {
        chrSetMoveMode(o, CHR_MOVE_FORWARDS);
        chrSetMoveSpeed(o, 0.0f);
        chr->flags1 |= FLAGS1_POSITIONING;
        if (mode == AI_BAND_IN) answer = 2;
        else if (mode == AI_BAND_ADVANCE) answer = 1;
    } else if (mode == AI_BAND_TURN) {
        if (!animIsPlayingGroup(o, ANIM_GROUP_NO_TURN)) {
            chrSetMoveMode(o, CHR_MOVE_FORWARDS);
            chrSetMoveSpeed(o, 0.0f);
            // When aiTurnOnSpot answers 0, the same heading difference is turned through the yaw
            // instead.
            if (!aiTurnOnSpot(o, value)) chrTurnToYaw(o, o->yaw + value, 0);
        }
    } else if (mode == AI_BAND_NEAR || mode == AI_BAND_FAR) {
        chrSetMoveMode(o, CHR_MOVE_FORWARDS);
        chrSetMoveSpeed(o, value);
    } else {
        // A retreat takes the plain run or walk speed, not the chooser's value. The far point put
        // into lastPos is normally replaced by the real one at the next decision, as it lies more
        // than 0.1 units from it.
        chrSetMoveSpeed(o, mode == AI_BAND_BACK_RUN ? chr->runSpeed : chr->walkSpeed);
        chrSetMoveMode(o, CHR_MOVE_BACKWARDS);
        // Away from the point, far beyond the character.
        for (i32 a = 0; a < 3; a += 2) chr->lastPos[a] = o->position[a] + 100.0f * (o->position[a] - point[a]);
    }
    const bool standing = (chr->moveMode & CHR_MOVE_FORWARDS) && chr->moveSpeed == 0.0f &&
                          std::fabs(mathAngleDiffDeg(o->yaw, o->yaw2)) < 0.0001f;
    // The aiming service is not built yet: a character aiming in the band just stands.
    if (!(standing && aim)) aiLocomotionAnim(o);
    // The mode is tested as a set of bits, so renumbering the AI_BAND_ values changes which modes
    // ask about the route. A character in the band is not asked.
    if ((mode & 0x3c) && !(answer & 2) && aiRouteBlockedAhead(o, point)) answer |= 1;
    return answer;
}
