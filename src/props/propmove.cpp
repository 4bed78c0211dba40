#include "props/propmove.h"

#include "character/chrmove.h"
#include "core/maths.h"
#include "props/prop.h"
#include "world/move.h"

// The object core gathers no objects for moves yet: moves meet the rooms' walls and the
// characters only.
void propGatherForMove(MoveContext*, const f32*, const i32*, i32, i32, u32, i32, i32, i32) {}

i32 propCollideMove(MoveContext* ctx, const f32* box, const Vector3* from, f32 radius, f32 height, const f32* delta,
                    MoveContact* contact) {
    PropRecord* near[CHR_SLOTS];
    i32 slots[CHR_SLOTS], n = 0;
    for (i32 i = 0; i < CHR_SLOTS; ++i) {
        PropRecord* p = i == ctx->chr ? nullptr : chrSlotProp(i);
        if (!p || (p->flags & PROP_FLAG_FREE)) continue;
        const f32 r = p->halfExtents[0] > p->halfExtents[2] ? p->halfExtents[0] : p->halfExtents[2];
        if (p->position[0] + r <= box[0] || p->position[0] - r >= box[3] || p->position[2] + r <= box[2] ||
            p->position[2] - r >= box[5])
            continue;
        slots[n] = i;
        near[n++] = p;
    }
    if (!n) return -1;
    Vector3 to = {from->x + delta[0], from->y, from->z + delta[1]};
    const Ptr32<void> before = contact->slideContact;
    if (!floorSweepCharacters(from, &to, height, radius, near, n, contact) || contact->slideContact == before) return -1;
    for (i32 i = 0; i < n; ++i)
        if (near[i] == contact->slideContact.get()) return slots[i];
    return -1;
}

void propNearestPenetration(MoveContext*, const f32*, MoveContact*) {}
i32 propExcusedFromMove(const PropRecord*, const MoveContext*) { return 0; }
