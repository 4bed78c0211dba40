// The small movement helpers of the behaviours: the record words they keep, the probes
// ahead, arrival at the move point, pad resolution and choice, waits and the target position.
#include "enemy/aimovehelp.h"

#include "anim/anim.h"
#include "anim/animgroup.h"
#include "anim/gunpose.h"
#include "bg/bg.h"
#include "character/chrmove.h"
#include "character/chranim.h"
#include "character/chranimids.h"
#include "character/chrwalk.h"
#include "character/chrrecord.h"
#include "character/chrwalk.h"
#include "core/maths.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/move.h"
#include "world/pad.h"
#include "world/route.h"

#include <cfloat>
#include <cmath>

namespace {

// Small queries and setters that behaviours call between route steps: is the character at its move
// point or past it, which pad stands for a place, which cover pad suits, when a wait ends. Results
// are left in the character record or, for waits and distance bands, in static arrays indexed by
// the record's slot. The probe and arrival helpers form a pair: aiProbeAhead stamps its result
// with the level tick, and aiAtMovePoint uses that result only within the same tick. Objects
// without a character record are turned away early, mostly with 0 or no action.
constexpr u32 FLAGS2_NO_PROBE = 0x400;
constexpr f32 PROBE_LENGTH = 2.0f, PROBE_SIDE = 0.1f, PROBE_ANGLE = 5.0f;
constexpr i32 PROBE_PROPS = 15;
constexpr i32 COVER_CANDIDATES = 30;
constexpr u32 PAD_FLAG_COVER = 0x10;
constexpr f32 COVER_RANGE = 15.0f, COVER_NEAR = 5.0f;
constexpr i32 ANIM_STAND = 54;

// Where the words live in the AI core's working words of the record.
constexpr i32 W_FACING = 20;

// The wait ends of the behaviours and the animation-override words, one per slot.
f32 s_waitEnd[CHR_SLOTS];
u32 s_animOverride[CHR_SLOTS];

// Guards the per-slot arrays: a null record or a slot outside 0 to CHR_SLOTS - 1 must not index
// them.
bool slotOk(const ChrRecord* chr) { return chr && chr->slot >= 0 && chr->slot < CHR_SLOTS; }

}  // namespace

i32 aiLevelNow() { return static_cast<i32>(gameLevelTicks); }

// ---- Record words ------------------------------------------------------------------------------------

f32 aiTargetFacing(const ChrRecord* chr) {
    // The bytes are copied rather than converted, so the word holds the float's exact bits. Reader
    // and writer must keep using the same word, W_FACING.
    f32 v;
    std::memcpy(&v, &chr->aiWords[W_FACING], sizeof v);
    return v;
}
void aiSetTargetFacing(ChrRecord* chr, f32 facing) { std::memcpy(&chr->aiWords[W_FACING], &facing, sizeof facing); }
void aiMoveDirection(const ChrRecord* chr, f32 out[2]) { std::memcpy(out, chr->words2532, sizeof(f32) * 2); }
void aiSetMoveDirection(ChrRecord* chr, const f32 dir[2]) { std::memcpy(chr->words2532, dir, sizeof(f32) * 2); }
AiBandState* aiBandOf(ChrRecord* chr) {
    // The band row is a pointer: the state is kept beside the records, one per slot.
    static AiBandState s_bands[CHR_SLOTS];
    // Records without a valid slot share this one state, so callers can use the result without a
    // null check, but nothing kept in it belongs to a single character.
    static AiBandState s_none;
    return slotOk(chr) ? &s_bands[chr->slot] : &s_none;
}

// ---- Helpers --------------------------------------------------------------------------------------

void aiRunWithSpeedKept(PropRecord* o, AiMoveRequest* block) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return;
    // The step sets the speed from the request, so the caller's own speed is saved around it. The
    // step's done result is dropped; a caller that needs it must look at block->step.
    const f32 kept = chr->moveSpeed;
    aiMoveRequestStep(o, block);
    chr->moveSpeed = kept;
}

i32 aiCanTurnOnSpot45(PropRecord* o, f32 angle) { return aiCanTurnOnSpot(o, angle, 1, 45.0f); }

i32 aiAtMovePoint(PropRecord* o, const f32* goal, f32 radius) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !goal) return 0;
    // A probe counts only if it was taken in this very tick, since an older one describes a place
    // the character may have left. Without one, the flag is raised and the radius alone decides.
    const bool valid = (chr->probeFlags & 2) && chr->probeTick == aiLevelNow();
    if (!valid) chr->flags2 |= FLAGS2_NO_PROBE;
    const f32 d2 = aiDistSqXZ(o->position, goal);
    bool there = d2 <= radius * radius;
    // The probe hit something at least as far off as the goal, so the goal counts as reached even
    // outside the radius. With radius 1, a goal at squared distance 4 and a hit at 5, this gives
    // true; a negative distSq means no hit.
    if (!there && valid && (chr->probeFlags & 1) && chr->probes[0].distSq >= 0.0f && d2 <= chr->probes[0].distSq)
        there = true;
    if (!there) return 0;
    f32 heading = std::atan2(goal[0] - o->position[0], goal[2] - o->position[2]) * MATHS_RAD_TO_DEG;
    // On top of the goal the direction to it means nothing, so the own yaw is used and the facing
    // test below passes.
    if (d2 < 1e-12f) heading = o->yaw;
    // Being close is not enough: the character must also face the goal within 10 degrees either
    // way.
    return std::fabs(mathAngleDiffDeg(o->yaw, heading)) <= 10.0f ? 1 : 0;
}

