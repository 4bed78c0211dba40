#include "enemy/aidoor.h"

#include "core/maths.h"

#include <cmath>

// Stand-in until the AI keeps its noise makers: nobody hears the door.
void aiNoteShooter(PropRecord*, PropRecord*) {}

bool aiPointInFacingCone(const f32* from, f32 yawDegrees, const f32* point, f32 limit) {
    const f32 dx = point[0] - from[0], dz = point[2] - from[2];
    const f32 len = std::sqrt(dx * dx + dz * dz);
    if (len <= 0.0f) return false;
    const f32 yaw = yawDegrees * MATHS_DEG_TO_RAD;
    return (std::sin(yaw) * dx + std::cos(yaw) * dz) / len > limit;
}
