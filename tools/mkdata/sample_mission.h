// The sample level's far end, past the yard: a corridor (room 5) with a patrolling guard, and
// a storehall (room 6) with a gallery along its front wall reached by a ladder, a crane gantry
// high along its back wall reached by a long one, a guard at his
// post, an alarm panel on the wall and the exit pad in the far corner that ends the level.
//
// Header-only, like the walkway: the tests that build the sample background include it.
#pragma once
#include "datakit/bglevel.h"
#include "datakit/edges.h"
#include "datakit/surfaces.h"
#include "mkdata/sample_walkway.h"

#include <stdexcept>

namespace mkdata {

// Rooms 5 and 6 and the openings that join them to the yard (room 4, x 30..40).
constexpr float SAMPLE_CORRIDOR_MIN[3] = {40.0f, 1.0f, 3.0f}, SAMPLE_CORRIDOR_MAX[3] = {56.0f, 4.5f, 7.0f};
constexpr float SAMPLE_STOREHALL_MIN[3] = {56.0f, 1.0f, 0.0f}, SAMPLE_STOREHALL_MAX[3] = {68.0f, 10.5f, 10.0f};
// In the yard door's line (z 4..6): what flies through that door goes on to the storehall.
constexpr float SAMPLE_MISSION_OPENING[4] = {4.0f, 6.0f, 1.0f, 3.2f};  // z from, z to, y from, y to
// The gallery: a walkway 3.5 above the storehall's floor along its front wall, its edge at
// z = 2.5; the ladder up its edge is climbed from the room's side (+z), as room 1's is.
constexpr SampleFlatFace SAMPLE_GALLERY = {57.0f, 0.2f, 67.8f, 2.5f, 4.5f};
constexpr float SAMPLE_GALLERY_LADDER_A[3] = {62.5f, 1.0f, 2.5f}, SAMPLE_GALLERY_LADDER_B[3] = {62.0f, 4.5f, 2.5f};
// High up along the back wall: the crane gantry, 7 above the floor, its edge at z = 8.4, and
// the long ladder up its edge climbed from the room's side (-z). Whoever steps off its edge
// falls 7 and lands hurt.
constexpr SampleFlatFace SAMPLE_GANTRY = {57.5f, 8.4f, 63.0f, 9.9f, 8.0f};
constexpr float SAMPLE_GANTRY_LADDER_A[3] = {59.5f, 1.0f, 8.4f}, SAMPLE_GANTRY_LADDER_B[3] = {60.0f, 8.0f, 8.4f};

// The pads of the far end (zone 2): the corridor's entrance, where the checkpoint is taken,
// its middle and end (the patrol's route), the storehall's middle, the guard's post, the foot of
// the ladder, the gallery and the exit pad.
constexpr int SAMPLE_PAD_CORRIDOR = 1010, SAMPLE_PAD_CORRIDOR_MID = 1011, SAMPLE_PAD_CORRIDOR_END = 1012;
constexpr int SAMPLE_PAD_STOREHALL = 1013, SAMPLE_PAD_POST = 1014, SAMPLE_PAD_LADDER = 1015;
constexpr int SAMPLE_PAD_GALLERY = 1016, SAMPLE_PAD_EXIT = 1017;
// The top of the gallery's ladder, on the gallery behind it: the link up from the ladder's foot
// is a passage (flag 0x40) whose straight way crosses the ladder, so the people whose routes
// lead up or down it climb the ladder, one direction at a time.
constexpr int SAMPLE_PAD_LADDER_TOP = 1021;
// The demo's start in the first room, 0.6 in front of its back wall and facing it.
constexpr int SAMPLE_PAD_WALL = 1022;
constexpr float SAMPLE_WALL_START_AT[3] = {5.0f, 0.0f, 9.4f};
// A start in front of the yard office's terminal, where its user stands, facing it (start point 3).
constexpr int SAMPLE_PAD_TERMINAL = 1023;
constexpr float SAMPLE_TERMINAL_START_AT[3] = {1.7f, 0.0f, 4.0f};
// A start in the hall in front of the camera console on its east wall, facing it (start point 4).
constexpr int SAMPLE_PAD_CONSOLE = 1024;
constexpr float SAMPLE_CONSOLE_START_AT[3] = {29.1f, 1.0f, 1.4f};
// A start in the hall a few steps in front of its wardrobe, facing it (start point 5).
constexpr int SAMPLE_PAD_WARDROBE = 1025;
constexpr float SAMPLE_WARDROBE_START_AT[3] = {26.4f, 1.0f, 7.4f};
constexpr float SAMPLE_LADDER_TOP_AT[3] = {62.25f, 4.5f, 1.6f};
constexpr unsigned SAMPLE_LINK_LADDER = 0x40;
// The gallery's watchman: starts at the ladder's foot and climbs up to keep the gallery.
constexpr unsigned SAMPLE_TAG_WATCHMAN = 26;
// Two more people: a lookout in the hall's corner who waits dormant until something wakes
// him, and a guard placed just off the storehall gallery's edge, by its west end, who drops to
// the floor on his first frame (his pad keeps its height: no snapping to the floor) and keeps
// the spot below.
constexpr int SAMPLE_PAD_LOOKOUT = 1018, SAMPLE_PAD_LEDGE_LIP = 1019, SAMPLE_PAD_LEDGE_FOOT = 1020;
constexpr float SAMPLE_LOOKOUT_AT[3] = {24.0f, 1.0f, 8.5f}, SAMPLE_LEDGE_LIP_AT[3] = {57.6f, 4.5f, 2.9f};
constexpr unsigned SAMPLE_TAG_LOOKOUT = 23, SAMPLE_TAG_LEDGE = 24;
constexpr unsigned SAMPLE_PAD_NOSNAP = 0x20000;
// The hall's relief: a generator that waits for the level's flag 20, then sends one porter at a
// time to the hall's far end, two in all, the second five seconds after the first has gone.
constexpr unsigned SAMPLE_TAG_RELIEF = 25;
constexpr int SAMPLE_PAD_RELIEF = 1009, SAMPLE_RELIEF_FLAG = 20, SAMPLE_RELIEF_COUNT = 2;
constexpr float SAMPLE_RELIEF_RESPAWN = 5.0f;
// The first two rooms' alarm wave: while their alarm (zone group 0) is up, guards come in by
// the first room's middle pad, two at a time at full alarm (one while the zone investigates),
// two seconds apart, four in one alarm; the wave pauses five seconds once its limit is reached.
constexpr unsigned SAMPLE_TAG_WAVE_GUARD = 53;
constexpr int SAMPLE_WAVE_ZONE = 0, SAMPLE_WAVE_PAD = 1002, SAMPLE_WAVE_LIMIT = 2, SAMPLE_WAVE_MAX = 4;
constexpr float SAMPLE_WAVE_GAP = 2.0f, SAMPLE_WAVE_PAUSE = 5.0f;
// A search pad in front of the hall's wardrobe: the hiding place the guards look into.
constexpr float SAMPLE_WARDROBE_SEARCH_AT[3] = {27.0f, 1.0f, 8.8f};
constexpr float SAMPLE_EXIT_AT[3] = {66.5f, 1.0f, 8.5f};
constexpr float SAMPLE_ALARM_PANEL_AT[3] = {67.9f, 2.2f, 5.0f};  // on the far wall, facing -x

// The surfaces of the far end, after the room and light materials (MAT_ROOM_LAMP_WALL is the
// last of those): bare concrete, floor tiles, painted metal and the gallery's planks.
constexpr int MAT_CONCRETE = 9, MAT_TILES = 10, MAT_PAINTED_METAL = 11, MAT_WOOD = 12;

// A surface the level's rows already show is shown through that row (one texture, one set of
// row flags such as its sound class).
inline void sampleSurfaceMaterials(datakit::BgLevelDesc& level) {
    datakit::TexturedRowsDesc& d = level.texturedRows;
    for (datakit::Surface s : {datakit::Surface::Concrete, datakit::Surface::Tiles, datakit::Surface::PaintedMetal,
                               datakit::Surface::Wood}) {
        const uint32_t id = datakit::surfaceTextureId(s);
        int at = -1;
        for (size_t i = 0; i < d.rows.size() && at < 0; ++i)
            if (!d.rows[i].embedded && d.rows[i].id == id) at = static_cast<int>(i);
        if (at < 0) {
            datakit::TexRowDesc row;
            row.id = id;
            at = static_cast<int>(d.rows.size());
            d.rows.push_back(row);
        }
        datakit::TexMaterialDesc m;
        m.stage[0] = at;
        d.materials.push_back(m);
    }
}

// A puddle of standing water on the storehall's floor by its west wall, 6 cm deep: a drawn face
// whose material is of surface kind 19 (water: shots pass through it to the floor below, and
// bodies walk through it). Its material comes right after the surfaces.
constexpr int MAT_WATER = 13;
constexpr uint8_t SAMPLE_SURFACE_WATER = 19;
constexpr SampleFlatFace SAMPLE_PUDDLE = {57.0f, 6.5f, 59.5f, 9.5f, 1.06f};

// Dark blue-green water with lighter ripple rings.
inline datakit::ConsoleTexture sampleWaterImage() {
    datakit::ConsoleTexture t;
    t.width = t.height = 16;
    t.palette[0] = {20, 52, 70, 128};
    t.palette[1] = {34, 78, 96, 128};
    t.palette[2] = {70, 120, 140, 128};
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const int dx = static_cast<int>(x) - 7, dy = static_cast<int>(y) - 9;
            const int ring = (dx * dx + dy * dy) / 6;
            t.indices.push_back(static_cast<uint8_t>(ring % 4 == 1 ? 2 : ring % 4 == 2 ? 1 : 0));
        }
    return t;
}

