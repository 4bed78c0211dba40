// What rays ask of the characters' bodies.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

// A ray against a character's body: 1 with the hit point and normal (the part hit is kept
// for chrCommitHitPart).
i32 chrRayHitTest(PropRecord* chrProp, const Vector3* from, const Vector3* direction, i32 a4, i32 a5,
                  Vector3* outPoint, Vector3* outNormal, i32 a8);
void chrCommitHitPart(u32 handle);
