// The movement services the behaviours drive beyond the route walk: stand targets and the
// turn to a facing, the two kinds of move request, the distance band kept around a point, the
// probes ahead, the move point and pad helpers, and the small waits and poses around them.
#pragma once
#include "core/types.h"

#include <cmath>
#include <cstring>

struct ChrRecord;
struct PropRecord;

// ---- Shared small measures ----------------------------------------------------------------------
inline f32 aiDistSqXZ(const f32* a, const f32* b) {
    const f32 dx = a[0] - b[0], dz = a[2] - b[2];
    return dx * dx + dz * dz;
}
// The heading from one point to another, degrees in [0, 360).
inline f32 aiHeadingTo(const f32* from, const f32* to) {
    f32 h = std::atan2(to[0] - from[0], to[2] - from[2]) * 57.29578f;
    if (h < 0.0f) h += 360.0f;
    return h;
}
i32 aiLevelNow();                              // the level clock in ticks

// ---- Move requests ----------------------------------------------------------------------------
constexpr i32 AI_MOVE_GO = 1;                  // go to a point and face a direction
constexpr i32 AI_MOVE_KEEP_BAND = 2;           // keep a distance band around a point
constexpr u32 AI_MOVE_STEP_DONE = 0x7fffffff;  // invalid or done
constexpr u32 AI_MOVE_LINE_UP = 0x1;           // line up exactly on the point
constexpr u32 AI_MOVE_AIM_IN_BAND = 0x10;      // kind 2: stand and aim while in the band

struct AiMoveRequest {
    i32 kind;
    i32 parameter;                             // kind 2: the band row
    u32 step;                                  // 0 start, 1 walk, 2 turn, 3 line up
    i32 pad;
    f32 point[3];
    f32 facing;                                // degrees, -1 none
    f32 speed;
    u32 options;
    f32 best[3];                               // kind 2: the best reachable point so far
    f32 asked[3];                              // kind 2: the last asked point
};

// The distance band kept around a point: the tick of the last change, the current mode, a
// working value and the tuning row {margin, near, far, back-off near, back-off far, slow
// speed factor, fast speed factor}.
constexpr i32 AI_BAND_ROWS = 4;
struct AiBandState {
    i32 tick;
    i32 mode;
    f32 value;
    const f32* row;
};
const f32* aiBandRow(i32 row);                 // null outside the table

// Band modes and the results of the keep-distance step.
constexpr i32 AI_BAND_HOLD = 1, AI_BAND_TURN = 2, AI_BAND_NEAR = 4, AI_BAND_FAR = 8, AI_BAND_BACK = 16,
              AI_BAND_BACK_RUN = 32, AI_BAND_IN = 64, AI_BAND_ADVANCE = 128;

// ---- Record words of the movement services -------------------------------------------------------
// The target facing, the move direction and the band of a character, in the AI core's working
// words of the record.
f32 aiTargetFacing(const ChrRecord* chr);
void aiSetTargetFacing(ChrRecord* chr, f32 facing);
void aiMoveDirection(const ChrRecord* chr, f32 out[2]);
void aiSetMoveDirection(ChrRecord* chr, const f32 dir[2]);
AiBandState* aiBandOf(ChrRecord* chr);

// ---- Stand targets and turning ------------------------------------------------------------------
void aiSetStandTarget(PropRecord* object, const f32* point, f32 facing, u32 options);  // options 2: drop to floor
i32 aiStepToStandTarget(PropRecord* object, u32 options);   // 1 when there and facing
i32 aiTurnToFacing(PropRecord* object, f32 facing);         // 1 when facing it

void aiMoveRequestInit(AiMoveRequest* block, i32 kind, i32 parameter, i32 pad, const f32* point, f32 facing,
                       f32 speed, u32 options);
void aiMoveRequestSetBand(PropRecord* object, AiMoveRequest* block, i32 row);
void aiMoveRequestUpdate(PropRecord* object, AiMoveRequest* block, i32 pad, const f32* point, f32 facing);
i32 aiMoveRequestStep(PropRecord* object, AiMoveRequest* block);  // 1 when done

void aiInitBand(AiBandState* band, const f32* row);
i32 aiRouteBlockedAhead(PropRecord* object, const f32* point);
// The blocked-way test as if the character stood at point, answered the other way round: 1
// when the way on from there is free.
i32 aiPointBlocked(PropRecord* object, const f32* point);
// One frame of keeping the band around point: bit 0 left the band or blocked, bit 1 stopped.
i32 aiKeepDistance(PropRecord* object, const f32* point, AiBandState* band, i32 aim);
i32 aiKeepDistanceMode(PropRecord* object, const f32* goal, AiBandState* band, f32* outValue);

// ---- Helpers ---------------------------------------------------------------------------------------
void aiRunWithSpeedKept(PropRecord* object, AiMoveRequest* block);
i32 aiCanTurnOnSpot45(PropRecord* object, f32 angle);
i32 aiAtMovePoint(PropRecord* object, const f32* goal, f32 radius);
void aiProbeAhead(i32 back, PropRecord* object);
i32 aiChooseCoverPad(PropRecord* object, i32* outPad);
void aiRouteInit(PropRecord* object, const f32* goal);
i32 aiResolvePad(i32 pad, i32* outPad, f32* outPos);
i32 aiPassedMovePoint(PropRecord* object);
i32 aiNearPad(PropRecord* object, u32 flags);
void aiWaitFor(PropRecord* object, f32 seconds, u32 flags);
i32 aiIsStill(PropRecord* object);
// A frightened character starting to run from its target: with the target behind it (90 to
// 270 degrees off its heading) the scared turn-and-run plays and, once started, the heading
// turns by 180; otherwise the scared start of the run.
void aiTurnAwayFromTarget(PropRecord* object);
// The still animation of a knocked-out character lying as its current animation left it: face
// up, face down or on its side; 0 when it is not lying.
i32 aiKnockoutPose(PropRecord* object);
void chrReturnToStand(PropRecord* object, PropRecord* source);
i32 aiSetTargetPosition(PropRecord* object, i32 pad, const f32* pos, i32 priority);
void aiHalfSpeedAnim(PropRecord* object);

// The behaviour time at which the wait set by aiWaitFor ends.
f32 aiWaitEnd(const ChrRecord* chr);
