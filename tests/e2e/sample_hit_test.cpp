// Rays, sweeps and contact queries against the sample level's room objects after the
// level start's background steps, on the null backend: they meet the rooms where the data
// kit put the floors, walls and shapes, and room 1's named point resolves in the world.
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
#include "props/motioncontact.h"
#include "props/prop.h"

#include <gtest/gtest.h>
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

}  // namespace
