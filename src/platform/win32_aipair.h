// Read-only queries over the enemy AI's character-pair table.
#pragma once
#include "core/types.h"

i32 aiPairCount();      // (n - 1) x n / 2 for the table's n slots
u32 aiPairTableSize();  // the rows' bytes, a multiple of 16
// The level tick of the pair's last line-of-sight test, the same for (a, b) and (b, a).
u32 aiPairLastTestTick(i32 a, i32 b);
// 1 when the last test was stored in the first half-word and a < b, or in the second and
// a > b; else 0 (also before any test).
u32 aiPairLastTestMatches(i32 a, i32 b);
i32 aiPairChangeTick(i32 a, i32 b);
