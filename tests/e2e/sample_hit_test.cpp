// Rays, sweeps and contact queries against the sample level's room objects after the
// level start's background steps, on the null backend: they meet the rooms where the data
// kit put the floors, walls and shapes, and room 1's named point resolves in the world; the
// collision trees' walk meets the polygon a test of every polygon finds.
#include "e2e/sample_folder.h"
#include "e2e/sample_bg_start.h"
#include "mkdata/sample_mission.h"
#include "platform/dl_fixture.h"
#include "platform/sdl_device_helper.h"

#include "bg/bg.h"
#include "bg/bgstream.h"
#include "camera/camera.h"
#include "core/geom.h"
#include "core/mem.h"
#include "core/preload.h"
#include "game/game.h"
#include "host/null/null_output.h"
#include "mkdata/sample_bg.h"
#include "mkdata/sample_hit.h"
#include "model/ob.h"
#include "model/obcontact.h"
#include "model/obhit.h"
#include "model/obinstance.h"
#include "model/obparts.h"
#include "model/obspace.h"
#include "props/motioncontact.h"
#include "props/prop.h"
#include "props/propmodel.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

namespace {

constexpr f32 EPS = 1e-3f;

class SampleHits : public SampleDataFolder {
protected:
    void SetUp() override {
        null_.enter();
        enterSampleFolder("orvane_sample_hit_null_");
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(sampleBackgroundWrite(&savedLevel_, &error)) << error;
        sampleBackgroundLevelStart();
        motionContactPoolReset();
    }
    void TearDown() override {
        bgLevelEnd();
        g_gameRunningLevel = savedLevel_;
        preloadReset();
        propDefsClear();  // the room definitions' models go with the level memory
        leaveSampleFolder();
        null_.leave();
    }
    ModelInstance* room(i32 n) {
        PropRecord* p = bgRoomGetProp(n);
        return p ? p->model.get() : nullptr;
    }
    NullTestBackend null_;
    i32 savedLevel_ = 0;
};

TEST_F(SampleHits, RaysMeetTheRoomsWhereTheKitPutThem) {
    ASSERT_EQ(bgRoomCount(), 6);
    struct Case {
        i32 room;
        Vector3 start, delta;
        Vector3 point, normal;
    } cases[] = {
        {1, {3, 2, 3}, {0, -5, 0}, {3, 0, 3}, {0, 1, 0}},       // room 1's floor
        {1, {3, 2, 3}, {0, 5, 0}, {3, 4, 3}, {0, -1, 0}},       // its ceiling
        {1, {5, 2, 5}, {-10, 0, 0}, {0, 2, 5}, {1, 0, 0}},      // the wall at x = 0
        {2, {15, 3, 5}, {0, -5, 0}, {15, 1, 5}, {0, 1, 0}},     // room 2's floor, a step up
        {4, {35, 3, 5}, {0, 0, 10}, {35, 3, 10}, {0, 0, -1}},   // room 4's far wall
    };
    for (const Case& c : cases) {
        ModelInstance* inst = room(c.room);
        ASSERT_TRUE(inst) << c.room;
        ASSERT_EQ(inst->owner->type, PROP_TYPE_ROOM);
        Vector3 p, n;
        ASSERT_EQ(obRayHitModel(inst, &c.start, &c.delta, 0, &p, &n, OB_RAY_ROOMS_ONLY), 1) << c.room;
        EXPECT_NEAR(p.x, c.point.x, EPS);
        EXPECT_NEAR(p.y, c.point.y, EPS);
        EXPECT_NEAR(p.z, c.point.z, EPS);
        EXPECT_NEAR(n.x, c.normal.x, EPS);
        EXPECT_NEAR(n.y, c.normal.y, EPS);
        EXPECT_NEAR(n.z, c.normal.z, EPS);
    }
    // the opening in room 1's wall at x = 10 lets a ray through (z 3..7, y 1..3)
    const Vector3 s = {5, 2, 5}, d = {6, 0, 0};
    EXPECT_EQ(obRayHitModel(room(1), &s, &d, 0, nullptr, nullptr, OB_RAY_ROOMS_ONLY), 0);
    // the background's ray walk goes through every opening and stops at the storehall's far
    // wall, whose room object becomes the last model hit
    const ModelHitRecord none{};
    obSaveLastHit(&none);
    const Vector3 far = {70, 0, 0};
    Vector3 p, n;
    i32 end = 0;
    PropRecord* got = bgRayCastWorld(1, &s, &far, 0, &p, &n, &end, nullptr, 0);
    ASSERT_EQ(got, bgRoomGetProp(6));
    EXPECT_EQ(end, 6);
    EXPECT_NEAR(p.x, mkdata::SAMPLE_STOREHALL_MAX[0], EPS);
    EXPECT_NEAR(p.y, 2.0f, EPS);
    EXPECT_NEAR(p.z, 5.0f, EPS);
    EXPECT_NEAR(n.x, -1.0f, EPS);
    ModelHitRecord last;
    obGetLastHit(&last);
    EXPECT_EQ(last.instance.get(), room(6));
    EXPECT_EQ(last.part, 0);
}

TEST_F(SampleHits, SweepsAndShapesOfRoomOne) {
    ModelInstance* inst = room(mkdata::SAMPLE_HIT_ROOM);
    ASSERT_TRUE(inst);
    MotionContactList list{};
    static PropRecord mover;
    std::memset(&mover, 0, sizeof mover);
    // a sphere dropped onto the floor away from the shapes, in the middle of one of its cells
    const Vector3 start = {8.5f, 1.5f, 2.5f}, delta = {0, -2, 0};
    ASSERT_EQ(obSweepSphereModel(inst, &start, &delta, 0.5f, 0, &mover, &list, 0, 0), 1);
    EXPECT_NEAR(list.head->point.y, 0.0f, EPS);
    EXPECT_NEAR(list.head->normal.y, 1.0f, EPS);
    EXPECT_GE(list.head->otherPart, 0);
    // beside the sphere shape: a shape contact
    list = {};
    const auto& sc = mkdata::SAMPLE_HIT_SPHERE;
    const Vector3 c = {sc[0] + 0.8f, sc[1], sc[2]};
    ASSERT_EQ(obOverlapSphereModel(inst, &c, 0.5f, 0, &mover, &list, 0, 0), 1);
    EXPECT_EQ(list.head->otherPart, -1);
    EXPECT_NEAR(list.head->normal.x, 1.0f, EPS);
    // in front of the box shape's face at z = 7.5
    list = {};
    const auto& bc = mkdata::SAMPLE_HIT_BOX;
    const Vector3 b = {bc[0], bc[1] + 0.2f, bc[2] - 0.8f};
    ASSERT_EQ(obOverlapSphereModel(inst, &b, 0.5f, 0, &mover, &list, 0, 0), 1);
    EXPECT_EQ(list.head->otherPart, -1);
    EXPECT_NEAR(list.head->normal.z, -1.0f, EPS);
    EXPECT_NEAR(list.head->depth, -0.2f, EPS);
    // the named point
    Vector3 w;
    ASSERT_EQ(obPartPointWorld(inst->owner, OB_POINT_HANDLE(mkdata::SAMPLE_HIT_PART, 0), &w), 1);
    EXPECT_NEAR(w.x, mkdata::SAMPLE_HIT_POINT[0], EPS);
    EXPECT_NEAR(w.y, mkdata::SAMPLE_HIT_POINT[1], EPS);
    EXPECT_NEAR(w.z, mkdata::SAMPLE_HIT_POINT[2], EPS);
}

// The nearest polygon of a room object that a segment meets, found by testing every
// collision polygon in turn (the kit's trees hold their polygons in walk order, so a tie goes
// to the same polygon as in the walk).
struct PlainHit {
    i32 hit = 0, part = -1, polygon = -1;
    Vector3 point{}, normal{};
};

PlainHit plainRayHit(const ModelInstance* inst, const Vector3& start, const Vector3& delta, u32 filter) {
    PlainHit best;
    const ModelHeader* h = inst->model;
    RayQuery ray;
    geomRayQueryInit(&ray, &start, &delta, 1.0f);
    f32 box[6];
    const PropRecord* owner = inst->owner;
    for (i32 k = 0; k < 3; ++k) {
        box[k] = owner->position[k] + owner->centreOffset[k] - owner->halfExtents[k];
        box[3 + k] = owner->position[k] + owner->centreOffset[k] + owner->halfExtents[k];
    }
    if (!geomRayQueryOverlapsBox(&ray, box)) return best;
    // The polygons are tested in the object's own space.
    Matrix4 m;
    propBuildMatrix(&m, owner, 1, 0);
    Vector3 o, d;
    obRayToSpace(&d, &o, &delta, &start, &m);
    geomRayQueryInit(&ray, &o, &d, 1.0f);
    const Vector3 origin = {h->origin[0], h->origin[1], h->origin[2]};
    const u32 packed = (h->flags & OB_FLAG_PACKED_POS) ? 1u : 0u;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* part = obPart(h, i);
        const ModelCollision* c = part->collision;
        if (!c || !c->nodes || !geomRayQueryOverlapsBox(&ray, c->box)) continue;
        for (i32 k = 0; k < c->polygonCount; ++k) {
            const ModelPolygon* poly = &c->polygons.get()[k];
            const i32 pass = poly->axes >> 6;
            const ModelBatch* b = &part->batches[pass].get()[poly->batch];
            const ModelMaterial* m = b->material >= 0 && h->materials ? &h->materials.get()[b->material] : nullptr;
            if (!obMaterialRayFilter(m, filter, pass)) continue;
            // A room's pass-1 polygons are two-sided, the others one-sided.
            const u32 oneSided = (filter & OB_RAY_TWO_SIDED) || pass == 1 ? 0u : 1u;
            const void* verts = obVertexPosAddress(h, &part->streams[pass], b);
            Vector3 p, n;
            if (!geomRayQueryModelPoly(&ray, verts, c, &origin, packed, poly, oneSided, &p, &n)) continue;
            best = {1, i, k, p, n};
        }
    }
    best.point = obPointOut(&m, best.point);
    best.normal = obVectorOut(&m, best.normal);
    if (best.hit && best.normal.x * delta.x + best.normal.y * delta.y + best.normal.z * delta.z > 0.0f)
        best.normal = {-best.normal.x, -best.normal.y, -best.normal.z};
    return best;
}

}  // namespace

