// Queries against the sample level's crate (its four walls and its top): a character moving
// into it is stopped, one that sank into it is pushed out, one above it stands on its top;
// world rays meet its walls; moving bodies take contacts from its collision box.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "bg/bg.h"
#include "character/chr.h"
#include "character/chrmove.h"
#include "core/geom.h"
#include "mkdata/sample_props.h"
#include "mkdata/sample_walkway.h"
#include "props/motioncontact.h"
#include "props/propcontacts.h"
#include "props/propint.h"
#include "props/propmove.h"
#include "props/propuse.h"
#include "world/floor.h"
#include "world/move.h"

#include <cmath>

namespace {

constexpr f32 HEIGHT = 1.8f, RADIUS = 0.3f;
constexpr f32 CRATE_EDGE = 0.55f, CRATE_TOP = 1.12f;

class PropQuerySample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        startLevel(setupFor(SAMPLE_LEVEL));
        runFrames(3);
        // The crate placed on the floor at (7, 0, 3), not one of the falling ones.
        for (i32 i = 0; i < propGetCount() && !crate; ++i) {
            PropRecord* p = propGetByIndex(i);
            if (p && propIsLive(p) && p->def == mkdata::SAMPLE_DEF_CRATE && p->position[0] == 7.0f &&
                p->position[2] == 3.0f)
                crate = p;
        }
        ASSERT_NE(crate, nullptr);
    }
    MoveContext context(i32 chr = -1) {
        MoveContext ctx;
        moveContextLoad(&ctx, chr);
        ctx.room = crate->room;
        return ctx;
    }
    PropRecord* crate = nullptr;
};

TEST_F(PropQuerySample, TheCrateCarriesItsWallsAndTop) {
    EXPECT_EQ(crate->faceCount, 4);
    EXPECT_EQ(crate->floorPolyCount, 1);
    EXPECT_NEAR(crate->halfExtents[0], CRATE_EDGE, 1e-4f);
    EXPECT_NEAR(crate->centreOffset[1] + crate->halfExtents[1], CRATE_TOP, 1e-4f);
}

TEST_F(PropQuerySample, AMoverIsStoppedByTheCrateAndStandsOnItsTop) {
    MoveContext ctx = context();
    // Walking into its west wall stops the foot a radius short of it.
    const Vector3 from = {5.0f, 0.0f, 3.0f};
    Vector3 to = {7.0f, 0.0f, 3.0f};
    MoveContact contact{};
    const i32 r = floorMoveCore(&ctx, &from, &to, HEIGHT, RADIUS, nullptr, &contact, 0, 0, 0, 0);
    EXPECT_TRUE(r & MOVE_HIT);
    EXPECT_NEAR(to.x, 7.0f - CRATE_EDGE - RADIUS, 1e-3f);
    EXPECT_EQ(contact.slideOwner.get(), crate);
    // Dropping onto its top: the foot lands on the lid.
    ctx = context();
    const Vector3 above = {7.1f, 1.4f, 3.0f};
    Vector3 down = {7.1f, 1.0f, 3.0f};
    MoveContact onTop{};
    EXPECT_TRUE(floorMoveCore(&ctx, &above, &down, HEIGHT, RADIUS, nullptr, &onTop, 0, 0, 0, 0) & MOVE_ON_FLOOR);
    EXPECT_NEAR(down.y, CRATE_TOP, 1e-4f);
    PropRecord* owner = nullptr;
    void* face = nullptr;
    const Vector3 probe = {7.1f, 2.0f, 3.0f};
    EXPECT_NEAR(propFloorHeight(crate->room, &probe, &face, &owner), CRATE_TOP, 1e-4f);
    EXPECT_EQ(owner, crate);
    EXPECT_EQ(onTop.floorFace.get(), face);
    // Beside it the room's floor holds the foot.
    ctx = context();
    const Vector3 beside = {5.0f, 0.4f, 3.0f};
    Vector3 beside2 = {5.0f, -0.2f, 3.0f};
    floorMoveCore(&ctx, &beside, &beside2, HEIGHT, RADIUS, nullptr, nullptr, 0, 0, 0, 0);
    EXPECT_NEAR(beside2.y, 0.0f, 1e-4f);
}

