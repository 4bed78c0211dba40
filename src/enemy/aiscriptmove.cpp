// Scripted movement of a character in the script-driven behaviour: the walk along the route a
// script started (step bit 2, to the route's target pad or its exact point), the facing taken
// when it ends, and the turn to a target angle (step bit 0x800).
#include "enemy/aiscript.h"

#include "character/chrrecord.h"
#include "character/chrscriptmove.h"
#include "character/chrwalk.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "props/prop.h"

#include <cmath>

namespace {
constexpr u32 STEP_ROUTE = 0x2;
constexpr u32 STEP_ROUTE_OPTIONS = 0x8 | 0x10 | 0x20 | 0x40;
constexpr u32 STEP_TURNING = 0x800;
constexpr f32 TURN_MIN_PER_TICK = 3.0f;  // degrees
constexpr f32 TURNED = 0.5f;             // degrees

void turnStep(PropRecord* o, ChrRecord* chr) {
    const f32 goal = chrTurnTarget(chr);
    const f32 left = mathAngleDiffDeg(o->yaw, goal);
    f32 rate = chr->turnRate > TURN_MIN_PER_TICK ? chr->turnRate : TURN_MIN_PER_TICK;
    rate *= static_cast<f32>(gameTicks > 0 ? gameTicks : 1);
    if (std::fabs(left) <= rate || std::fabs(left) < TURNED) {
        o->yaw = o->yaw2 = goal;
        aiSetBehaviourStep(chr, chr->step & ~STEP_TURNING);
        return;
    }
    f32 y = o->yaw + (left > 0.0f ? rate : -rate);
    if (y < 0.0f) y += 360.0f;
    if (y >= 360.0f) y -= 360.0f;
    o->yaw = o->yaw2 = y;
}
}  // namespace

void aiScriptMoveService(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return;
    if (chr->step & STEP_ROUTE) {
        const f32* point = chrFollowsPoint(chr) ? chrRoutePoint(chr) : nullptr;
        if (!(chr->moveSpeed > 0.0f)) chr->moveSpeed = chr->walkSpeed;
        const i32 there = aiRouteWalk(o, chr->destPad, point, 0);
        aiLocomotionAnim(o);
        if (there) {
            chrSetMoveMode(o, CHR_MOVE_STANDING);
            u32 step = chr->step & ~(STEP_ROUTE | STEP_ROUTE_OPTIONS);
            const f32 face = chrFinalFacing(chr);
            if (face >= 0.0f && std::fabs(mathAngleDiffDeg(o->yaw, face)) >= TURNED) {
                chrSetTurnTarget(chr, face);
                step |= STEP_TURNING;
            }
            aiSetBehaviourStep(chr, step);
        }
        return;
    }
    if (chr->step & STEP_TURNING) turnStep(o, chr);
}
