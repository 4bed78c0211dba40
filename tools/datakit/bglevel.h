// Writer of background level files (rooms, portals, occluders, camera zones, the block
// table, the room visibility table, tagged records, and the texture and material rows of
// the room models) and of streamed block files; and a builder of box-shaped rooms with
// floor faces, walls and openings for portals.
#pragma once
#include "datakit/model.h"
#include "datakit/modeltex.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

typedef std::array<float, 3> Vec3;
typedef std::array<float, 6> Box6;  // min x, y, z, max x, y, z

struct BgRoomDesc {
    ModelDesc model;               // parts only: the level's rows and materials are used
    Box6 boxA{}, boxB{}, boxC{}, boxD{};
    std::vector<Box6> boxes;
    std::vector<int> portals;
    // Room flags as the file carries them: bit 0 reflective floor, bit 1 mirror walls, bit 5
    // an exclusive room (the loader adds bits 0 and 1 from the faces' own flags).
    uint16_t flags = 0;
};

// Portal and occluder vertices may be given in either order: the writer walks them so that
// their right-hand normal is the plane's normal.
struct BgPortalDesc {
    int roomA = 0, roomB = 0;
    Vec3 normal{};                 // from room A into room B
    std::vector<Vec3> verts;
};

struct BgOccluderDesc {
    Vec3 normal{};
    float d = 0;                   // n . p + d = 0
    std::vector<Vec3> verts;
};

struct BgCameraZoneDesc {
    uint32_t mode = 13;
    uint32_t flags = 0;
    Vec3 point0{}, look0{};
};

struct BgBlockTableDesc {
    int blocks = 0;
    std::vector<uint32_t> home;                 // by room number (index 0: room 0)
    std::vector<std::array<int32_t, 6>> rows;   // by block number, -1 empty
};

struct BgLevelDesc {
    std::vector<TextureRowDesc> textureRows;
    std::vector<MaterialDesc> materials;
    // When set, the level's rows and materials come from here instead (embedded images,
    // frame lists, expression blocks).
    bool textured = false;
    TexturedRowsDesc texturedRows;
    std::vector<BgRoomDesc> rooms;              // rooms[0] is room 1
    std::vector<BgPortalDesc> portals;          // portals[0] is portal 1
    std::vector<BgOccluderDesc> occluders;
    std::vector<BgCameraZoneDesc> zones;
    std::vector<std::vector<int>> zoneRooms;    // per room 0..N: indices into zones
    bool hasVisibility = false;
    std::vector<std::vector<int>> visibility;   // per room 0..N
    bool hasBlocks = false;
    BgBlockTableDesc blockTable;
    uint32_t flare0 = 0, flare1 = 0;
    std::vector<std::array<uint32_t, 11>> tagged;
};

// Faults written on purpose, for tests of the loader.
enum BgFault : uint32_t {
    BG_FAULT_NONE = 0,
    BG_FAULT_ROOM_MODEL_PAST_END = 1u << 0,   // room 1's model offset beyond the file
    BG_FAULT_PORTAL_VERTICES = 1u << 1,       // portal 1 claims 20 vertices
    BG_FAULT_PORTAL_ROOM = 1u << 2,           // portal 1 leads into room 300
    BG_FAULT_ROOM_PORTAL_ID = 1u << 3,        // room 1's list names portal 99
    BG_FAULT_BLOCK_COUNT = 1u << 4,           // the block table claims 500 blocks
    BG_FAULT_ROOM_TABLE_UNENDED = 1u << 5,    // no end record: the table runs to the file's end
    BG_FAULT_BOX_LIST_UNENDED = 1u << 6,      // room 1's box list has no 0 before the file's end
    BG_FAULT_PORTAL_LIST_COUNT = 1u << 7,     // room 1's portal count is 1,000,000
};

std::vector<uint8_t> writeBgLevel(const BgLevelDesc& level, uint32_t faults = BG_FAULT_NONE);

struct BgBlockModel {
    ModelDesc model;
    int room = 0;
};
// A block file: optional texture rows, then the (model, room) pairs.
std::vector<uint8_t> writeBgBlock(const std::vector<BgBlockModel>& models, const std::vector<TextureRowDesc>& rows = {});

// An opening in one wall of a box room: wall 0 is at min x, 1 at max x, 2 at min z, 3 at
// max z; from a to b along the wall, from y0 to y1.
struct BgOpening {
    int wall = 0;
    float a = 0, b = 0, y0 = 0, y1 = 0;
};

// A box room: a flat floor face at min y (drawn with floorMaterial), a ceiling and four walls facing in
// (wallMaterial) with their openings left out, wall edges for movement, and every box of
// the room set to the room's box.
BgRoomDesc bgBoxRoom(const Vec3& min, const Vec3& max, int floorMaterial, int wallMaterial,
                     const std::vector<BgOpening>& openings = {});
// A quad whose front (strip order a, b, d, c) faces along `facing`.
ModelBatchDesc bgFacingQuad(int material, Vec3 a, Vec3 b, Vec3 c, Vec3 d, const Vec3& facing);

}  // namespace datakit