TEST_F(PropQuerySample, AMoverInsideTheFootprintLeavesByTheNearestEdge) {
    MoveContext ctx = context();
    // Just inside the west wall: pushed out west, away from the crate's centre.
    const Vector3 from = {6.5f, 0.0f, 3.1f};
    Vector3 to = from;
    MoveContact contact{};
    const i32 r = floorMoveCore(&ctx, &from, &to, HEIGHT, RADIUS, nullptr, &contact, 0, 0, 0, 0);
    EXPECT_TRUE(r & MOVE_PUSHED);
    EXPECT_EQ(contact.pushOwner.get(), crate);
    EXPECT_LT(to.x, 6.5f);
    // The exit point of the footprint alone: the edge's distance plus 0.02, a tenth of the radius.
    Vector3 at = from;
    PropPush push;
    ASSERT_EQ(propPushOutOfFootprint(&ctx, crate, &at, RADIUS, HEIGHT, &push), 1);
    EXPECT_NEAR(at.x, 7.0f - CRATE_EDGE - 0.02f, 1e-4f);
    EXPECT_EQ(at.z, from.z);
    EXPECT_NEAR(push.distance, RADIUS * 0.1f, 1e-6f);
    EXPECT_LT(push.dir[0], -0.9f);
    // Outside it (by the edge-crossing count) there is no push.
    Vector3 outside = {6.4f, 0.0f, 3.1f};
    EXPECT_EQ(propPushOutOfFootprint(&ctx, crate, &outside, RADIUS, HEIGHT, &push), 0);
    EXPECT_EQ(outside.x, 6.4f);
    // Above its walls the footprint does not count.
    Vector3 high = {6.5f, CRATE_TOP + 0.01f, 3.1f};
    EXPECT_EQ(propPushOutOfFootprint(&ctx, crate, &high, RADIUS, HEIGHT, &push), 0);
}

PropRecord* s_touched;
i32 s_toucher;
void noteTouch(PropRecord* prop, i32 arg) {
    s_touched = prop;
    s_toucher = arg;
}

TEST_F(PropQuerySample, ACharacterWalkingIntoTheCrateTouchesIt) {
    PropRecord* player = chrSlotProp(0);
    ASSERT_NE(player, nullptr);
    s_touched = nullptr;
    s_toucher = 0;
    propSetCallback(crate, PROP_CALLBACK_TOUCHED, noteTouch);
    MoveContext ctx = context(0);
    const Vector3 from = {5.0f, 0.0f, 3.0f};
    Vector3 to = {7.0f, 0.0f, 3.0f};
    floorMoveCore(&ctx, &from, &to, HEIGHT, RADIUS, nullptr, nullptr, 1, 0, 0, 0);
    EXPECT_EQ(ctx.blocked, 1u);
    EXPECT_EQ(s_touched, crate);
    EXPECT_EQ(s_toucher, static_cast<i32>(reinterpret_cast<uptr>(player)));
    // A move without the character switch tells nobody.
    s_touched = nullptr;
    to = {7.0f, 0.0f, 3.0f};
    floorMoveCore(&ctx, &from, &to, HEIGHT, RADIUS, nullptr, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(s_touched, nullptr);
    propSetCallback(crate, PROP_CALLBACK_TOUCHED, nullptr);
}

TEST_F(PropQuerySample, WorldRaysMeetTheCrateWallsButNotWeaponsOrPickups) {
    const Vector3 from = {5.0f, 0.5f, 3.0f}, delta = {2.0f, 0.0f, 0.0f};
    Vector3 point, normal;
    void* face = nullptr;
    EXPECT_EQ(bgRayCastWorld(crate->room, &from, &delta, 0, &point, &normal, nullptr, &face, 0), crate);
    EXPECT_NEAR(point.x, 7.0f - CRATE_EDGE, 1e-4f);
    EXPECT_NEAR(normal.x, -1.0f, 1e-4f);
    EXPECT_NE(face, nullptr);
    // Its back faces do not stop a ray from inside.
    const Vector3 inside = {7.0f, 0.5f, 3.0f};
    EXPECT_NE(bgRayCastWorld(crate->room, &inside, &delta, 0, nullptr, nullptr, nullptr, nullptr, 0), crate);
    const u32 type = crate->type;
    for (const u32 passing : {16u, 32u, 64u}) {
        crate->type = passing;
        EXPECT_NE(bgRayCastWorld(crate->room, &from, &delta, 0, nullptr, nullptr, nullptr, nullptr, 0), crate)
            << passing;
    }
    crate->type = type;
    // A type the caller leaves out is passed too.
    EXPECT_NE(bgRayCastWorld(crate->room, &from, &delta, 0, nullptr, nullptr, nullptr, nullptr, type), crate);
}

TEST_F(PropQuerySample, BodiesTakeContactsFromTheCrateBox) {
    motionContactPoolReset();
    MotionContactList list{};
    const Vector3 centre = {7.0f, CRATE_TOP + 0.1f, 3.0f};
    PropRecord* mover = propGetByIndex(0);
    EXPECT_EQ(propContactsSphere(crate, &centre, 0.2f, 3, mover, &list), 1);
    ASSERT_NE(list.head.get(), nullptr);
    EXPECT_NEAR(list.head->normal.y, 1.0f, 1e-4f) << "from the crate towards the sphere";
    EXPECT_NEAR(list.head->depth, -0.1f, 1e-4f);
    EXPECT_EQ(list.head->primitive, 3);
    // A box resting on the lid touches at up to eight points, a capsule at up to four.
    Matrix4 frame;
    mtxIdentity(&frame);
    const Vector3 half = {0.2f, 0.2f, 0.2f}, boxAt = {7.0f, CRATE_TOP + 0.15f, 3.0f};
    MotionContactList boxes{};
    EXPECT_EQ(propContactsBox(crate, &boxAt, &half, &frame, 0, mover, &boxes), 1);
    i32 n = 0;
    for (MotionContact* c = boxes.head; c; c = c->next) ++n;
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 8);
    const CapsuleDims dims = {0.1f, 0.3f};
    MotionContactList caps{};
    propContactsCapsule(crate, &centre, &dims, &frame, 0, mover, &caps);
    n = 0;
    for (MotionContact* c = caps.head; c; c = c->next) ++n;
    EXPECT_LE(n, 4);
    // Far away: nothing.
    const Vector3 far = {0.0f, 5.0f, 0.0f};
    MotionContactList none{};
    EXPECT_EQ(propContactsSphere(crate, &far, 0.2f, 0, mover, &none), 0);
    EXPECT_EQ(none.head.get(), nullptr);
    // An empty pool drops the points but still reports the touch.
    while (motionContactAlloc()) {
    }
    MotionContactList dropped{};
    EXPECT_EQ(propContactsSphere(crate, &centre, 0.2f, 0, mover, &dropped), 1);
    EXPECT_EQ(dropped.head.get(), nullptr);
    motionContactPoolReset();
}

}  // namespace

