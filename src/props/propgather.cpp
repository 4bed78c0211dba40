// World objects: the objects under a box, for moving bodies and the character push.
#include "props/propcontacts.h"

#include "bg/bg.h"
#include "props/propint.h"

namespace {
// The mark stays set after the gather, so a later call that appends another room to the same array
// skips what is already in it.
i32 take(PropRecord* p, PropRecord** out, i32 n) {
    p->marks |= PROP_MARK_GATHERED;
    out[n] = p;
    return n + 1;
}
}  // namespace

// Boxes whose faces just touch count as meeting.
bool propBoxMeets(const PropRecord* p, const f32 box[6]) {
    for (i32 k = 0; k < 3; ++k) {
        const f32 c = p->position[k] + p->centreOffset[k];
        if (c + p->halfExtents[k] < box[k] || c - p->halfExtents[k] > box[3 + k]) return false;
    }
    return true;
}

i32 propGatherInBox(i32 room, const f32 box[6], PropRecord** out, i32 n, i32 max, u32 typeMask) {
    PropRecord* roomProp = bgRoomGetProp(room);
    if (!roomProp || n >= max) return n;
    // The room's own object goes in first and without a box test; PROP_TYPE_ROOM in typeMask
    // leaves it out.
    if (!(typeMask & PROP_TYPE_ROOM) && !(roomProp->marks & PROP_MARK_GATHERED)) n = take(roomProp, out, n);
    i32 count = 0;
    PropRecord* const* list = propCollisionList(room, &count);
    for (i32 i = 0; i < count && n < max; ++i) {
        PropRecord* p = list[i];
        if (!p || p == roomProp || !p->model || !propRecordLive(p) || (p->marks & PROP_MARK_GATHERED)) continue;
        // typeMask names the types to leave out, not the ones to take.
        if (!(p->flags & 0x60u) || (p->flags & 0x100u) || (p->type & typeMask)) continue;
        if (propBoxMeets(p, box)) n = take(p, out, n);
    }
    return n;
}
