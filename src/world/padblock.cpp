/*
 * Keeps a static list of distinct pad numbers and, apart from it, picks the neighbour whose
 * direction leads closest to a goal, without asking the list, so a blocked neighbour can be the
 * answer.
 */
#include "world/padblock.h"

#include "world/pad.h"

#include <cfloat>
#include <cstring>

namespace {
i32 s_blocked[PAD_BLOCKED_MAX];
i32 s_blockedCount = 0;
}  // namespace

void padBlockedClear() { s_blockedCount = 0; }

void padBlockedAdd(i32 pad) {
    if (padIsBlocked(pad) || s_blockedCount >= PAD_BLOCKED_MAX) return;
    s_blocked[s_blockedCount++] = pad;
}

void padBlockedRemove(i32 pad) {
    for (i32 i = 0; i < s_blockedCount; ++i)
        if (s_blocked[i] == pad) {
            std::memmove(&s_blocked[i], &s_blocked[i + 1], sizeof(i32) * static_cast<size_t>(s_blockedCount - i - 1));
            --s_blockedCount;
            return;
        }
}

i32 padIsBlocked(i32 pad) {
    for (i32 i = 0; i < s_blockedCount; ++i)
        if (s_blocked[i] == pad) return 1;
    return 0;
}

i32 padPickTowards(i32 from, const i32* neighbours, i32 n, const f32* goal) {
    const PadRecord* f = padGetByNumber(from);
    if (!f || !goal) return -1;
    const f32 gx = goal[0] - f->x, gz = goal[2] - f->z;
    i32 best = -1;
    f32 bestD = FLT_MAX;
    for (i32 i = 0; i < n; ++i) {
        const PadRecord* p = padGetByNumber(neighbours[i]);
        if (!p) continue;
        const f32 dx = p->x - f->x, dz = p->z - f->z;
        const f32 dot = dx * gx + dz * gz;
        const f32 len2 = dx * dx + dz * dz;
        // A neighbour level with or behind the start is no progress, and a zero length would
        // divide by zero below.
        if (dot <= 0.0f || len2 <= 0.0f) continue;
        // The goal's squared distance from the line through the two pads.
        const f32 cross = dx * gz - dz * gx;
        // From (0, 0) with the goal at (10, 0), a neighbour at (5, 5) gives 2500 / 50 = 50 and one
        // at (3, 1) gives 100 / 10 = 10, so the second wins.
        const f32 d = cross * cross / len2;
        if (d < bestD) bestD = d, best = neighbours[i];
    }
    return best;
}
