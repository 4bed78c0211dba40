// The collision room lists: every early tick each prop that collides is listed in each room
// it stands in. The lists share one fixed pool and are laid out from the capacities the last
// rebuild needed, so after a frame or two they settle into contiguous areas.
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
    i32 saved[PROP_ROOM_LISTS];      // what the last rebuild needed
    i32 used;                        // pool words laid out
    PropRecord* pool[PROP_ROOM_POOL_WORDS];
};
PropCollisionLists s_lists;

constexpr i32 PROP_ROOM_GROW = 8;
}  // namespace

void propRoomListsReset() { std::memset(&s_lists, 0, sizeof s_lists); }
i32 propRoomPoolUsed() { return s_lists.used; }

void propRoomListAdd(i32, i32 room, PropRecord* prop) {
    if (room < 0 || room >= PROP_ROOM_LISTS || !prop) return;
    i32& n = s_lists.count[room];
    if (n >= s_lists.area[room]) {
        // A full list grows and moves to the pool's end; its old area waits for the next
        // layout. The raised capacity is remembered even when the pool refuses the area, so
        // the next layout gives the list room for everything it was asked to hold.
        const i32 grown = s_lists.capacity[room] + PROP_ROOM_GROW;
        s_lists.capacity[room] = grown;
        if (s_lists.used + grown >= PROP_ROOM_POOL_WORDS) return;
        std::memmove(&s_lists.pool[s_lists.used], &s_lists.pool[s_lists.first[room]],
                     static_cast<size_t>(n) * sizeof s_lists.pool[0]);
        s_lists.first[room] = s_lists.used;
        s_lists.area[room] = grown;
        s_lists.used += grown;
    }
    s_lists.pool[s_lists.first[room] + n++] = prop;
}

void propRebuildRoomLists() {
    // Lay out the remembered capacities while they fit: a list that does not fit gets what
    // is left and grows by the rule, so no layout runs past the pool.
    i32 at = 0;
    for (i32 r = 0; r < PROP_ROOM_LISTS; ++r) {
        i32 cap = s_lists.saved[r];
        if (at + cap > PROP_ROOM_POOL_WORDS) cap = PROP_ROOM_POOL_WORDS - at;
        s_lists.first[r] = at;
        s_lists.area[r] = s_lists.capacity[r] = cap;
        s_lists.count[r] = 0;
        at += cap;
    }
    s_lists.used = at;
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
    std::memcpy(s_lists.saved, s_lists.capacity, sizeof s_lists.saved);
}

PropRecord* const* propCollisionList(i32 room, i32* count) {
    if (room < 0 || room >= PROP_ROOM_LISTS) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = s_lists.count[room];
    return &s_lists.pool[s_lists.first[room]];
}
