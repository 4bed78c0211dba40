// The rooms' floor grids: a room's cell holds every face the walk over its list finds at a point,
// in the list's order, so the columns and heights read through the grids are the walk's, on
// the faces' corners and edges, just beside them, between and outside them, and after another
// level has been loaded in the same place.
#include "bg/bgtest.h"

#include "world/floor.h"
#include "world/floorcolumns.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using FloorGrid = BgFixture;

// Room 1 of the row (x and z 0..10) tiled with many small faces: flat quads at 0, a sloped
// strip, triangles, a raised face over part of the tiles, and long thin faces across the room.
datakit::BgLevelDesc tiledRow(f32 shift) {
    datakit::BgLevelDesc level = bgTestRowLevel(3);
    auto& floors = level.rooms[0].model.parts[0].floors;
    auto face = [](std::vector<datakit::Vec3> v, u16 flags) {
        datakit::FloorFaceDesc f;
        f.verts = std::move(v);
        f.flags = flags;
        return f;
    };
    for (i32 i = 0; i < 8; ++i)
        for (i32 k = 0; k < 8; ++k) {
            const f32 x = 1.0f + static_cast<f32>(i) * 1.1f + shift, z = 0.5f + static_cast<f32>(k) * 1.15f;
            if ((i + k) % 5 == 0) {
                floors.push_back(face({{x, 0, z}, {x, 0, z + 1.15f}, {x + 1.1f, 0, z}}, FLOOR_FACE_FLAT));
                floors.push_back(face({{x + 1.1f, 0, z}, {x, 0, z + 1.15f}, {x + 1.1f, 0, z + 1.15f}}, FLOOR_FACE_FLAT));
            } else if (k == 3) {
                floors.push_back(face({{x, 0.1f * i, z}, {x, 0.1f * i, z + 1.15f}, {x + 1.1f, 0.1f * (i + 1), z + 1.15f},
                                       {x + 1.1f, 0.1f * (i + 1), z}},
                                      0));
            } else {
                floors.push_back(face({{x, 0, z}, {x, 0, z + 1.15f}, {x + 1.1f, 0, z + 1.15f}, {x + 1.1f, 0, z}},
                                      FLOOR_FACE_FLAT));
            }
        }
    floors.push_back(face({{2.2f, 1.5f, 2.3f}, {2.2f, 1.5f, 6.9f}, {6.6f, 1.5f, 6.9f}, {6.6f, 1.5f, 2.3f}}, FLOOR_FACE_FLAT));
    floors.push_back(face({{0.2f, 0.4f, 4.0f}, {0.2f, 0.4f, 4.3f}, {9.8f, 0.4f, 4.3f}, {9.8f, 0.4f, 4.0f}}, FLOOR_FACE_FLAT));
    floors.push_back(face({{5.0f, 0.8f, 0.1f}, {5.0f, 0.8f, 9.9f}, {5.2f, 0.8f, 9.9f}, {5.2f, 0.8f, 0.1f}}, FLOOR_FACE_FLAT));
    return level;
}

// Every corner of the room's faces, each a float step to either side on both axes, the middle
// of every edge, random points in and around the room and points that are not finite.
std::vector<std::array<f32, 2>> gridPoints(i32 room) {
    std::vector<std::array<f32, 2>> points;
    Ptr32<u8>* faces = nullptr;
    const i32 count = bgRoomFloorFaces(room, &faces);
    const f32 inf = std::numeric_limits<f32>::infinity();
    for (i32 i = 0; i < count; ++i) {
        const auto* f = reinterpret_cast<const FloorFace*>(faces[i].get());
        const auto* v = reinterpret_cast<const FloorVertex*>(f + 1);
        for (u32 k = 0; k < f->vertexCount; ++k) {
            const FloorVertex& a = v[k];
            const FloorVertex& b = v[(k + 1) % f->vertexCount];
            for (f32 x : {a.x, std::nextafter(a.x, -inf), std::nextafter(a.x, inf)})
                for (f32 z : {a.z, std::nextafter(a.z, -inf), std::nextafter(a.z, inf)}) points.push_back({x, z});
            points.push_back({(a.x + b.x) * 0.5f, (a.z + b.z) * 0.5f});
        }
        for (f32 x : {f->xMin, f->xMax})
            for (f32 z : {f->zMin, f->zMax}) points.push_back({x, z});
    }
    u32 seed = 99;
    auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / static_cast<f32>(1u << 24);
    };
    for (i32 i = 0; i < 3000; ++i) points.push_back({rnd(-3, 33), rnd(-3, 13)});
    points.push_back({std::numeric_limits<f32>::quiet_NaN(), 5.0f});
    points.push_back({5.0f, inf});
    points.push_back({-1e30f, 1e30f});
    return points;
}

TEST_F(FloorGrid, ARoomsCellHoldsTheFacesTheWalkFindsInItsOrder) {
    for (f32 shift : {0.0f, 0.37f}) {
        // A level of the same shape loaded again with its faces elsewhere: the grid is made
        // afresh for the new faces.
        load(tiledRow(shift));
        ASSERT_GT(floorFaceGridCellsForTests(1), 8) << "the tiled room has a grid";
        EXPECT_EQ(floorFaceGridCellsForTests(2), 0) << "a room of one face is walked";
        i32 withFaces = 0;
        expectColumnsAsTheWalk(1, gridPoints(1), &withFaces);
        EXPECT_GT(withFaces, 2000) << "most points lie over faces";
        // With a grid for every room, the rooms of one face too.
        floorFaceGridEnable(true, 1);
        ASSERT_GT(floorFaceGridCellsForTests(2), 0);
        for (i32 room = 1; room <= 3; ++room) expectColumnsAsTheWalk(room, gridPoints(room), &withFaces);
        floorFaceGridEnable(true);
    }
}

// The height queries read through the kept columns and grids answer as with both off (every
// list walked), side results included.
TEST_F(FloorGrid, TheHeightsThroughTheGridsAreTheWalksHeights) {
    load(tiledRow(0.2f));
    i32 found = 0;
    for (const auto& at : gridPoints(1)) {
        for (f32 y : {0.0f, 0.05f, 0.5f, 1.5f, std::nextafter(1.5f, 2.0f), 3.0f}) {
            const Vector3 p = {at[0], y, at[1]};
            struct Answer {
                f32 h;
                void* face;
                PropRecord* owner;
                i32 best, room;
            };
            Answer a[2];
            for (i32 pass = 0; pass < 2; ++pass) {
                floorColumnsEnable(pass == 0);
                floorFaceGridEnable(pass == 0);
                a[pass].h = floorGetHeightOwner(&p, 0.3f, 0.0f, &a[pass].face, &a[pass].owner, 0, 0);
                a[pass].best = floorLastRoom();
                a[pass].room = floorFindRoom(&p, 0.1f, 0.0f);
            }
            floorColumnsEnable(true);
            floorFaceGridEnable(true);
            SCOPED_TRACE(::testing::Message() << at[0] << " " << y << " " << at[1]);
            ASSERT_EQ(std::memcmp(&a[0].h, &a[1].h, 4), 0) << a[0].h << " " << a[1].h;
            ASSERT_EQ(a[0].face, a[1].face);
            ASSERT_EQ(a[0].owner, a[1].owner);
            ASSERT_EQ(a[0].best, a[1].best);
            ASSERT_EQ(a[0].room, a[1].room);
            found += a[0].face != nullptr;
        }
    }
    EXPECT_GT(found, 5000);
}

}  // namespace
