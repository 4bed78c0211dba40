// The inner boxes of the rooms' floor faces: a point in a face's inner box is taken without its
// edges being read, so the columns read with the boxes must be the walk's at the boxes' corners,
// a float step beyond them, along their sides and anywhere else, for faces of every slant.
#include "bg/bgtest.h"

#include "world/floor.h"
#include "world/floorcolumns.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using FloorInner = BgFixture;

datakit::FloorFaceDesc face(std::vector<datakit::Vec3> v, u16 flags) {
    datakit::FloorFaceDesc f;
    f.verts = std::move(v);
    f.flags = flags;
    return f;
}

// Room 1 (x and z 0..10) with a few faces the inner boxes must shrink for: triangles leaning
// each way, a diamond, a thin diagonal strip, a pentagon, a sloped triangle; few enough that the
// room has no grid of its own.
datakit::BgLevelDesc slantedRow() {
    datakit::BgLevelDesc level = bgTestRowLevel(3);
    auto& floors = level.rooms[0].model.parts[0].floors;
    floors.push_back(face({{0.3f, 0, 0.2f}, {0.9f, 0, 3.7f}, {3.1f, 0, 0.6f}}, FLOOR_FACE_FLAT));
    floors.push_back(face({{6.1f, 0, 0.4f}, {9.7f, 0, 3.3f}, {9.2f, 0, 0.1f}}, FLOOR_FACE_FLAT));
    floors.push_back(face({{5.0f, 0.2f, 3.0f}, {3.0f, 0.2f, 5.0f}, {5.0f, 0.2f, 7.0f}, {7.0f, 0.2f, 5.0f}}, FLOOR_FACE_FLAT));
    floors.push_back(face({{0.5f, 0.6f, 9.0f}, {0.8f, 0.6f, 9.4f}, {9.4f, 0.6f, 4.1f}, {9.1f, 0.6f, 3.7f}}, FLOOR_FACE_FLAT));
    floors.push_back(face({{1.0f, 0.1f, 6.0f}, {1.3f, 0.1f, 8.7f}, {3.3f, 0.1f, 9.6f}, {4.2f, 0.1f, 7.4f}, {2.9f, 0.1f, 5.8f}},
                          FLOOR_FACE_FLAT));
    floors.push_back(face({{6.3f, 0.0f, 6.2f}, {7.1f, 1.2f, 9.8f}, {9.9f, 0.4f, 8.0f}}, 0));
    return level;
}

// For each face with an inner box: its corners and the points a float step beyond them on
// either axis, points along its sides and inside it; then random points over the room.
std::vector<std::array<f32, 2>> innerPoints(i32 room, i32* boxes) {
    std::vector<std::array<f32, 2>> points;
    Ptr32<u8>* faces = nullptr;
    const i32 count = bgRoomFloorFaces(room, &faces);
    const f32 inf = std::numeric_limits<f32>::infinity();
    for (i32 i = 0; i < count; ++i) {
        f32 b[4];
        if (!floorFaceInnerBoxForTests(room, i, b)) continue;
        ++*boxes;
        for (f32 x : {b[0], b[2]})
            for (f32 z : {b[1], b[3]})
                for (f32 sx : {x, std::nextafter(x, -inf), std::nextafter(x, inf)})
                    for (f32 sz : {z, std::nextafter(z, -inf), std::nextafter(z, inf)}) points.push_back({sx, sz});
        for (i32 k = 0; k <= 16; ++k) {
            const f32 t = static_cast<f32>(k) / 16.0f;
            const f32 x = b[0] + (b[2] - b[0]) * t, z = b[1] + (b[3] - b[1]) * t;
            points.push_back({x, b[1]});
            points.push_back({x, b[3]});
            points.push_back({b[0], z});
            points.push_back({b[2], z});
            points.push_back({x, z});
        }
    }
    u32 seed = 7;
    auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / static_cast<f32>(1u << 24);
    };
    for (i32 i = 0; i < 4000; ++i) points.push_back({rnd(-1, 11), rnd(-1, 11)});
    return points;
}

TEST_F(FloorInner, APointInAFacesInnerBoxIsTakenAsTheWalkTakesIt) {
    load(slantedRow());
    // Walked with the boxes, then through a grid with the boxes.
    for (i32 least : {8, 1}) {
        SCOPED_TRACE(::testing::Message() << "grids from " << least << " faces");
        floorFaceGridEnable(true, least);
        i32 boxes = 0, withFaces = 0;
        const std::vector<std::array<f32, 2>> points = innerPoints(1, &boxes);
        EXPECT_EQ(boxes, 6) << "every face keeps a box";
        expectColumnsAsTheWalk(1, points, &withFaces);
        EXPECT_GT(withFaces, 2000);
    }
    floorFaceGridEnable(true);
    // With the grids off no box is kept.
    floorFaceGridEnable(false);
    f32 b[4];
    EXPECT_FALSE(floorFaceInnerBoxForTests(1, 0, b));
    floorFaceGridEnable(true);
}

}  // namespace
