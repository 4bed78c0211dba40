// State shared by the background's files: the loaded level and its run-time tables.
#pragma once
#include "bg/bg.h"
#include "core/kdtree.h"

// Rooms by column: the level's x-z extent cut into cells, each listing (in ascending order) the
// rooms whose box A reaches it. Queries that run down a column of the level (the floor under a
// point) read one or a few cells instead of walking the room tree.
constexpr i32 BG_COLUMN_CELLS = 16;              // per axis
constexpr i32 BG_COLUMN_IDS = 8192;              // room ids over all cells; more leaves the grid off
struct BgColumnGrid {
    bool built;
    f32 minX, minZ, invX, invZ;                  // cell = (x - minX) * invX
    u16 start[BG_COLUMN_CELLS * BG_COLUMN_CELLS + 1];
    u8 ids[BG_COLUMN_IDS];
};

struct BgLevel {
    u8* file;                      // the relocated level image; null without a level
    u32 size;
    RoomInfo* rooms;               // rooms[1..roomCount]
    i32 roomCount;
    Portal** portals;              // [1..portalCount]; a refused portal is null
    i32 portalCount;
    Occluder** occluders;          // [1..occluderCount]; a refused occluder is null
    i32 occluderCount;
    PortalState* portalStates;     // portalCount + 1
    i32* walkWords;                // roomCount + 1, set while the walk stands in a room
    PropRecord** roomProps;        // roomCount + 1
    u8* visible;                   // BG_VISIBLE_BYTES
    struct ModelTextureRow* textureRows;
    struct ModelMaterial* materials;
    u8* tagged;                    // 44-byte records
    i32 taggedCount;
    i32** visibility;              // roomCount + 1 zero-ended lists, or null
    KdTree roomTree;               // over box A of rooms 1..N
    BgColumnGrid columns;
    bool streamedTextures;
    bool roomListsStarted;         // the room list builder has seen its first frame
    i32 drawnByCamera0;
};

extern BgLevel g_bg;

void bgBuildColumnGrid();

inline bool bgRoomValid(i32 room) { return room >= 1 && room <= g_bg.roomCount; }
// The room's portal ids (count through n); null when it has none.
inline const i32* bgRoomPortals(const RoomInfo& r, i32* n) {
    const i32* p = r.portals;
    *n = p && p[0] > 0 ? p[0] : 0;
    return p ? p + 1 : nullptr;
}