void aiProbeAhead(i32 back, PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return;
    chrProbeAhead(o, back ? 0.0f : 180.0f, PROBE_LENGTH, PROBE_SIDE, PROBE_ANGLE, PROBE_PROPS);
    const bool aheadClear = chr->probes[0].distSq < 0.0f;
    chr->probeTick = aiLevelNow();
    // Bit 0: the probe ahead found something; bit 1: the probes were taken.
    chr->probeFlags = 2 | (aheadClear ? 0u : 1u);
}

i32 aiChooseCoverPad(PropRecord* o, i32* outPad) {
    ChrRecord* chr = chrRecordOf(o);
    // Kinds 1 and 2 are the ones accepted here as having a target pad and position to search
    // around.
    if (!chr || (chr->targetKind != 1 && chr->targetKind != 2)) return 0;
    const PadRecord* tp = padGetByNumber(chr->targetPad);
    if (!tp) return 0;
    i32 count = 0;
    const i32* list = padZoneSecondPads(padGetZone(tp), &count);
    i32 best[2] = {-1, -1};
    f32 bestScore[2] = {0, 0};
    i32 seen = 0;
    // Only pads that pass both the flag and the range test count towards the limit of 30, so
    // rejected pads do not use it up.
    for (i32 i = 0; list && i < count && seen < COVER_CANDIDATES; ++i) {
        const PadRecord* p = padGetByNumber(list[i]);
        if (!p || !(p->flags & PAD_FLAG_COVER)) continue;
        const f32 at[3] = {p->x, p->y, p->z};
        const f32 dt = aiDistSqXZ(at, chr->targetPos) + (p->y - chr->targetPos[1]) * (p->y - chr->targetPos[1]);
        if (dt > COVER_RANGE * COVER_RANGE) continue;
        ++seen;
        const f32 dx = p->x - o->position[0], dy = p->y - o->position[1], dz = p->z - o->position[2];
        f32 score = dx * dx + dy * dy + dz * dz;
        // Cover within 5 units of the target is made unattractive, not forbidden. A pad 6 units
        // from the character scores 36 + 200 = 236 if it is that close to the target, and loses to
        // one 15 units away scoring 225.
        if (dt < COVER_NEAR * COVER_NEAR) score += 200.0f;
        // Two winners are kept, index 0 for free pads and 1 for filled ones, so a free pad is
        // preferred below however much nearer a filled one is. Equal scores keep the earlier pad.
        const i32 k = (p->flags & PAD_FLAG_COVERFILLED) ? 1 : 0;
        if (best[k] < 0 || score < bestScore[k]) best[k] = list[i], bestScore[k] = score;
    }
    const i32 pick = best[0] >= 0 ? best[0] : best[1];
    if (pick < 0) return 0;
    if (outPad) *outPad = pick;
    return 1;
}

void aiRouteInit(PropRecord* o, const f32* goal) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return;
    chrRouteReset(chr);
    if (goal) std::memcpy(chr->routeFollower.destPos, goal, sizeof chr->routeFollower.destPos);
    // The plan is recorded as starting from the current pad; this follows the reset so that the
    // reset cannot overwrite it.
    chr->routeFollower.plannedFrom = chr->curPad;
}

i32 aiResolvePad(i32 pad, i32* outPad, f32* outPos) {
    const PadRecord* p = padGetByNumber(pad);
    if (!p) return 0;
    i32 number = pad;
    if (p->flags & (PAD_FLAG_SECOND | PAD_FLAG_DYNAMIC)) {
        // A second or dynamic pad stands for the main pad it belongs to.
        number = padFindIndexById(p->zone);
        const PadRecord* main = number >= 0 && number < PAD_SECOND_BASE ? padGetByNumber(number) : nullptr;
        if (!main) return 0;
    }
    // The number may be that of the main pad, but the position stays that of the pad asked for.
    // Neither output is written when the lookup fails.
    if (outPad) *outPad = number;
    if (outPos) outPos[0] = p->x, outPos[1] = p->y, outPos[2] = p->z;
    return 1;
}

i32 aiPassedMovePoint(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return 0;
    f32 dir[2];
    aiMoveDirection(chr, dir);
    const f32 ox = o->position[0] - chr->aiPos[0], oz = o->position[2] - chr->aiPos[2];
    // The sign of the dot product tells the side of the move point. With direction (1, 0) and the
    // point at x = 5, a character at x = 6 gives 1 and has not passed; at x = 5 or below it has.
    return ox * dir[0] + oz * dir[1] <= 0.0f ? 1 : 0;
}

