/*
 * Tests on the floor plane, ignoring height, whether a point lies in a cone about a facing; the
 * form taking degrees converts the yaw and leaves the test to the sine and cosine form.
 */
#include "enemy/aidoor.h"

#include "core/maths.h"

#include <cmath>

// Stand-in until the AI keeps its noise makers: nobody hears the door.
void aiNoteShooter(PropRecord*, PropRecord*) {}

void aiFacingSinCos(f32 yawDegrees, f32* sinYaw, f32* cosYaw) {
    const f32 yaw = yawDegrees * MATHS_DEG_TO_RAD;
    *sinYaw = std::sin(yaw);
    *cosYaw = std::cos(yaw);
}

bool aiPointInFacingConeSinCos(const f32* from, f32 sinYaw, f32 cosYaw, const f32* point, f32 limit) {
    const f32 dx = point[0] - from[0], dz = point[2] - from[2];
    const f32 len = std::sqrt(dx * dx + dz * dz);
    // A point straight above or below has no direction and fails even a negative limit.
    if (len <= 0.0f) return false;
    return (sinYaw * dx + cosYaw * dz) / len > limit;
}

bool aiPointInFacingCone(const f32* from, f32 yawDegrees, const f32* point, f32 limit) {
    f32 s, c;
    aiFacingSinCos(yawDegrees, &s, &c);
    return aiPointInFacingConeSinCos(from, s, c, point, limit);
}
