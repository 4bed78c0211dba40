// Queries against the sample level's crate (its four walls and its top): a character moving
// into it is stopped, one that sank into it is pushed out, one above it stands on its top;
// world rays meet its walls; moving bodies take contacts from its collision box.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "bg/bg.h"
#include "character/chr.h"
#include "character/chrmove.h"
#include "character/chrrayhit.h"
#include "core/geom.h"
#include "mkdata/sample_props.h"
#include "mkdata/sample_walkway.h"
#include "model/ob.h"
#include "model/obhit.h"
#include "model/obinstance.h"
#include "props/motion.h"
#include "props/motioncontact.h"
#include "core/mem.h"
#include "props/propmodel.h"
#include "props/propcontacts.h"
#include "props/propint.h"
#include "props/propmove.h"
#include "props/propuse.h"
#include "world/floor.h"
#include "world/move.h"

#include <algorithm>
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

namespace {

TEST_F(PropQuerySample, AnObjectsLineStopsAtABodyButNeverAtItself) {
    // The stander in the second room, (12, 1, 5): the player's line across the room at chest
    // height meets his body and names the part it struck.
    PropRecord* player = chrSlotProp(0);
    PropRecord* stander = chrSlotProp(1);
    ASSERT_TRUE(player && stander);
    const Vector3 from = {10.8f, 2.0f, 5.0f}, to = {13.5f, 2.0f, 5.0f};
    Vector3 point{}, normal{};
    i32 part = -7;
    EXPECT_EQ(propMoveCollide(player, &from, &to, &point, &normal, &part), stander);
    EXPECT_LT(point.x, stander->position[0]);
    EXPECT_GT(point.x, from.x);
    EXPECT_LT(normal.x, 0.0f) << "facing the line";
    EXPECT_GE(part, 0);
    // The stander's own line passes through him, and his ray flag comes back.
    const u32 flags = stander->flags;
    EXPECT_NE(propMoveCollide(stander, &from, &to, nullptr, nullptr, nullptr), stander);
    EXPECT_EQ(stander->flags, flags);
    // From a second start: the cast runs from there and the start moves on to the end; asked to
    // skip that cast, there is no result but the start still moves.
    Vector3 alt = {10.8f, 2.0f, 5.05f};
    EXPECT_EQ(propMoveCollideEx(player, &from, &to, &point, nullptr, nullptr, 0, 0, 0x1, &alt, nullptr, nullptr,
                                nullptr),
              stander);
    EXPECT_EQ(alt.x, to.x);
    alt = {10.8f, 2.0f, 5.05f};
    EXPECT_EQ(propMoveCollideEx(player, &from, &to, &point, nullptr, nullptr, 1, 0, 0x1, &alt, nullptr, nullptr,
                                nullptr),
              nullptr);
    EXPECT_EQ(alt.z, to.z);
    // Short of him nothing is met.
    const Vector3 shortOf = {11.3f, 2.0f, 5.0f};
    EXPECT_EQ(propMoveCollide(player, &from, &shortOf, &point, nullptr, &part), nullptr);
    EXPECT_EQ(part, -1);
}

// A mover standing on another character's very spot is pushed away in a direction of its own
// choosing, as long as the push from any other offset (0.55, the characters' circle factor), by
// the whole of the other's radius; a step aside gives the push away from him, as long again.
TEST_F(PropQuerySample, AMoverOnAnotherCharactersSpotIsPushedByTheCircleFactor) {
    PropRecord* stander = chrSlotProp(1);
    ASSERT_NE(stander, nullptr);
    propRebuildRoomLists();
    MoveContext ctx = context(0);
    ctx.room = stander->room;
    const f32* c = stander->position;
    const f32 box[6] = {c[0] - 1, c[1] - 1, c[2] - 1, c[0] + 1, c[1] + 2, c[2] + 1};
    const i32 rooms[1] = {stander->room};
    propGatherNearMover(&ctx, box, rooms, 1, 0, 0, 0, 0);
    bool near = false;
    for (i32 i = 0; i < propNearCount(); ++i) near = near || propNearGet(i) == stander;
    ASSERT_TRUE(near);
    ASSERT_NE(stander->flags & PROP_FLAG_MOVE_WALLS, 0u);
    const Vector3 on = {c[0], c[1], c[2]};
    f32 first[2] = {0, 0};
    bool turned = false;
    for (i32 round = 0; round < 6; ++round) {
        MoveContact push{};
        propPushOutNear(&ctx, &on, RADIUS, HEIGHT, &push);
        ASSERT_EQ(push.pushOwner.get(), stander) << "round " << round;
        EXPECT_NEAR(std::sqrt(push.pushNx * push.pushNx + push.pushNz * push.pushNz), 0.55f, 1e-5f);
        EXPECT_FLOAT_EQ(push.pushDistance, -propChrRadius(stander));
        if (round == 0) first[0] = push.pushNx, first[1] = push.pushNz;
        else turned = turned || std::fabs(push.pushNx - first[0]) > 1e-3f || std::fabs(push.pushNz - first[1]) > 1e-3f;
    }
    EXPECT_TRUE(turned) << "a random direction each time";
    const Vector3 aside = {c[0] + 0.1f, c[1], c[2]};
    MoveContact push{};
    propPushOutNear(&ctx, &aside, RADIUS, HEIGHT, &push);
    ASSERT_EQ(push.pushOwner.get(), stander);
    EXPECT_NEAR(push.pushNx, 0.55f, 1e-5f);
    EXPECT_NEAR(push.pushNz, 0.0f, 1e-6f);
    EXPECT_NEAR(push.pushDistance, 0.1f / 0.55f - propChrRadius(stander), 1e-5f);
}

// What hangs on a character replaces him as the hit: a ray through the stander's chest goes on
// to the barrel behind him in the second room, hit farther along; hung on him (as a held weapon
// hangs on its holder) the barrel is the answer however far along the ray, in either list
// order; not hung on him, he is. (The sample guards' guns have no collision of their own and
// a box of 0, so no ray meets them: the barrel stands in.)
TEST_F(PropQuerySample, AHitOnWhatACharacterHoldsReplacesTheCharacter) {
    PropRecord* stander = chrSlotProp(1);
    ASSERT_NE(stander, nullptr);
    PropRecord* barrel = nullptr;
    for (i32 i = 0; i < propGetCount() && !barrel; ++i) {
        PropRecord* p = propGetByIndex(i);
        if (p && propIsLive(p) && p->def == mkdata::SAMPLE_DEF_BREAKABLE && p->room == stander->room) barrel = p;
    }
    ASSERT_NE(barrel, nullptr);
    const Vector3 toward = {barrel->position[0] + barrel->centreOffset[0], barrel->position[1] + barrel->centreOffset[1],
                            barrel->position[2] + barrel->centreOffset[2]};
    const f32 ex = toward.x - stander->position[0], ez = toward.z - stander->position[2];
    const f32 el = std::sqrt(ex * ex + ez * ez);
    const Vector3 from = {stander->position[0] - ex / el, stander->position[1] + 1.3f, stander->position[2] - ez / el};
    const Vector3 delta = {(toward.x - from.x) * 1.1f, (toward.y - from.y) * 1.1f, (toward.z - from.z) * 1.1f};
    Vector3 cp{}, cn{}, wp{}, wn{};
    Vector3 d = delta;
    ASSERT_TRUE(chrRayHitTest(stander, &from, &d, 0, 1, &cp, &cn, 2)) << "the ray crosses his body";
    ASSERT_TRUE(obRayHitModel(barrel->model, &from, &delta, 0, &wp, &wn, 0)) << "and meets the barrel";
    auto along = [&](const Vector3& q) { return (q.x - from.x) * delta.x + (q.y - from.y) * delta.y + (q.z - from.z) * delta.z; };
    ASSERT_LT(along(cp), along(wp)) << "the body first";
    propRebuildRoomLists();
    i32 count = 0;
    PropRecord* const* list = propCollisionList(stander->room, &count);
    i32 at[2] = {-1, -1};
    for (i32 i = 0; i < count; ++i) {
        if (list[i] == stander) at[0] = i;
        if (list[i] == barrel) at[1] = i;
    }
    ASSERT_TRUE(at[0] >= 0 && at[1] >= 0);
    Vector3 point{}, normal{};
    EXPECT_EQ(propRayTestRoom(stander->room, &from, &delta, 0, &point, &normal, 0, 0, nullptr), stander)
        << "on its own the barrel is only the farther hit";
    barrel->parentModel = stander->model;
    EXPECT_EQ(propRayTestRoom(stander->room, &from, &delta, 0, &point, &normal, 0, 0, nullptr), barrel);
    EXPECT_NEAR(along(point), along(wp), 1e-3f) << "the hit is on the barrel";
    // The other list order.
    std::swap(const_cast<PropRecord**>(list)[at[0]], const_cast<PropRecord**>(list)[at[1]]);
    EXPECT_EQ(propRayTestRoom(stander->room, &from, &delta, 0, &point, &normal, 0, 0, nullptr), barrel);
    barrel->parentModel = nullptr;
    EXPECT_EQ(propRayTestRoom(stander->room, &from, &delta, 0, &point, &normal, 0, 0, nullptr), stander);
    propRebuildRoomLists();
}

TEST_F(PropQuerySample, MovingBodiesAreGatheredByTheirMotionFlags) {
    const f32 at[3] = {7.0f, 2.0f, 4.5f};
    PropRecord* box = propCreate(mkdata::SAMPLE_DEF_CRATE, at, nullptr, 0, 0);
    ASSERT_NE(box, nullptr);
    const u32 h = motionAlloc(box);
    ASSERT_NE(h, 0u);
    box->motion = h;
    motionStart(h, box, 1.0f, 0.0f, 0.5f, 0.5f, -1, MOTION_NOISY);
    propAssignRooms(box);
    propRebuildRoomLists();
    const f32 around[6] = {6.0f, 1.0f, 3.5f, 8.0f, 3.0f, 5.5f};
    PropRecord* out[8] = {};
    const i32 any = propGatherMoving(box->room, around, 0, 0, out, 8);
    ASSERT_GE(any, 1);
    EXPECT_EQ(std::count(out, out + any, box), any) << "only the body in motion, not the resting crate";
    EXPECT_GE(propGatherMoving(box->room, around, MOTION_NOISY, 0, out, 8), 1);
    EXPECT_EQ(propGatherMoving(box->room, around, MOTION_ROLLING, 0, out, 8), 0) << "no wanted bit";
    EXPECT_EQ(propGatherMoving(box->room, around, 0, MOTION_NOISY, out, 8), 0) << "an unwanted bit";
    const f32 elsewhere[6] = {0.0f, 5.0f, 0.0f, 1.0f, 6.0f, 1.0f};
    EXPECT_EQ(propGatherMoving(box->room, elsewhere, 0, 0, out, 8), 0);
    EXPECT_EQ(propGatherMoving(box->room, around, 0, 0, out, 0), 0);
    propStopMotion(box);
}

TEST_F(PropQuerySample, PartPointsFromTheAnglesMatchTheModelMatrix) {
    PropRecord* player = chrSlotProp(0);
    ASSERT_NE(player, nullptr);
    ModelInstance* in = player->model.get();
    ASSERT_TRUE(in && in->boneMatrices);
    const ModelHeader* h = in->model.get();
    i32 part = -1;
    for (i32 i = 0; i < h->partCount && part < 0; ++i)
        if (obPart(h, i)->bone > 0) part = i;
    ASSERT_GE(part, 0) << "a part on a bone other than the root";
    // The figure's parts carry no points: lend this one a point a little off its bone.
    ModelPart* mp = obPart(h, part);
    auto* lent = static_cast<ModelPoint*>(memAlloc(sizeof(ModelPoint), MEM_LEVEL));
    *lent = {{0.1f, 0.2f, 0.05f}, {}};
    const Ptr32<ModelPoint> points = mp->points;
    const i32 pointCount = mp->pointCount;
    mp->points = lent;
    mp->pointCount = 1;
    Vector3 viaMatrix{}, direct{}, intoOut{};
    ASSERT_TRUE(propGetPartPoint(player, part, 0, &viaMatrix));
    propGetPartPoint(&intoOut, player, part, 0);
    EXPECT_EQ(intoOut.x, viaMatrix.x);
    // The angles of a character turned about y only give its model matrix.
    player->pitch = player->roll = 0.0f;
    player->yaw2 = player->yaw;
    propGetPartPointDirect(player, part, 0, &direct);
    EXPECT_NEAR(direct.x, viaMatrix.x, 1e-3f);
    EXPECT_NEAR(direct.y, viaMatrix.y, 1e-3f);
    EXPECT_NEAR(direct.z, viaMatrix.z, 1e-3f);
    // A model without bone matrices writes nothing.
    Vector3 untouched = {9.0f, 9.0f, 9.0f};
    if (!crate->model->boneMatrices) {
        propGetPartPointDirect(crate, 0, 0, &untouched);
        EXPECT_EQ(untouched.x, 9.0f);
    }
    propGetPartPointDirect(player, h->partCount, 0, &untouched);
    EXPECT_EQ(untouched.x, 9.0f) << "no such part";
    mp->points = points;
    mp->pointCount = pointCount;
}

// The floor walk over a room's listed objects that have floors answers as the walk over the
// room's whole list, height, face and owner: above and beside the crates in every room, with
// the draw lists in the pool and again with the collision lists, after the crate loses its
// bodies flag, after it gains floors that it lacked when the lists were taken, and with a list
// that holds more objects with floors than the short list keeps.
TEST_F(PropQuerySample, TheFloorUnderTheListedObjectsIsTheWholeListsAnswer) {
    i32 compared = 0, onAnObject = 0;
    auto compareEverywhere = [&](const char* when) {
        SCOPED_TRACE(when);
        for (i32 room = 0; room <= bgRoomCount() + 1; ++room)
            for (f32 x = crate->position[0] - 1.5f; x <= crate->position[0] + 1.5f; x += 0.25f)
                for (f32 z = crate->position[2] - 1.5f; z <= crate->position[2] + 1.5f; z += 0.25f)
                    for (const f32 y : {0.5f, CRATE_TOP, CRATE_TOP + 0.001f, 2.0f, 6.0f}) {
                        const Vector3 at = {x, y, z};
                        void *fastFace = crate, *plainFace = crate;
                        PropRecord *fastOwner = crate, *plainOwner = crate;
                        const f32 fast = propFloorHeight(room, &at, &fastFace, &fastOwner);
                        const f32 plain = propFloorHeightPlain(room, &at, &plainFace, &plainOwner);
                        ASSERT_EQ(fast, plain) << room << " " << x << " " << y << " " << z;
                        ASSERT_EQ(fastFace, plainFace);
                        ASSERT_EQ(fastOwner, plainOwner);
                        ++compared;
                        onAnObject += plainOwner != nullptr;
                    }
    };
    runFrames(1);
    compareEverywhere("after a frame's draw");
    EXPECT_GT(onAnObject, 0) << "some points stand on a crate";
    propRebuildRoomLists();
    onAnObject = 0;
    compareEverywhere("with the collision lists");
    const i32 seen = onAnObject;

    constexpr u32 BODIES = 0x40;  // the object holds bodies on its floors and walls
    crate->flags &= ~BODIES;
    compareEverywhere("without the bodies flag");
    crate->flags |= BODIES;
    // Lists taken while the crate has no floors, then its floors built again.
    crate->floorPolyCount = 0;
    propRebuildRoomLists();
    compareEverywhere("without floors");
    propCreateWorldLists(crate);
    ASSERT_GT(crate->floorPolyCount, 0);
    onAnObject = 0;
    compareEverywhere("with its floors built again");
    EXPECT_GT(onAnObject, 0);

    for (i32 k = 0; k < 20; ++k) ASSERT_TRUE(propRoomListAdd(0, crate->room, crate));
    onAnObject = 0;
    compareEverywhere("with the crate listed twenty times more");
    EXPECT_GE(onAnObject, seen);
    runFrames(2);
    compareEverywhere("two frames on");
    EXPECT_GT(compared, 0);
}

}  // namespace