namespace {

TEST_F(PropQuerySample, SetUpRestsAPropOnTheTableBelowItOnce) {
    PropRecord* table = nullptr;
    for (i32 i = 0; i < propGetCount() && !table; ++i)
        if (PropRecord* p = propGetByIndex(i); p && propIsLive(p) && p->def == mkdata::SAMPLE_DEF_TABLE) table = p;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->stackedProp.get(), nullptr);
    // The table's east half stands over the foot of the steep ramp: the one on top goes over its
    // west half, where the room's floor below is flat.
    const f32 westHalf = (table->position[0] - table->halfExtents[0] + mkdata::SAMPLE_RAMP_STEEP.x0) * 0.5f;
    ASSERT_LT(westHalf, mkdata::SAMPLE_RAMP_STEEP.x0);
    const f32 onTop[3] = {westHalf, 0.75f, table->position[2]};
    const f32 higher[3] = {table->position[0] + 0.1f, 0.8f, table->position[2]};
    PropRecord* first = propCreate(mkdata::SAMPLE_DEF_CRATE, onTop, nullptr, 0, 0);
    PropRecord* second = propCreate(mkdata::SAMPLE_DEF_CRATE, higher, nullptr, 0, 0);
    ASSERT_TRUE(first && second);
    first->placeFlags |= 1;
    second->placeFlags |= 1;
    propSetupLevel();
    EXPECT_NEAR(first->floorHeight, 0.0f, 1e-4f) << "the room's floor at its spawn centre";
    EXPECT_EQ(table->stackedProp.get(), first) << "the nearest support below takes it, and keeps it";
    // Placed just above the floor (between the low step and the table) it rests there and looks
    // for no support.
    table->stackedProp = nullptr;
    first->placeFlags &= ~1u;
    second->spawnPosition[0] = 2.0f, second->spawnPosition[1] = 0.04f, second->spawnPosition[2] = 4.0f;
    propSetupLevel();
    EXPECT_TRUE(propRestsOnFloor(second));
    EXPECT_EQ(table->stackedProp.get(), nullptr);
}

}  // namespace

namespace {

TEST_F(PropQuerySample, VisibleCharactersCountBeyondTheMaximum) {
    i32 people = 0;
    for (PropRecord* c = chrActiveFirst(); c; c = chrActiveNext(c)) ++people;
    ASSERT_GE(people, 2);
    const PropRecord* first = chrActiveFirst();
    const Vector3 eye = {first->position[0], first->position[1] + 1.0f, first->position[2]};
    PropRecord* out[2] = {nullptr, reinterpret_cast<PropRecord*>(&people)};
    const i32 n = propFindVisibleChrs(&eye, first->room, 100.0f, 1, out);
    EXPECT_GE(n, 2) << "the full count, however many the list takes";
    EXPECT_LE(n, people);
    EXPECT_NE(out[0], nullptr);
    EXPECT_EQ(out[1], reinterpret_cast<PropRecord*>(&people)) << "only max entries written";
    // Out of reach of a small radius only the one at the point itself counts.
    EXPECT_EQ(propFindVisibleChrs(&eye, first->room, 0.01f, 1, out), 1);
}

}  // namespace