inline void sampleWaterMaterial(datakit::BgLevelDesc& level) {
    datakit::TexturedRowsDesc& d = level.texturedRows;
    datakit::TexRowDesc row;
    row.embedded = true;
    row.image = sampleWaterImage();
    datakit::TexMaterialDesc m;
    m.stage[0] = static_cast<int32_t>(d.rows.size());
    m.type = SAMPLE_SURFACE_WATER;
    if (d.materials.size() != static_cast<size_t>(MAT_WATER))
        throw std::logic_error("the water material must follow the surface materials");
    d.rows.push_back(row);
    d.materials.push_back(m);
}

inline void samplePuddleGeometry(datakit::BgRoomDesc& room, int roomNumber) {
    if (roomNumber != 6 || room.model.parts.empty() || room.model.parts[0].passes.empty()) return;
    const SampleFlatFace& w = SAMPLE_PUDDLE;
    room.model.parts[0].passes[0].push_back(datakit::bgFacingQuad(
        MAT_WATER, {w.x0, w.y, w.z0}, {w.x1, w.y, w.z0}, {w.x1, w.y, w.z1}, {w.x0, w.y, w.z1}, {0, 1, 0}));
}

// Spawn tags of the two guards of the far end.
constexpr unsigned SAMPLE_TAG_PATROL = 51, SAMPLE_TAG_POST = 52;

inline void sampleGalleryFloors(datakit::BgRoomDesc& room, int roomNumber) {
    if (roomNumber != 6 || room.model.parts.empty()) return;
    room.model.parts[0].floors.push_back(walkway::flat(SAMPLE_GALLERY, 0));
    room.model.parts[0].floors.push_back(walkway::flat(SAMPLE_GANTRY, 0));
}

// A ladder edge from its foot a to its top b.
inline datakit::EdgeDesc sampleLadderEdge(const float a[3], const float b[3]) {
    datakit::EdgeDesc ladder;
    ladder.flags = datakit::EDGE_LADDER;
    ladder.a = {a[0], a[1], a[2]};
    ladder.b = {b[0], b[1], b[2]};
    return ladder;
}

inline datakit::EdgeDesc sampleGalleryLadder() { return sampleLadderEdge(SAMPLE_GALLERY_LADDER_A, SAMPLE_GALLERY_LADDER_B); }
inline datakit::EdgeDesc sampleGantryLadder() { return sampleLadderEdge(SAMPLE_GANTRY_LADDER_A, SAMPLE_GANTRY_LADDER_B); }

}  // namespace mkdata