// Many segments through each room of the sample level, from points in and round its box, some
// along an axis: the tree walk and the plain test agree on whether, where and which polygon.
TEST_F(SampleHits, RoomTreeWalksMeetThePolygonsATestOfEveryPolygonMeets) {
    u32 seed = 12345;
    auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    const u32 filters[] = {0, OB_RAY_TWO_SIDED, OB_RAY_ROOMS_ONLY};
    i32 rays = 0, hits = 0;
    for (i32 r = 1; r <= bgRoomCount(); ++r) {
        ModelInstance* inst = room(r);
        ASSERT_TRUE(inst) << r;
        const PropRecord* owner = inst->owner;
        f32 lo[3], hi[3];
        for (i32 k = 0; k < 3; ++k) {
            const f32 c = owner->position[k] + owner->centreOffset[k], e = owner->halfExtents[k] + 1.0f;
            lo[k] = c - e, hi[k] = c + e;
        }
        for (i32 n = 0; n < 1500; ++n) {
            const Vector3 start = {rnd(lo[0], hi[0]), rnd(lo[1], hi[1]), rnd(lo[2], hi[2])};
            Vector3 delta = {rnd(lo[0], hi[0]) - start.x, rnd(lo[1], hi[1]) - start.y, rnd(lo[2], hi[2]) - start.z};
            if (n % 5 == 1) delta.x = delta.z = 0.0f;       // straight up or down
            if (n % 5 == 2) delta.y = 0.0f;                 // level
            if (n % 5 == 3) delta.y = delta.z = 0.0f;       // along x
            const u32 filter = filters[n % 3];
            Vector3 p, nm;
            const i32 got = obRayHitModel(inst, &start, &delta, 0, &p, &nm, filter);
            const PlainHit want = plainRayHit(inst, start, delta, filter);
            ++rays;
            ASSERT_EQ(got, want.hit) << "room " << r << " ray " << n;
            if (!got) continue;
            ++hits;
            const ModelHitRecord* last = obWorkingHit();
            EXPECT_EQ(last->part, want.part) << "room " << r << " ray " << n;
            EXPECT_EQ(last->polygon, want.polygon) << "room " << r << " ray " << n;
            EXPECT_NEAR(p.x, want.point.x, 1e-5f);
            EXPECT_NEAR(p.y, want.point.y, 1e-5f);
            EXPECT_NEAR(p.z, want.point.z, 1e-5f);
            EXPECT_NEAR(nm.x, want.normal.x, 1e-6f);
            EXPECT_NEAR(nm.y, want.normal.y, 1e-6f);
            EXPECT_NEAR(nm.z, want.normal.z, 1e-6f);
        }
    }
    // A third of the segments cross a wall, floor or ceiling; the rest stay inside a room or
    // pass through an opening.
    EXPECT_EQ(rays, 1500 * bgRoomCount());
    EXPECT_GT(hits, rays / 4);
    EXPECT_LT(hits, rays);
}
