// A character's centre point and the scale of its body, as the effects place shells on it.
#pragma once
#include "core/types.h"

struct ChrRecord;
struct Vector3;

// 1 with the centre (and the scale: 1.0, 0.75 for the small kinds) written; 0 for a record
// without an object. `scale` may be null.
i32 chrGetCentreAndScale(const ChrRecord* chr, Vector3* centre, f32* scale);
