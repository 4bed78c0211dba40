#include "mkdata/sample_bg.h"

#include "datakit/datakit.h"
#include "datakit/dds.h"
#include "mkdata/sample_hit.h"
#include "mkdata/sample_lights.h"
#include "mkdata/sample_mission.h"
#include "mkdata/sample_models.h"
#include "mkdata/sample_sight.h"
#include "mkdata/sample_walkway.h"

#include <stdexcept>
#include <vector>

namespace mkdata {

namespace {

using datakit::BgOpening;
using datakit::Vec3;

constexpr int MAT_WALL = 0, MAT_FLOOR = 1, MAT_STRIPES = 2;
// The first room's polished boards: the wood added onto what lies under them, so the
// reflections drawn below the floor shine through it. Appended after the surface materials and
// the water.
constexpr int MAT_FLOOR_POLISHED = 14;
// Its mirror wall (z = 10): the wall's plaster added at half strength onto the reflections drawn
// behind it, so that they show through it as through the polished boards.
constexpr int MAT_WALL_MIRROR = 15;
constexpr uint32_t MIRROR_WALL_COLOUR = 0x40808080u;

Vec3 vec(const float (&v)[3]) { return {v[0], v[1], v[2]}; }
// The openings between the yard, the corridor and the storehall: wall 0 or 1 of a room.
BgOpening missionOpening(int wall) {
    const float* o = SAMPLE_MISSION_OPENING;
    return {wall, o[0], o[1], o[2], o[3]};
}

struct RoomSpec {
    Vec3 min, max;
    int wallMaterial;
    std::vector<BgOpening> openings;
    int floorMaterial = MAT_FLOOR;
};

// Four rooms along x; room 1's floor lies at 0, the others at 1, so the opening between
// rooms 1 and 2 starts a step up.
std::vector<RoomSpec> sampleRooms() {
    return {
        {{0, 0, 0}, {10, 4, 10}, MAT_WALL, {{1, 3, 7, 1, 3}}, MAT_FLOOR_POLISHED},
        {{10, 1, 0}, {20, 5, 10}, MAT_STRIPES, {{0, 3, 7, 1, 3}, {1, 3, 7, 1, 3}}},
        {{20, 1, 0}, {30, 5, 10}, MAT_ROOM_ANIMATED, {{0, 3, 7, 1, 3}, {1, 4, 6, 1, 3}}},
        {{30, 1, 0}, {40, 5, 10}, MAT_ROOM_EMBEDDED, {{0, 4, 6, 1, 3}, missionOpening(1)}, MAT_ROOM_SCROLL},
        {vec(SAMPLE_CORRIDOR_MIN), vec(SAMPLE_CORRIDOR_MAX), MAT_CONCRETE, {missionOpening(0), missionOpening(1)}, MAT_TILES},
        {vec(SAMPLE_STOREHALL_MIN), vec(SAMPLE_STOREHALL_MAX), MAT_PAINTED_METAL, {missionOpening(0)}, MAT_CONCRETE},
    };
}

// The gallery's drawn faces in the storehall: its wooden walkway and the front below it, and
// the gantry above.
void sampleGalleryGeometry(datakit::BgRoomDesc& room, int roomNumber) {
    if (roomNumber != 6 || room.model.parts.empty()) return;
    const SampleFlatFace& g = SAMPLE_GALLERY;
    const float floor = SAMPLE_STOREHALL_MIN[1];
    auto& pass = room.model.parts[0].passes[0];
    pass.push_back(datakit::bgFacingQuad(MAT_WOOD, {g.x0, g.y, g.z0}, {g.x1, g.y, g.z0}, {g.x1, g.y, g.z1},
                                         {g.x0, g.y, g.z1}, {0, 1, 0}));
    pass.push_back(datakit::bgFacingQuad(MAT_WOOD, {g.x0, floor, g.z1}, {g.x1, floor, g.z1}, {g.x1, g.y, g.z1},
                                         {g.x0, g.y, g.z1}, {0, 0, 1}));
    // The gantry: its planks, their underside seen from the floor and the lip of its edge.
    const SampleFlatFace& c = SAMPLE_GANTRY;
    constexpr float LIP = 0.15f;
    pass.push_back(datakit::bgFacingQuad(MAT_WOOD, {c.x0, c.y, c.z0}, {c.x1, c.y, c.z0}, {c.x1, c.y, c.z1},
                                         {c.x0, c.y, c.z1}, {0, 1, 0}));
    pass.push_back(datakit::bgFacingQuad(MAT_PAINTED_METAL, {c.x0, c.y - LIP, c.z0}, {c.x1, c.y - LIP, c.z0},
                                         {c.x1, c.y - LIP, c.z1}, {c.x0, c.y - LIP, c.z1}, {0, -1, 0}));
    pass.push_back(datakit::bgFacingQuad(MAT_PAINTED_METAL, {c.x0, c.y - LIP, c.z0}, {c.x1, c.y - LIP, c.z0},
                                         {c.x1, c.y, c.z0}, {c.x0, c.y, c.z0}, {0, 0, -1}));
}

datakit::BgPortalDesc portalAt(int a, int b, float x, float z0, float z1, float y0, float y1) {
    datakit::BgPortalDesc p;
    p.roomA = a;
    p.roomB = b;
    p.normal = {1, 0, 0};
    p.verts = {{x, y0, z0}, {x, y0, z1}, {x, y1, z1}, {x, y1, z0}};
    return p;
}

// The first room's floor is polished and its far wall (z = 10) a mirror: the things in it
// show their reflections.
void sampleReflectiveRoom(datakit::BgRoomDesc& room, const RoomSpec& spec) {
    for (auto& part : room.model.parts) {
        for (auto& floor : part.floors)
            if (floor.verts.size() == 4 && floor.verts[0][1] == spec.min[1]) floor.flags |= 0x80;
        for (auto& wall : part.walls)
            if (wall.a[2] == spec.max[2] && wall.b[2] == spec.max[2]) wall.byte4 |= 0x40;
    }
}

// The drawn cells of the first room's mirror wall take the mirror's material.
void sampleMirrorWallGeometry(datakit::ModelDesc& model, const RoomSpec& spec) {
    if (model.parts.empty()) return;
    for (datakit::ModelBatchDesc& cell : model.parts[0].passes[0]) {
        bool onWall = cell.material == MAT_WALL && !cell.strips.empty();
        for (const auto& strip : cell.strips)
            for (const datakit::ModelVertex& v : strip) onWall = onWall && v.pos[2] == spec.max[2];
        if (!onWall) continue;
        cell.material = MAT_WALL_MIRROR;
        for (auto& strip : cell.strips)
            for (datakit::ModelVertex& v : strip) v.colour = MIRROR_WALL_COLOUR;
    }
}

}  // namespace

datakit::BgLevelDesc sampleBackground() {
    datakit::BgLevelDesc level;
    level.textureRows = {{datakit::SAMPLE_TEXTURE_QUARTERS, 0}, {datakit::SAMPLE_TEXTURE_CHECKER, 0},
                         {datakit::SAMPLE_TEXTURE_STRIPES, 0}};
    level.materials = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    sampleRoomMaterials(level);
    for (const RoomSpec& r : sampleRooms()) {
        datakit::BgRoomDesc room = datakit::bgBoxRoom(r.min, r.max, r.floorMaterial, r.wallMaterial, r.openings);
        // The level file keeps the floors and walls; the drawn geometry streams in blocks.
        for (auto& pass : room.model.parts[0].passes) pass.clear();
        sampleHitRoomExtras(room, static_cast<int>(level.rooms.size()) + 1);
        sampleWalkwayFloors(room, static_cast<int>(level.rooms.size()) + 1);
        sampleDarkCornerFloor(room, static_cast<int>(level.rooms.size()) + 1);
        sampleGalleryFloors(room, static_cast<int>(level.rooms.size()) + 1);
        if (level.rooms.empty()) sampleReflectiveRoom(room, r);
        level.rooms.push_back(room);
    }
    sampleRoomLights(level);
    sampleSurfaceMaterials(level);
    sampleWaterMaterial(level);
    std::vector<datakit::TexMaterialDesc>& materials = level.texturedRows.materials;
    if (materials.size() != MAT_FLOOR_POLISHED)
        throw std::logic_error("sample background: the polished floor is not material 14");
    datakit::TexMaterialDesc polished = materials[MAT_FLOOR];
    polished.flags |= datakit::MAT_BLEND_ADD;
    materials.push_back(polished);
    datakit::TexMaterialDesc mirror = materials[MAT_WALL];
    mirror.flags |= datakit::MAT_BLEND_ADD;
    materials.push_back(mirror);
    const float* o = SAMPLE_MISSION_OPENING;
    level.portals = {portalAt(1, 2, 10, 3, 7, 1, 3), portalAt(2, 3, 20, 3, 7, 1, 3), portalAt(3, 4, 30, 4, 6, 1, 3),
                     portalAt(4, 5, SAMPLE_CORRIDOR_MIN[0], o[0], o[1], o[2], o[3]),
                     portalAt(5, 6, SAMPLE_STOREHALL_MIN[0], o[0], o[1], o[2], o[3])};
    level.rooms[0].portals = {1};
    level.rooms[1].portals = {1, 2};
    level.rooms[2].portals = {2, 3};
    level.rooms[3].portals = {3, 4};
    level.rooms[4].portals = {4, 5};
    level.rooms[5].portals = {5};
    // A free-standing screen in room 3, beside the door: it hides what lies behind it.
    datakit::BgOccluderDesc screen;
    screen.normal = {1, 0, 0};
    screen.d = -25;
    screen.verts = {{25, 1, 0.5f}, {25, 1, 2.5f}, {25, 4, 2.5f}, {25, 4, 0.5f}};
    level.occluders.push_back(screen);
    datakit::BgCameraZoneDesc zone;
    zone.mode = 13;
    zone.point0 = {1.0f, 2.5f, 5.0f};
    zone.look0 = {30.0f, 2.0f, 5.0f};
    level.zones.push_back(zone);
    level.zoneRooms = {{}, {0}};
    level.hasBlocks = true;
    level.blockTable.blocks = 2;
    level.blockTable.home = {0, 0, 0, 0, 1, 1, 1};
    level.blockTable.rows = {{0, 1, -1, -1, -1, -1}, {1, 0, -1, -1, -1, -1}};
    return level;
}

std::vector<datakit::BgBlockModel> sampleBackgroundBlock(int block) {
    std::vector<datakit::BgBlockModel> out;
    const std::vector<RoomSpec> rooms = sampleRooms();
    for (size_t i = 0; i < rooms.size(); ++i) {
        if ((i < 3 ? 0 : 1) != block) continue;
        const RoomSpec& r = rooms[i];
        datakit::BgRoomDesc room = datakit::bgBoxRoom(r.min, r.max, r.floorMaterial, r.wallMaterial, r.openings);
        sampleGalleryGeometry(room, static_cast<int>(i) + 1);
        samplePuddleGeometry(room, static_cast<int>(i) + 1);
        sampleStairGeometry(room, static_cast<int>(i) + 1, MAT_CONCRETE);
        sampleDockGeometry(room, static_cast<int>(i) + 1, MAT_CONCRETE);
        sampleLitRoomGeometry(room.model, static_cast<int>(i) + 1);
        if (i == 0) sampleMirrorWallGeometry(room.model, r);
        sampleHitRoomExtras(room, static_cast<int>(i) + 1);
        out.push_back({room.model, static_cast<int>(i) + 1});
    }
    return out;
}

bool writeSampleBackground(const std::string& out, std::string* error) {
    const std::string n = std::to_string(SAMPLE_BG_LEVEL);
    const std::string folder = out + "/assets/q7/models/level" + n + "/level" + n + "/win32/output/";
    const std::vector<uint8_t> level = datakit::writeBgLevel(sampleBackground());
    if (!datakit::writeFile(folder + "level" + n + ".raw", level.data(), level.size())) {
        *error = "cannot write the sample level file in " + folder;
        return false;
    }
    for (int b = 0; b < 2; ++b) {
        const std::vector<uint8_t> block = datakit::writeBgBlock(sampleBackgroundBlock(b));
        char name[32];
        std::snprintf(name, sizeof name, "block%03d.raw", b);
        if (!datakit::writeFile(folder + name, block.data(), block.size())) {
            *error = "cannot write " + folder + name;
            return false;
        }
    }
    return true;
}

}  // namespace mkdata
