// A character standing on a moving platform is carried with it: the point moves and the
// facing turns with the platform (until moving platforms carry characters, nothing moves).
#pragma once
#include "core/types.h"

struct ChrRecord;
struct Vector3;

void chrPlatformCarry(ChrRecord* chr, Vector3* point, f32* facing);
