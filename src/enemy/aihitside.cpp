/*
 * Sorts a direction into a quarter around a character's facing by projecting its horizontal part,
 * scaled to length one, on two axes of the yaw rotation.
 */
#include "enemy/aihitside.h"

#include <cmath>

#include "character/chrrecord.h"
#include "core/maths.h"
#include "props/prop.h"
#include "world/pad.h"

i32 chrGetHitSide(PropRecord* object, const Vector3* dir, i32 usePadAngle) {
    if (!object || !dir) return 0;
    f32 yaw = object->yaw;
    if (usePadAngle) {
        const ChrRecord* c = chrRecordOf(object);
        const PadRecord* pad = c ? static_cast<const PadRecord*>(c->curPadRec.get()) : nullptr;
        if (pad) yaw = pad->angle;
    }
    const f32 l = std::sqrt(dir->x * dir->x + dir->z * dir->z);
    // A vertical direction answers 0 here, before the division.
    if (!(l > 0.0f)) return 0;
    const f32 hx = dir->x / l, hz = dir->z / l;
    Matrix4 m;
    mtxRotationY(&m, yaw * MATHS_DEG_TO_RAD);
    const f32 forward = hx * m.m[8] + hz * m.m[10];
    // 0.707 is about cos 45 degrees: a direction 30 degrees off the facing gives 0.866 and answers
    // 1.
    if (forward > 0.707f) return 1;
    if (forward < -0.707f) return 2;
    const f32 side = hx * m.m[0] + hz * m.m[2];
    if (side > 0.707f) return 3;
    if (side < -0.707f) return 4;
    return 0;
}
