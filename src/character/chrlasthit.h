// The body part the last ray test hit on a character.
#pragma once
#include "core/types.h"

i32 chrGetLastHitPart(u32 handle);  // -1 when the last hit was not on that object
