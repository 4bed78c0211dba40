// What the generators' activation tests ask of the per-level code: a level's progress value,
// its count query and its stage mask.
#pragma once
#include "core/types.h"

i32 levelGetProgress();           // level 72's progress value
i32 levelCountQuery(i32 value);   // answers 0
u32 levelStageMask();             // level 78: 1 << (stage - 4892) while the stage is 4892..4896