i32 aiNearPad(PropRecord* o, u32 flags) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || chr->curPad < 0) return 0;
    const ChrBodyRow* body = chrBodyRow(chr->body);
    return padNearPadOrLinks(chr->curPad, o->position, body ? body->radius : 0.0f, flags);
}

void aiWaitFor(PropRecord* o, f32 seconds, u32 flags) {
    ChrRecord* chr = chrRecordOf(o);
    if (!slotOk(chr)) return;
    // The end is an absolute behaviour time, so starting at 12 with 3 seconds ends at 15. A
    // negative wait ends at once.
    s_waitEnd[chr->slot] = chr->behaviourTime + (seconds > 0.0f ? seconds : 0.0f);
    // Option bit 0 keeps the target and bit 1 keeps workFloat; without them both are cleared.
    if (!(flags & 1)) chr->targetKind = 0;
    if (!(flags & 2)) chr->workFloat = 0.0f;
    s_animOverride[chr->slot] |= 0x8;
}

f32 aiWaitEnd(const ChrRecord* chr) { return slotOk(chr) ? s_waitEnd[chr->slot] : 0.0f; }

i32 aiIsStill(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return 0;
    if (chr->step == 6) return 1;
    return (chr->step == 4 || chr->step == 5) && std::fabs(o->velocity[0]) < 1e-7f && std::fabs(o->velocity[2]) < 1e-7f
               ? 1
               : 0;
}

void aiTurnAwayFromTarget(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !chr->target) return;
    const f32* at = chr->targetKind != 0 ? chr->targetPos : chr->target->position;
    f32 off = aiHeadingTo(o->position, at) - o->yaw;
    // Brings the difference into 0 to 360 so one range test covers "behind". Heading 10 with yaw
    // 350 gives -340, which becomes 20: ahead, not behind.
    off -= std::floor(off / 360.0f) * 360.0f;
    if (off > 90.0f && off < 270.0f) {
        if (!animPlay(o, chranim::SCRDTURNRUN, 0.25f, 1.0f)) return;
        const f32 y = o->yaw2 + 180.0f;
        o->yaw2 = y - std::floor(y / 360.0f) * 360.0f;
    } else {
        animPlay(o, chranim::SCRDTORUN, 0.25f, 1.0f);
    }
}

i32 aiKnockoutPose(PropRecord* o) {
    // The groups of the deaths and knock-outs that end face down, on the side and face up.
    constexpr i32 FACE_DOWN = 22, ON_SIDE = 23, FACE_UP = 24;
    constexpr i32 STILL_FACE_DOWN = 386, STILL_FACE_UP = 387, STILL_ON_SIDE = 388;
    // The first matching group wins, so this order matters if an animation belongs to more than
    // one.
    if (animIsInGroupCurrent(o, FACE_UP)) return STILL_FACE_UP;
    if (animIsInGroupCurrent(o, FACE_DOWN)) return STILL_FACE_DOWN;
    if (animIsInGroupCurrent(o, ON_SIDE)) return STILL_ON_SIDE;
    return 0;
}

void chrReturnToStand(PropRecord* o, PropRecord* source) {
    if (!o) return;
    if (source) propCopyAnimState(o, source, 1);
    if (ModelInstance* in = o->model.get()) animBlendGunPose(in, 0, 0.25f);
    chrPlayStandAnim(o, 0.25f, 1.0f);
}

i32 aiSetTargetPosition(PropRecord* o, i32 pad, const f32* pos, i32 priority) {
    ChrRecord* chr = chrRecordOf(o);
    i32 main = -1;
    f32 at[3];
    if (!chr || !aiResolvePad(pad, &main, at)) return 0;
    chrRouteReset(chr);
    // A given position replaces the pad's own, but the pad must still resolve. On failure the
    // record is left untouched, since the reset comes after the check.
    if (pos) std::memcpy(at, pos, sizeof at);
    std::memcpy(chr->targetPos, at, sizeof at);
    // Stores the pad as passed, not the main pad it resolved to.
    chr->targetPad = pad;
    chr->targetKind = 2;
    chr->targetTime = aiLevelNow();
    chr->word1904 = priority;
    return priority;
}

void aiHalfSpeedAnim(PropRecord* o) {
    ModelInstance* in = o ? o->model.get() : nullptr;
    if (!in) return;
    animSetTrackSpeed(in, 0.5f, 0);
    // A standing character keeps standing, at half speed.
    if (!animCurrentClassIs(o, 0) || animIsPlaying(o, ANIM_STAND) || animHasFlags(o, 0x200, 0)) return;
    // Outside the standing class, an animation without flag 0x1 that has played out is left on its
    // last pose; others give way to the stand.
    if (!animHasFlags(o, 0x1, 0) && animHasFinished(in)) return;
    animPlay(o, ANIM_STAND, 0.33f, 0.5f);
}
