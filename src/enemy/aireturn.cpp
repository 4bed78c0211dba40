// Returning home (behaviour 6) in its least form: walk to the home pad, then stand there
// facing the way the home pad faces; and resuming the default behaviour (behaviour 14).
#include "enemy/aiint.h"

#include "anim/anim.h"
#include "character/chranim.h"
#include "character/chrwalk.h"
#include "core/maths.h"
#include "core/mathutil.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cmath>

namespace {
constexpr u32 STEP_WALK = 0, STEP_FACE = 1, STEP_STAND = 2;
constexpr u32 FLAGS1_RETURNING = 0x100000, FLAGS1_POSITIONING = 0x1000;
constexpr f32 FACE_AHEAD = 10.0f;
constexpr f32 FACED = 1.0f;  // degrees
constexpr f32 ARRIVED_SQ = 0.2025f;  // home within 0.45, flat
constexpr i32 TURN_ANIMS_FIRST = 480, TURN_ANIMS_LAST = 483;

// The home pad's place and facing, taken once.
void takeHome(ChrRecord* chr) {
    if (chr->homeValid) return;
    const PadRecord* p = chr->homePad >= 0 ? padGetByNumber(chr->homePad) : nullptr;
    if (!p) return;
    chr->homePos[0] = p->x, chr->homePos[1] = p->y, chr->homePos[2] = p->z;
    chr->homePadIdx = chr->homePad;
    chr->homeYaw = p->angle;
    chr->homeValid = 1;
}

bool turning(PropRecord* object) {
    for (i32 id = TURN_ANIMS_FIRST; id <= TURN_ANIMS_LAST; ++id)
        if (animIsPlaying(object, id)) return true;
    return false;
}
}  // namespace

void aiReturnUpdate(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    chr->flags1 |= FLAGS1_RETURNING;
    chr->flags1 &= ~FLAGS1_POSITIONING;
    if (aiRequestedSpeed(chr) < chr->walkSpeed) aiRequestedSpeed(chr) = chr->walkSpeed;
    takeHome(chr);
    if (!chr->homeValid) aiSetBehaviourStep(chr, STEP_STAND);
    switch (chr->step) {
    case STEP_WALK: {
        const f32 dx = chr->homePos[0] - object->position[0], dz = chr->homePos[2] - object->position[2];
        const f32 d2 = dx * dx + dz * dz;
        // The home pad's size matters only once the character stands on it.
        auto onEdge = [&] {
            const f32 edge = 0.5f * padGetSizeByNumber(chr->homePadIdx);
            return d2 <= edge * edge;
        };
        if (d2 <= ARRIVED_SQ) {
            chrSetMoveMode(object, CHR_MOVE_STANDING);
            aiSetBehaviourStep(chr, STEP_FACE);
        } else if (chr->curPad == chr->homePadIdx && onEdge()) {
            // The route ends on the home pad's edge: the last steps go straight to its middle.
            chrSetMoveMode(object, CHR_MOVE_FORWARDS);
            f32* mp = aiMovePoint(chr);
            mp[0] = chr->homePos[0], mp[1] = chr->homePos[1], mp[2] = chr->homePos[2];
        } else if (aiRouteWalk(object, chr->homePadIdx, nullptr, 0)) {
            aiSetBehaviourStep(chr, STEP_FACE);
        }
        break;
    }
    case STEP_FACE: {
        chrSetMoveMode(object, CHR_MOVE_STANDING);
        const f32 a = chr->homeYaw * MATHS_DEG_TO_RAD;
        f32* mp = aiMovePoint(chr);
        mp[0] = object->position[0] + FACE_AHEAD * std::sin(a);
        mp[1] = object->position[1];
        mp[2] = object->position[2] + FACE_AHEAD * std::cos(a);
        const f32 left = mathAngleDiffDeg(object->yaw2, chr->homeYaw);
        if (std::fabs(left) < FACED) aiSetBehaviourStep(chr, STEP_STAND);
        else if (!turning(object)) aiTurnOnSpot(object, -left);
        break;
    }
    default: chrSetMoveMode(object, CHR_MOVE_STANDING); break;
    }
}

void aiResumeDefaultUpdate(ChrRecord* chr) { aiReturnToDefaultBehaviour(chr); }
