// The object core's own state, shared by its files.
#pragma once
#include "props/prop.h"

// The type bits the core itself treats apart.
constexpr u32 PROP_TYPE_DOOR = 4;
constexpr u32 PROP_TYPE_CHR = 8;
constexpr u32 PROP_TYPE_WEAPON_MODEL = 16;   // first-person gun models
constexpr u32 PROP_TYPE_WEAPON = 32;
constexpr u32 PROP_TYPE_PICKUP_ITEM = 64;
constexpr u32 PROP_TYPE_BODY = 4096;
static_assert(PROP_FIGURE_TYPES[0] == PROP_TYPE_CHR && PROP_FIGURE_TYPES[1] == PROP_TYPE_BODY);
constexpr u32 PROP_TYPE_POSE_DOUBLE = 0x100000;

struct PropCore {
    PropRecord* records;       // PROP_MAX records (20 used on the front-end menus level)
    i32 capacity;
    i32 mark;                  // records at and above it unused since the level reset
    i32 freeCount;             // free records below the mark
    u32 serial;                // 22 bits, 1 .. 0x3FFFFF
    PropRecord* activeHead;
    i32 activeCount;
};
extern PropCore g_propCore;

inline bool propRecordLive(const PropRecord* p) { return p->handle != 0 && !(p->flags & PROP_FLAG_FREE); }

// The room lists on their shared pool (proprooms.cpp), for the walks that list or read many
// objects a frame without a call each.
struct PropRoomLists {
    i32 first[PROP_ROOM_LISTS];
    i32 count[PROP_ROOM_LISTS];
    i32 area[PROP_ROOM_LISTS];       // pool words the list's area holds now
    i32 capacity[PROP_ROOM_LISTS];   // working capacities: what the list asked for
    i32 saved[2][PROP_ROOM_LISTS];   // what the last build of each use needed
    i32 used;                        // pool words laid out
    u32 layout;                      // counts the layouts
    PropRecord* pool[PROP_ROOM_POOL_WORDS];
};
extern PropRoomLists g_propRoomLists;

// propRoomListAdd (of a prop, never null) with the usual case in line: a list with room left
// takes the object at its end.
inline bool propRoomListAppend(i32 room, PropRecord* prop) {
    PropRoomLists& l = g_propRoomLists;
    if (static_cast<u32>(room) < static_cast<u32>(PROP_ROOM_LISTS) && l.count[room] < l.area[room]) {
        l.pool[l.first[room] + l.count[room]++] = prop;
        return true;
    }
    return propRoomListAdd(0, room, prop);
}

// propCollisionList in line, for a room inside the lists.
inline PropRecord* const* propRoomListOf(i32 room, i32* count) {
    *count = g_propRoomLists.count[room];
    return &g_propRoomLists.pool[g_propRoomLists.first[room]];
}

// The definition rows while they are set up (null before the first look-up and after the
// table is forgotten): the walks over many objects read a row's flags without the call.
extern const PropDef* g_propDefRows;
inline u32 propDefFlagsOf(i32 definition) {
    if (g_propDefRows && definition >= 0 && definition < PROPDEF_COUNT) return g_propDefRows[definition].defFlags;
    return propDefGetFlags(definition);
}

void animUpdateHook(PropRecord* object);
// The animation update that animated props carry in their model-matrix slot, stored as the
// animation code compares it.
inline PropCallbackFn propAnimMatrixCallback() {
    return reinterpret_cast<PropCallbackFn>(reinterpret_cast<void (*)()>(&animUpdateHook));
}
