// The sample level's ground to walk on in room 1: two small steps (0.3 and 0.31 down), a
// gentle ramp (5 degrees) and a steep one (12.1), a slide slope, a low passage that makes the
// player crouch, a crawl space, a ledge 3 units above the floor, and at the back a low wall
// to vault and a loading dock to climb onto. They are floor faces (and for the wall and the
// dock walls) of room 1's collision (the movers and the floor queries see them).
#pragma once
#include "datakit/bglevel.h"
#include "datakit/edges.h"

#include <array>
#include <cmath>

namespace mkdata {

// Raised faces: x0, z0, x1, z1 and the height.
struct SampleFlatFace {
    float x0, z0, x1, z1, y;
};
constexpr SampleFlatFace SAMPLE_STEP_LOW = {1.0f, 0.5f, 2.5f, 2.5f, 0.3f};    // 0.3 above the floor
constexpr SampleFlatFace SAMPLE_STEP_HIGH = {3.5f, 0.5f, 5.0f, 2.5f, 0.31f};  // 0.31 above the floor
constexpr SampleFlatFace SAMPLE_LEDGE = {6.0f, 0.3f, 9.7f, 2.5f, 3.0f};       // drops 3 at z = 2.5
constexpr SampleFlatFace SAMPLE_LOW_PASSAGE = {0.2f, 6.5f, 1.4f, 8.0f, 0.001f};  // floor flag 0x20
// A ladder up the front of the ledge, its top flush with the ledge: foot A, top B, facing +z
// (the side the player climbs from).
constexpr float SAMPLE_LADDER_A[3] = {7.5f, 0.0f, 2.5f}, SAMPLE_LADDER_B[3] = {7.0f, 3.0f, 2.5f};
// A steel bar along the lip of the ledge's side, to hang from: from the ledge's front corner
// towards the back wall (face 1, out towards -x), then bent in by 45 degrees at the back (face 2),
// the two faces linked at the bend.
constexpr float SAMPLE_BAR_START[3] = {6.0f, 3.0f, 2.5f}, SAMPLE_BAR_BEND[3] = {6.0f, 3.0f, 0.7f},
                SAMPLE_BAR_END[3] = {5.6f, 3.0f, 0.3f};
constexpr SampleFlatFace SAMPLE_CRAWL_SPACE = {0.2f, 8.2f, 1.4f, 9.8f, 0.001f};  // floor flag 0x40
// At the back between the hit shapes and the gentle ramp: a loading dock 1.0 high whose front
// (z = z0) is an edge to climb onto, and before it a low wall 1.0 high across x0..x1 at z to
// vault, the same floor on both sides. Both are taken from their -z side.
constexpr SampleFlatFace SAMPLE_DOCK = {2.9f, 8.4f, 3.9f, 9.8f, 1.0f};
struct SampleLowWall {
    float x0, x1, z, height;
};
constexpr SampleLowWall SAMPLE_LOW_WALL = {2.9f, 3.9f, 6.9f, 1.0f};
// Slopes rising along +x from x0 (floor height) to x1, over z0..z1.
struct SampleSlope {
    float x0, z0, x1, z1, degrees;
};
constexpr SampleSlope SAMPLE_RAMP_GENTLE = {4.0f, 6.5f, 6.0f, 9.5f, 5.0f};
constexpr SampleSlope SAMPLE_RAMP_STEEP = {6.3f, 6.5f, 8.3f, 9.5f, 12.1f};
constexpr SampleSlope SAMPLE_SLIDE = {8.6f, 6.5f, 9.8f, 9.5f, 25.0f};       // floor flag 0x2
// Four steps of 0.25 up to the opening into room 2 (its floor lies 1 above room 1's), in front
// of the opening: the way on from the first room. The top step is a landing that reaches the
// wall, wide enough that a body stands on it before its side meets the wall under the opening.
constexpr int SAMPLE_STAIR_STEPS = 4;
constexpr float SAMPLE_STAIR_X0 = 8.2f, SAMPLE_STAIR_TREAD = 0.35f, SAMPLE_STAIR_RISE = 0.25f, SAMPLE_STAIR_X1 = 10.0f;
constexpr float SAMPLE_STAIR_Z0 = 3.6f, SAMPLE_STAIR_Z1 = 6.4f;
constexpr SampleFlatFace sampleStairStep(int i) {
    return {SAMPLE_STAIR_X0 + SAMPLE_STAIR_TREAD * static_cast<float>(i), SAMPLE_STAIR_Z0,
            i + 1 == SAMPLE_STAIR_STEPS ? SAMPLE_STAIR_X1 : SAMPLE_STAIR_X0 + SAMPLE_STAIR_TREAD * static_cast<float>(i + 1),
            SAMPLE_STAIR_Z1, SAMPLE_STAIR_RISE * static_cast<float>(i + 1)};
}

namespace walkway {

constexpr uint16_t FLOOR_FLAT = 0x10, FLOOR_SLIDE = 0x2, FLOOR_CROUCH = 0x20, FLOOR_CRAWL = 0x40;

inline datakit::FloorFaceDesc flat(const SampleFlatFace& f, uint16_t flags) {
    datakit::FloorFaceDesc d;
    d.verts = {{f.x0, f.y, f.z0}, {f.x1, f.y, f.z0}, {f.x1, f.y, f.z1}, {f.x0, f.y, f.z1}};
    d.flags = static_cast<uint16_t>(FLOOR_FLAT | flags);
    return d;
}

inline datakit::FloorFaceDesc slope(const SampleSlope& s, uint16_t flags) {
    const float top = (s.x1 - s.x0) * std::tan(s.degrees * 3.14159265f / 180.0f);
    datakit::FloorFaceDesc d;
    d.verts = {{s.x0, 0.0f, s.z0}, {s.x1, top, s.z0}, {s.x1, top, s.z1}, {s.x0, 0.0f, s.z1}};
    d.flags = flags;
    return d;
}

}  // namespace walkway

inline void sampleWalkwayFloors(datakit::BgRoomDesc& room, int roomNumber) {
    if (roomNumber != 1 || room.model.parts.empty()) return;
    auto& floors = room.model.parts[0].floors;
    floors.push_back(walkway::flat(SAMPLE_STEP_LOW, 0));
    floors.push_back(walkway::flat(SAMPLE_STEP_HIGH, 0));
    floors.push_back(walkway::flat(SAMPLE_LEDGE, 0));
    floors.push_back(walkway::flat(SAMPLE_LOW_PASSAGE, walkway::FLOOR_CROUCH));
    floors.push_back(walkway::flat(SAMPLE_CRAWL_SPACE, walkway::FLOOR_CRAWL));
    floors.push_back(walkway::slope(SAMPLE_RAMP_GENTLE, 0));
    floors.push_back(walkway::slope(SAMPLE_RAMP_STEEP, 0));
    floors.push_back(walkway::slope(SAMPLE_SLIDE, walkway::FLOOR_SLIDE));
    for (int i = 0; i < SAMPLE_STAIR_STEPS; ++i) floors.push_back(walkway::flat(sampleStairStep(i), 0));
    floors.push_back(walkway::flat(SAMPLE_DOCK, 0));
    // The dock's sides face out; the low wall is thin, one face each way.
    auto& walls = room.model.parts[0].walls;
    const SampleFlatFace& d = SAMPLE_DOCK;
    const float corner[4][2] = {{d.x0, d.z0}, {d.x1, d.z0}, {d.x1, d.z1}, {d.x0, d.z1}};
    for (int i = 0; i < 4; ++i) {
        const float* a = corner[i];
        const float* b = corner[(i + 1) % 4];
        walls.push_back({{a[0], 0.0f, a[1]}, {b[0], d.y, b[1]}, 0, 0});
    }
    const SampleLowWall& w = SAMPLE_LOW_WALL;
    constexpr uint32_t WALL_THIN = 0x200;
    walls.push_back({{w.x0, 0.0f, w.z}, {w.x1, w.height, w.z}, 0, WALL_THIN});
    walls.push_back({{w.x1, 0.0f, w.z}, {w.x0, w.height, w.z}, 0, WALL_THIN});
}

// The steps' drawn faces in room 1: each tread and the riser in front of it, in `material`.
inline void sampleStairGeometry(datakit::BgRoomDesc& room, int roomNumber, int material) {
    if (roomNumber != 1 || room.model.parts.empty() || room.model.parts[0].passes.empty()) return;
    auto& pass = room.model.parts[0].passes[0];
    for (int i = 0; i < SAMPLE_STAIR_STEPS; ++i) {
        const SampleFlatFace f = sampleStairStep(i);
        const float below = f.y - SAMPLE_STAIR_RISE;
        pass.push_back(datakit::bgFacingQuad(material, {f.x0, f.y, f.z0}, {f.x1, f.y, f.z0}, {f.x1, f.y, f.z1},
                                             {f.x0, f.y, f.z1}, {0, 1, 0}));
        pass.push_back(datakit::bgFacingQuad(material, {f.x0, below, f.z0}, {f.x0, below, f.z1}, {f.x0, f.y, f.z1},
                                             {f.x0, f.y, f.z0}, {-1, 0, 0}));
    }
}

// The dock's drawn faces in room 1: its top and its sides, and the low wall's faces.
inline void sampleDockGeometry(datakit::BgRoomDesc& room, int roomNumber, int material) {
    if (roomNumber != 1 || room.model.parts.empty() || room.model.parts[0].passes.empty()) return;
    auto& pass = room.model.parts[0].passes[0];
    const SampleFlatFace& d = SAMPLE_DOCK;
    pass.push_back(datakit::bgFacingQuad(material, {d.x0, d.y, d.z0}, {d.x1, d.y, d.z0}, {d.x1, d.y, d.z1},
                                         {d.x0, d.y, d.z1}, {0, 1, 0}));
    pass.push_back(datakit::bgFacingQuad(material, {d.x0, 0, d.z0}, {d.x1, 0, d.z0}, {d.x1, d.y, d.z0},
                                         {d.x0, d.y, d.z0}, {0, 0, -1}));
    pass.push_back(datakit::bgFacingQuad(material, {d.x0, 0, d.z0}, {d.x0, 0, d.z1}, {d.x0, d.y, d.z1},
                                         {d.x0, d.y, d.z0}, {-1, 0, 0}));
    pass.push_back(datakit::bgFacingQuad(material, {d.x1, 0, d.z0}, {d.x1, 0, d.z1}, {d.x1, d.y, d.z1},
                                         {d.x1, d.y, d.z0}, {1, 0, 0}));
    const SampleLowWall& w = SAMPLE_LOW_WALL;
    constexpr float HALF = 0.05f;
    for (float side : {-1.0f, 1.0f})
        pass.push_back(datakit::bgFacingQuad(material, {w.x0, 0, w.z + side * HALF}, {w.x1, 0, w.z + side * HALF},
                                             {w.x1, w.height, w.z + side * HALF}, {w.x0, w.height, w.z + side * HALF},
                                             {0, 0, side}));
    pass.push_back(datakit::bgFacingQuad(material, {w.x0, w.height, w.z - HALF}, {w.x1, w.height, w.z - HALF},
                                         {w.x1, w.height, w.z + HALF}, {w.x0, w.height, w.z + HALF}, {0, 1, 0}));
}

// The level's climbing edges: the ladder up to the ledge, the bar along its lip to hang from,
// the dock's front to climb onto and the low wall to vault.
inline datakit::EdgeFileDesc sampleEdges() {
    datakit::EdgeFileDesc f;
    datakit::EdgeDesc ladder;
    ladder.flags = datakit::EDGE_LADDER;
    ladder.a = {SAMPLE_LADDER_A[0], SAMPLE_LADDER_A[1], SAMPLE_LADDER_A[2]};
    ladder.b = {SAMPLE_LADDER_B[0], SAMPLE_LADDER_B[1], SAMPLE_LADDER_B[2]};
    f.ladders = {ladder};
    datakit::EdgeDesc barSide, barBend;
    barSide.flags = barBend.flags = datakit::EDGE_BAR;
    barSide.a = {SAMPLE_BAR_START[0], SAMPLE_BAR_START[1], SAMPLE_BAR_START[2]};
    barSide.b = barBend.a = {SAMPLE_BAR_BEND[0], SAMPLE_BAR_BEND[1], SAMPLE_BAR_BEND[2]};
    barBend.b = {SAMPLE_BAR_END[0], SAMPLE_BAR_END[1], SAMPLE_BAR_END[2]};
    f.hang = {barSide, barBend};
    datakit::EdgeDesc dock;
    dock.flags = datakit::EDGE_CLIMBABLE;
    dock.a = {SAMPLE_DOCK.x0, 0.0f, SAMPLE_DOCK.z0};
    dock.b = {SAMPLE_DOCK.x1, SAMPLE_DOCK.y, SAMPLE_DOCK.z0};
    datakit::EdgeDesc wall;
    wall.flags = datakit::EDGE_FENCE;
    wall.a = {SAMPLE_LOW_WALL.x0, 0.0f, SAMPLE_LOW_WALL.z};
    wall.b = {SAMPLE_LOW_WALL.x1, SAMPLE_LOW_WALL.height, SAMPLE_LOW_WALL.z};
    f.climb = {dock, wall};
    return f;
}

}  // namespace mkdata
