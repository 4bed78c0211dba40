// Least stand-ins for the character services the AI core calls before they are built: the
// speed ramps to the requested speed without obstacle or turn factors, nothing is found stuck,
// floors do not move, each animation is one fixed animation, pads are not recovered, the route
// walk heads straight for the pad and the turn on the spot is one 45 or 90 degree turn.
#include "character/chrnextstandin.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cmath>

namespace {
constexpr i32 ANIM_STAND = 54, ANIM_RUN = 73, ANIM_STRAFE_BACK = 77, ANIM_WALK = 78, ANIM_SLOW_BACK = 89;
constexpr i32 ANIM_FALLING = 405, ANIM_LAND = 406;
constexpr i32 ANIM_TURN90_L = 480, ANIM_TURN90_R = 481, ANIM_45_ACW = 482, ANIM_45_CW = 483;
// 0.45 squared, to compare with a squared distance without taking a root.
constexpr f32 ARRIVED_SQ = 0.2025f;

// Skips an animation that is already playing, so callers may ask every frame without restarting
// it.
void playUnlessPlaying(PropRecord* object, i32 id, f32 blend, f32 speed) {
    if (object && !animIsPlaying(object, id)) animPlay(object, id, blend, speed);
}

// Moves v by at most step and stops on the goal: 0.9 towards 1.0 with step 0.3 gives 1.0, not 1.2.
f32 toward(f32 v, f32 goal, f32 step) {
    if (v < goal) return v + step > goal ? goal : v + step;
    return v - step < goal ? goal : v - step;
}
}  // namespace

void aiSpeedControl(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    chr->moveSpeed2 = chr->moveSpeed;
    // The step grows with the ticks of this frame, so the ramp takes the same game time at any
    // frame rate.
    const f32 step = static_cast<f32>(gameTicks) * chr->speedAccel;
    // The mode bits are tested in this order and the first one set decides. While falling,
    // speedNow is held and the target follows it.
    if (chr->moveMode & CHR_MOVE_FALLING) {
        chr->moveSpeed2 = chr->speedNow;
    } else if (chr->moveMode & CHR_MOVE_FORWARDS) {
        chr->speedNow = toward(chr->speedNow, chr->moveSpeed2, step);
    } else if (chr->moveMode & CHR_MOVE_BACKWARDS) {
        // Backward speed is negative. The upper clamp cuts a leftover forward speed at once: with
        // moveSpeed 2, speedNow 3 and step 0.25, 2.75 becomes 2, and later frames ramp down to -2.
        chr->speedNow -= step;
        if (chr->speedNow < -chr->moveSpeed) chr->speedNow = -chr->moveSpeed;
        if (chr->speedNow > chr->moveSpeed) chr->speedNow = chr->moveSpeed;
    } else if (chr->moveMode & CHR_MOVE_STANDING) {
        chr->speedNow = toward(chr->speedNow, 0.0f, step);
    }
}

void aiStuckCheck(PropRecord*) {}
void chrFollowFloor(PropRecord*, f32*, f32*) {}

void chrPlayFallAnim(PropRecord* object, f32 blend, f32 speed) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    // animPlay runs with the falling bit off; the bit comes back afterwards only if it was set
    // before.
    const u32 kept = chr->moveMode & CHR_MOVE_FALLING;
    chr->moveMode &= ~CHR_MOVE_FALLING;
    animPlay(object, ANIM_FALLING, blend, speed);
    chr->moveMode |= kept;
}

i32 chrPlayLandAnim(PropRecord* object) {
    if (!object) return 0;
    animPlay(object, ANIM_LAND, 0.1f, 1.0f);
    return 1;
}

void chrPlayWalkAnim(PropRecord* object, f32 blend, f32 speed) { playUnlessPlaying(object, ANIM_WALK, blend, speed); }
void chrPlayRunAnim(PropRecord* object, f32 blend, f32 speed) { playUnlessPlaying(object, ANIM_RUN, blend, speed); }
void chrPlayWalkBackAnim(PropRecord* object, f32 blend, f32 speed) {
    playUnlessPlaying(object, ANIM_SLOW_BACK, blend, speed);
}
void chrPlayStrafeBackAnim(PropRecord* object, f32 blend, f32 speed) {
    playUnlessPlaying(object, ANIM_STRAFE_BACK, blend, speed);
}
void chrPlayStandAnim(PropRecord* object, f32 blend, f32 speed) { playUnlessPlaying(object, ANIM_STAND, blend, speed); }

void chrPadRecover(i32) {}
void chrPadRecover(PropRecord*) {}

i32 aiRouteWalk(PropRecord* object, i32 pad, const f32*, u32 options) {
    ChrRecord* chr = chrRecordOf(object);
    const PadRecord* p = pad >= 0 ? padGetByNumber(pad) : nullptr;
    if (!chr || chr->curPad < 0 || !p) return 0;
    const f32 dx = p->x - object->position[0], dz = p->z - object->position[2];
    // Arrival is judged on x and z alone, before the target, move mode and destination pad are
    // written, so a character that has arrived keeps its old ones.
    if (dx * dx + dz * dz < ARRIVED_SQ) return 1;
    chr->aiPos[0] = p->x, chr->aiPos[1] = p->y, chr->aiPos[2] = p->z;
    chrSetMoveMode(object, (options & 8) ? CHR_MOVE_BACKWARDS : CHR_MOVE_FORWARDS);
    chr->destPad = pad;
    return 0;
}

i32 aiTurnOnSpot(PropRecord* object, f32 angle) {
    ChrRecord* chr = chrRecordOf(object);
    ModelInstance* in = object ? object->model.get() : nullptr;
    if (!chr || !in || animIsBlending(in) || std::fabs(angle) <= 45.0f) return 0;
    // Angles above 45 and below 90 degrees take the 45 degree turn, larger ones the 90 degree
    // turn; a larger angle is not turned in full by one call.
    const bool big = std::fabs(angle) >= 90.0f;
    const i32 id = angle > 0.0f ? (big ? ANIM_TURN90_R : ANIM_45_CW) : (big ? ANIM_TURN90_L : ANIM_45_ACW);
    const f32 step = (big ? 90.0f : 45.0f) * (angle > 0.0f ? -1.0f : 1.0f);
    animPlay(object, id, big ? 0.25f : 0.1f, 1.0f);
    f32 y = object->yaw2 + step;
    // Wraps the yaw into 0..360: yaw 30 with a clockwise 90 degree turn gives -60, whose floor
    // quotient is -1, so the result is 300.
    y -= std::floor(y / 360.0f) * 360.0f;
    object->yaw2 = y;
    return 1;
}
