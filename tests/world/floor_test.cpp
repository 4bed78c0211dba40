// Floor heights on the kit's row of rooms (floors at 0 and 1) and on face lists of their own.
#include "bg/bgtest.h"

#include "model/ob.h"
#include "world/floor.h"

#include <cfloat>

namespace {

using Floors = BgFixture;

TEST_F(Floors, HeightOfTheHighestFloorStrictlyBelowTheProbe) {
    load(bgTestRowLevel());
    struct Case {
        const char* what;
        Vector3 pos;
        // The probe is at pos.y + up, and a floor at that very height doesn't count: at y 0 the
        // floor at 0 is missed with up 0 and found with up 0.05. In the higher room 0.5 + 0.05 is
        // still under the floor at 1, so nothing is found.
        f32 up, radius;
        // -FLT_MAX means no floor, and goes with room 0.
        f32 height;
        i32 room;
    };
    const Case cases[] = {
        {"exactly on the floor, up 0", {5, 0, 5}, 0, 0.1f, -FLT_MAX, 0},
        {"on the floor, up 0.05", {5, 0, 5}, 0.05f, 0.1f, 0, 1},
        {"the higher room", {15, 3, 5}, 0.05f, 0.1f, 1, 2},
        {"on the wall between both rooms", {10, 3, 5}, 0.05f, 0, 1, 2},
        {"on a face edge, radius 0", {0, 1, 5}, 0.05f, 0, 0, 1},
        {"far above", {5, 100, 5}, 0.05f, 0.1f, 0, 1},
        {"below every floor", {15, 0.5f, 5}, 0.05f, 0.1f, -FLT_MAX, 0},
        {"outside every room", {-5, 3, 5}, 0.05f, 0.1f, -FLT_MAX, 0},
    };
    for (const Case& c : cases) {
        // Start values no query would give back here, so a miss that leaves the outputs unwritten
        // fails the checks below.
        void* face = reinterpret_cast<void*>(1);
        u32 flags = 7;
        EXPECT_EQ(floorGetHeight(&c.pos, c.up, c.radius, &face, &flags, 0, 0), c.height) << c.what;
        EXPECT_EQ(face != nullptr, c.room != 0) << c.what;
        EXPECT_EQ(flags, 0u) << c.what;
        EXPECT_EQ(floorFindRoom(&c.pos, c.up, c.radius), c.room) << c.what;
    }
    // The last two cases find nothing and must leave the kept height alone; storing their -FLT_MAX
    // would show here.
    EXPECT_EQ(floorLastFoundHeight(), 0.0f) << "the latest query that found a floor: far above room 1";
    const Vector3 p = {5, 2, 5};
    void* face = reinterpret_cast<void*>(1);
    u32 flags = 7;
    EXPECT_EQ(floorRoomHeight(9, &p, 0, &face, &flags, 0), -FLT_MAX);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(flags, 0u);
    // Both outputs may be null when just the height is wanted.
    EXPECT_EQ(floorRoomHeight(1, &p, 0, nullptr, nullptr, 0), 0.0f);
}

// A sloped face (y = x / 2 over 0..10 in x and z), a flat one at 3 with layer mask 2, and
// two flat ones at 1 of which the first must win.
TEST_F(Floors, FaceListsTestLayersFlatnessBoundsAndEdges) {
    datakit::ModelDesc m;
    m.parts.resize(1);
    auto face = [](std::vector<datakit::Vec3> v, u16 flags, u32 mask) {
        datakit::FloorFaceDesc f;
        f.verts = std::move(v);
        f.flags = flags;
        f.layerMask = mask;
        return f;
    };
    m.parts[0].floors = {
        face({{0, 0, 0}, {0, 0, 10}, {10, 5, 10}, {10, 5, 0}}, 0, 0),
        face({{0, 3, 0}, {0, 3, 10}, {10, 3, 10}, {10, 3, 0}}, 0x10, 2),
        face({{20, 1, 0}, {20, 1, 10}, {30, 1, 10}, {30, 1, 0}}, 0x10, 0),
        face({{20, 1, 0}, {20, 1, 10}, {30, 1, 10}, {30, 1, 0}}, 0x10, 0),
    };
    m.parts[0].floors[1].kind = FLOOR_KIND_BODY_REST;  // beside its flags, what the floor is made of
    put("faces.raw", datakit::writeModel(m));
    ModelHeader* h = obLoad("faces.raw");
    ASSERT_NE(h, nullptr);
    ModelPart* part = obPart(h, 0);
    Ptr32<u8>* faces = part->listA;
    const auto* second = reinterpret_cast<const FloorFace*>(faces[1].get());
    // The kind set above has its own field: the flags stay 0x10, and the first face, given no
    // kind, reads 0.
    EXPECT_EQ(second->flags, 0x10);
    EXPECT_EQ(second->kind, FLOOR_KIND_BODY_REST);
    EXPECT_EQ(reinterpret_cast<const FloorFace*>(faces[0].get())->kind, 0);
    struct Case {
        const char* what;
        Vector3 pos;
        // A face with layer mask 0 answers to both masks used here, while the one with mask 2
        // needs that bit in the query. At x 4, mask 1 therefore passes over the flat face at 3 and
        // gets the slope's 4 / 2 = 2; mask 2 gets 3.
        u32 mask;
        // How far outside its edges a face still counts. The height then comes from the plane
        // carried on past the edge, not from the edge itself: x -0.05 gives -0.025.
        f32 radius;
        f32 height;
        i32 face;  // index, -1 none
    };
    const Case cases[] = {
        {"on the slope", {4, 10, 5}, 1, 0, 2, 0},
        {"the flat face of layer 2 above the slope", {4, 10, 5}, 2, 0, 3, 1},
        {"flat face at the probe's height", {4, 3, 5}, 2, 0, 2, 0},
        {"outside the slope by less than the radius", {-0.05f, 10, 5}, 1, 0.1f, -0.025f, 0},
        {"outside by more than the radius", {-0.5f, 10, 5}, 1, 0.1f, -FLT_MAX, -1},
        {"equal heights: the first face", {25, 2, 5}, 1, 0, 1, 2},
    };
    for (const Case& c : cases) {
        void* out = reinterpret_cast<void*>(1);
        // No up is added here, so the probe is pos.y itself: at y 3 the flat face at 3 is not
        // below it and the slope's 2 wins. Of the two faces at 1 the earlier stays, as an equal
        // height doesn't replace it.
        EXPECT_FLOAT_EQ(floorFaceListHeight(4, faces, c.mask, &c.pos, c.radius, &out), c.height) << c.what;
        EXPECT_EQ(out, c.face < 0 ? nullptr : faces[c.face].get()) << c.what;
    }
}

}  // namespace
