// The room lists: every early tick each prop that collides is listed in each room it stands
// in (the collision lists), and each view of the draw pass lists what it draws by room (the
// draw lists). Both uses share one fixed pool, each laid out from the capacities its own last
// build needed, so after a frame or two the lists settle into contiguous areas. The pool holds
// the collision contents from the early tick until the draw pass, then the draw contents.
#include "props/propint.h"

#include "bg/bg.h"
#include "player/player.h"

#include <cstring>

namespace {
struct PropCollisionLists {
    i32 first[PROP_ROOM_LISTS];
    i32 count[PROP_ROOM_LISTS];
    i32 area[PROP_ROOM_LISTS];       // pool words the list's area holds now
    i32 capacity[PROP_ROOM_LISTS];   // working capacities: what the list asked for
    i32 saved[2][PROP_ROOM_LISTS];   // what the last build of each use needed
    i32 used;                        // pool words laid out
    u32 layout;                      // counts the layouts
    PropRecord* pool[PROP_ROOM_POOL_WORDS];
};
PropCollisionLists s_lists;

constexpr i32 PROP_ROOM_GROW = 8;
}  // namespace

void propRoomListsReset() {
    const u32 layout = s_lists.layout;
    std::memset(&s_lists, 0, sizeof s_lists);
    s_lists.layout = layout + 1;
}
i32 propRoomPoolUsed() { return s_lists.used; }
u32 propRoomListsLayout() { return s_lists.layout; }

bool propRoomListAdd(i32, i32 room, PropRecord* prop) {
    if (room < 0 || room >= PROP_ROOM_LISTS || !prop) return false;
    i32& n = s_lists.count[room];
    if (n >= s_lists.area[room]) {
        // A full list grows and moves to the pool's end; its old area waits for the next
        // layout. The raised capacity is remembered even when the pool refuses the area, so
        // the next layout gives the list room for everything it was asked to hold.
        const i32 grown = s_lists.capacity[room] + PROP_ROOM_GROW;
        s_lists.capacity[room] = grown;
        if (s_lists.used + grown >= PROP_ROOM_POOL_WORDS) return false;
        std::memmove(&s_lists.pool[s_lists.used], &s_lists.pool[s_lists.first[room]],
                     static_cast<size_t>(n) * sizeof s_lists.pool[0]);
        s_lists.first[room] = s_lists.used;
        s_lists.area[room] = grown;
        s_lists.used += grown;
    }
    s_lists.pool[s_lists.first[room] + n++] = prop;
    return true;
}

bool propRoomListAddEach(const i16* rooms, PropRecord* props, i32 n) {
    bool all = true;
    for (i32 i = 0; i < n; ++i) {
        const i32 room = rooms[i];
        if (room < 0) continue;
        // The usual case in line: a list with room left takes the object at its end.
        if (room < PROP_ROOM_LISTS && s_lists.count[room] < s_lists.area[room])
            s_lists.pool[s_lists.first[room] + s_lists.count[room]++] = &props[i];
        else
            all = propRoomListAdd(0, room, &props[i]) && all;
    }
    return all;
}

void propRoomListsBegin(i32 use) {
    // Lay out the remembered capacities while they fit: a list that does not fit gets what
    // is left and grows by the rule, so no layout runs past the pool.
    const i32 u = use == PROP_ROOM_LISTS_DRAW ? 1 : 0;
    ++s_lists.layout;
    i32 at = 0;
    for (i32 r = 0; r < PROP_ROOM_LISTS; ++r) {
        i32 cap = s_lists.saved[u][r];
        if (at + cap > PROP_ROOM_POOL_WORDS) cap = PROP_ROOM_POOL_WORDS - at;
        s_lists.first[r] = at;
        s_lists.area[r] = s_lists.capacity[r] = cap;
        s_lists.count[r] = 0;
        at += cap;
    }
    s_lists.used = at;
}

void propRoomListsEnd(i32 use) {
    std::memcpy(s_lists.saved[use == PROP_ROOM_LISTS_DRAW ? 1 : 0], s_lists.capacity, sizeof s_lists.capacity);
}

void propRebuildRoomLists() {
    propRoomListsBegin(PROP_ROOM_LISTS_COLLISION);
    const i32 rooms = bgRoomCount();
    const i32 mark = g_propCore.mark;
    for (i32 i = rooms > 0 ? rooms : 0; i < mark; ++i) {
        PropRecord* p = &g_propCore.records[i];
        if (!propRecordLive(p) || p->type == PROP_TYPE_WEAPON_MODEL || p->type == PROP_TYPE_POSE_DOUBLE) continue;
        // Props that collide or move: characters walk, so they are listed like bodies in motion.
        if (!(propDefGetFlags(p->def) & 7u) && !p->motion && p->type != PROP_TYPE_CHR && !playerIsTargetCandidate(p))
            continue;
        if (p->room == PROP_ROOM_ALL) {
            for (i32 r = 1; r <= rooms && r < PROP_ROOM_LISTS; ++r) propRoomListAdd(0, r, p);
            continue;
        }
        const i32 n = p->roomCount < 10 ? p->roomCount : 10;
        for (i32 k = 0; k < n; ++k) propRoomListAdd(0, p->rooms[k], p);
    }
    propRoomListsEnd(PROP_ROOM_LISTS_COLLISION);
}

PropRecord* const* propCollisionList(i32 room, i32* count) {
    if (room < 0 || room >= PROP_ROOM_LISTS) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = s_lists.count[room];
    return &s_lists.pool[s_lists.first[room]];
}
