// Which side of a character a direction strikes.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

// 1 front, 2 back, 3 and 4 the two flanks, 0 between them: the horizontal part of dir against
// the facing (the object's yaw, or its current pad's angle with usePadAngle).
i32 chrGetHitSide(PropRecord* object, const Vector3* dir, i32 usePadAngle = 0);
