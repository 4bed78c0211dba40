// The room lists: every early tick each prop that collides is listed in each room it stands
// in (the collision lists), and each view of the draw pass lists what it draws by room (the
// draw lists). Both uses share one fixed pool, each laid out from the capacities its own last
// build needed, so after a frame or two the lists settle into contiguous areas. The pool holds
// the collision contents from the early tick until the draw pass, then the draw contents.
#include "props/propint.h"

#include "bg/bg.h"
#include "player/player.h"

#include <cstring>

PropRoomLists g_propRoomLists;

namespace {
constexpr i32 PROP_ROOM_GROW = 8;
}  // namespace

void propRoomListsReset() {
    const u32 layout = g_propRoomLists.layout;
    std::memset(&g_propRoomLists, 0, sizeof g_propRoomLists);
    g_propRoomLists.layout = layout + 1;
}
i32 propRoomPoolUsed() { return g_propRoomLists.used; }
u32 propRoomListsLayout() { return g_propRoomLists.layout; }

bool propRoomListAdd(i32, i32 room, PropRecord* prop) {
    if (room < 0 || room >= PROP_ROOM_LISTS || !prop) return false;
    i32& n = g_propRoomLists.count[room];
    if (n >= g_propRoomLists.area[room]) {
        // A full list grows and moves to the pool's end; its old area waits for the next
        // layout. The raised capacity is remembered even when the pool refuses the area, so
        // the next layout gives the list room for everything it was asked to hold.
        const i32 grown = g_propRoomLists.capacity[room] + PROP_ROOM_GROW;
        g_propRoomLists.capacity[room] = grown;
        if (g_propRoomLists.used + grown >= PROP_ROOM_POOL_WORDS) return false;
        std::memmove(&g_propRoomLists.pool[g_propRoomLists.used], &g_propRoomLists.pool[g_propRoomLists.first[room]],
                     static_cast<size_t>(n) * sizeof g_propRoomLists.pool[0]);
        g_propRoomLists.first[room] = g_propRoomLists.used;
        g_propRoomLists.area[room] = grown;
        g_propRoomLists.used += grown;
    }
    g_propRoomLists.pool[g_propRoomLists.first[room] + n++] = prop;
    return true;
}

bool propRoomListAddEach(const i16* rooms, PropRecord* props, i32 n) {
    bool all = true;
    for (i32 i = 0; i < n; ++i)
        if (rooms[i] >= 0) all = propRoomListAppend(rooms[i], &props[i]) && all;
    return all;
}

void propRoomListsBegin(i32 use) {
    // Lay out the remembered capacities while they fit: a list that does not fit gets what
    // is left and grows by the rule, so no layout runs past the pool.
    const i32 u = use == PROP_ROOM_LISTS_DRAW ? 1 : 0;
    ++g_propRoomLists.layout;
    i32 at = 0;
    for (i32 r = 0; r < PROP_ROOM_LISTS; ++r) {
        i32 cap = g_propRoomLists.saved[u][r];
        if (at + cap > PROP_ROOM_POOL_WORDS) cap = PROP_ROOM_POOL_WORDS - at;
        g_propRoomLists.first[r] = at;
        g_propRoomLists.area[r] = g_propRoomLists.capacity[r] = cap;
        g_propRoomLists.count[r] = 0;
        at += cap;
    }
    g_propRoomLists.used = at;
}

void propRoomListsEnd(i32 use) {
    std::memcpy(g_propRoomLists.saved[use == PROP_ROOM_LISTS_DRAW ? 1 : 0], g_propRoomLists.capacity, sizeof g_propRoomLists.capacity);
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
    if (count) *count = g_propRoomLists.count[room];
    return &g_propRoomLists.pool[g_propRoomLists.first[room]];
}
