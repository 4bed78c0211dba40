// What doors ask of the AI: a door noted as a noise maker, and the facing cone test.
#pragma once
#include "core/types.h"

struct PropRecord;

void aiNoteShooter(PropRecord* chrProp, PropRecord* noiseMaker);
// Whether the point lies in the cone about the yaw (degrees, 0 along +z) of `from`: the cosine
// of the angle between the facing and the direction to the point above `limit`.
bool aiPointInFacingCone(const f32* from, f32 yawDegrees, const f32* point, f32 limit);
// The same test with the facing given as the sine and cosine of the yaw in radians, for a
// caller that tests many points against one facing.
bool aiPointInFacingConeSinCos(const f32* from, f32 sinYaw, f32 cosYaw, const f32* point, f32 limit);
// The sine and cosine that aiPointInFacingCone takes of a yaw in degrees.
void aiFacingSinCos(f32 yawDegrees, f32* sinYaw, f32* cosYaw);
