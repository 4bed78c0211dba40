// Pads that routes must not hand out, and the choice of a neighbour towards a goal point.
#pragma once
#include "core/types.h"

constexpr i32 PAD_BLOCKED_MAX = 32;
void padBlockedClear();
void padBlockedAdd(i32 pad);     // refused when the list is full
void padBlockedRemove(i32 pad);
i32 padIsBlocked(i32 pad);
// Of the neighbours, the one ahead of `from` towards the goal (positive dot product in x and z)
// whose line from `from` passes nearest to the goal; -1 when none.
i32 padPickTowards(i32 from, const i32* neighbours, i32 n, const f32* goal);
