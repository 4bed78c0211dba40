// What doors ask of the AI: a door noted as a noise maker, and the facing cone test.
#pragma once
#include "core/types.h"

struct PropRecord;

void aiNoteShooter(PropRecord* chrProp, PropRecord* noiseMaker);
// Whether the point lies in the cone about the yaw (degrees, 0 along +z) of `from`: the cosine
// of the angle between the facing and the direction to the point above `limit`.
bool aiPointInFacingCone(const f32* from, f32 yawDegrees, const f32* point, f32 limit);
