// Moving bodies: handles and the pool, mass properties, the step's integration, sub-steps,
// spin clamp and pause, the contact row and friction, joints, push on damage and impact
// sounds. Bodies stand on kit-made models with collision primitives.
#include "model/obhit_fixture.h"

#include "character/damage.h"
#include "core/rand.h"
#include "core/time.h"
#include "props/motion.h"
#include "props/motioncontact.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

PropRecord s_props[4];   // static: records point at them through 32-bit fields

class Motion : public ObHitFixture {
protected:
    i32 savedTicks = gameTicks;
    void SetUp() override {
        ObHitFixture::SetUp();
        std::memset(s_props, 0, sizeof s_props);
        motionRestart();
        gameTicks = 1;
    }
    void TearDown() override {
        gameTicks = savedTicks;
        motionRestart();
        ObHitFixture::TearDown();
    }
    // A prop at p whose model has the given primitives (none: a model box only).
    PropRecord* prop(i32 k, const std::vector<datakit::ShapeDesc>& shapes, Vector3 p = {0, 0, 0}) {
        datakit::ModelDesc d;
        datakit::ModelPartDesc part;
        part.shapes = shapes;
        part.centre = {0, 0, 0};
        part.halfExtents = {0.5f, 0.5f, 0.5f};
        d.parts.push_back(part);
        PropRecord* o = &s_props[k];
        std::memset(o, 0, sizeof *o);
        o->type = 1;
        o->handle = 1;
        o->position[0] = p.x, o->position[1] = p.y, o->position[2] = p.z;
        instance(load(d), o);
        return o;
    }
    // A started, awake box body of mass m.
    u32 body(i32 k, f32 m = 1.0f, u32 flags = 0, Vector3 p = {0, 0, 0}) {
        PropRecord* o = prop(k, {{1, {0, 0, 0}, {0.5f, 0.5f, 0.5f}}}, p);
        const u32 h = motionAlloc(o);
        o->motion = h;
        motionStart(h, o, m > 0 ? 1.0f / m : 0.0f, 0.0f, 0.5f, 0.5f, -1, flags);
        motionWake(h);
        return h;
    }
};

TEST_F(Motion, HandlesComeFromTheTopAndCarryASerial) {
    PropRecord* o = prop(0, {});
    const u32 first = motionAlloc(o);
    EXPECT_EQ(first, 189u | MOTION_HANDLE_SERIAL);
    motionFree(first);
    EXPECT_EQ(motionAlloc(o), 189u | 2 * MOTION_HANDLE_SERIAL);
    // Handle 0 is no body: nothing happens and getters give null or 0.
    const Vector3 f = {1, 2, 3};
    motionAddForce(0, &f);
    motionWake(0);
    EXPECT_EQ(motionGet(0), nullptr);
    EXPECT_EQ(motionGetPosition(0), nullptr);
    EXPECT_EQ(motionGetMass(0), 0.0f);
    EXPECT_EQ(motionAwakeCount(), 0);
    // Freeing an unbound index is refused: it would go on the free stack twice.
    motionFree(100);
    motionFree(100);
    for (i32 i = 1; i < MOTION_MAX; ++i) ASSERT_NE(motionAlloc(o), 0u) << i;
    EXPECT_FALSE(motionHasFree());
    EXPECT_EQ(motionAlloc(o), 0u);
}

TEST_F(Motion, MassPropertiesOfPrimitives) {
    MassProps m;
    massSetSphere(&m, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(m.inertia.m[0], 0.4f * m.mass * 0.25f);
    MassProps cyl, cap;
    massSetCylinder(&cyl, 0.3f, 0.2f, 1.0f);
    PropRecord* o = prop(0, {{2, {0, 0, 0}, {0.2f, 0.5f, 0}}});
    massFromModel(&cap, o, 0, 0, 0);
    EXPECT_FLOAT_EQ(cap.mass, cyl.mass);
    EXPECT_FLOAT_EQ(cap.inertia.m[5], cyl.inertia.m[5]);
    massSetBox(&m, 1, 2, 3, 2);
    EXPECT_FLOAT_EQ(m.mass, 12.0f);
    EXPECT_FLOAT_EQ(m.inertia.m[0], (4 + 9) * 12.0f / 12.0f);
    EXPECT_FLOAT_EQ(m.inertia.m[10], (1 + 4) * 12.0f / 12.0f);
    massTranslate(&m, 1, 0, 0);
    EXPECT_FLOAT_EQ(m.inertia.m[5], (1 + 9) + 12.0f);
    EXPECT_FLOAT_EQ(m.com.x, 1.0f);
    MassProps other;
    massSetBox(&other, 1, 2, 3, 2);
    massAdd(&m, &other);
    EXPECT_FLOAT_EQ(m.mass, 24.0f);
    EXPECT_FLOAT_EQ(m.com.x, 0.5f);
    // One sphere at the origin: centre of mass 0 and 0.4 m r^2 on the diagonal.
    PropRecord* ball = prop(1, {{0, {0, 0, 0}, {0.3f, 0.3f, 0.3f}}});
    massForBody(&m, ball, 2.0f);
    EXPECT_FLOAT_EQ(m.com.y, 0.0f);
    EXPECT_NEAR(m.inertia.m[0], 0.4f * 2.0f * 0.09f, 1e-6f);
    EXPECT_EQ(m.inertia.m[1], 0.0f);
    // No primitives: the model box stands in and the inertia stays finite.
    massForBody(&m, prop(2, {}), 1.0f);
    EXPECT_TRUE(std::isfinite(m.inertia.m[0]) && m.inertia.m[0] > 0.0f);
}

TEST_F(Motion, ShapeRowsOutsideTheTableAreIgnored) {
    const u32 h = body(0);
    const i16 before = obPart(s_props[0].model->model, 0)->shapeCount;
    motionSetShape(h, -1);
    motionSetShape(h, MOTION_SHAPE_ROWS);
    EXPECT_EQ(obPart(s_props[0].model->model, 0)->shapeCount, before);
    motionSetShape(h, 7);
    EXPECT_EQ(obPart(s_props[0].model->model, 0)->shapeCount, 8);
    ASSERT_TRUE(motionShapeRow(92));
    EXPECT_EQ(motionShapeRow(92)->primitives.get()[0].kind, 2u);
    EXPECT_FLOAT_EQ(motionShapeRow(0)->primitives.get()[0].size[0], 0.21f);
}

TEST_F(Motion, WakeAndSleepAreIdempotent) {
    const u32 h = body(0);
    motionWake(h);
    EXPECT_EQ(motionAwakeCount(), 1);
    motionSleep(h);
    motionSleep(h);
    EXPECT_TRUE(motionIsAsleep(h));
    EXPECT_EQ(motionAwakeCount(), 0);
}

TEST_F(Motion, FreeFallTakesOneStepPerTick) {
    const u32 h = body(0, 2.0f);
    f32 v = 0.0f;
    for (i32 tick = 0; tick < 3; ++tick) {
        motionUpdate();
        EXPECT_EQ(motionLastSubSteps(), 1);
        // The same sum in single precision: gravity less the damping.
        v += (1.0f / 60.0f) * (0.5f) * (-9.81f / 0.5f - v * 0.001f);
        EXPECT_EQ(motionGetVelocity(h)->y, v) << tick;
    }
    // Three ticks in one frame give three passes; a paused frame moves nothing.
    gameTicks = 3;
    const f32 before = motionGetPosition(h)->y;
    motionUpdate();
    EXPECT_LT(motionGetPosition(h)->y, before);
    gameTicks = 0;
    const Vector3 at = *motionGetPosition(h);
    motionUpdate();
    EXPECT_EQ(std::memcmp(&at, motionGetPosition(h), sizeof at), 0);
}

TEST_F(Motion, AnImmovableBodyGetsNoGravityAndNoPush) {
    const u32 h = body(0, 0.0f);
    const Vector3 f = {100, 100, 100};
    motionAddForce(h, &f);
    for (i32 i = 0; i < 5; ++i) motionUpdate();
    EXPECT_EQ(motionGetVelocity(h)->y, 0.0f);
    EXPECT_EQ(motionGetPosition(h)->x, 0.0f);
    // A contact on it has a zero denominator: the row is skipped, nothing turns NaN.
    motionContactPoolReset();
    MotionContact* c = motionContactAlloc();
    const Vector3 p = {0, -0.5f, 0}, n = {0, 1, 0};
    motionContactInit(c, &p, &n, 0, -0.1f, 0, nullptr, &s_props[0], -1);
    Vector3 rel;
    motionContactSolve(c, 1.0f / 480, motionContactRelVel(c, &rel), &rel);
    EXPECT_TRUE(std::isfinite(motionGet(h)->force.y));
}

TEST_F(Motion, SpinIsClampedToTwentyAndEightSubStepsWithAJoint) {
    const u32 h = body(0, 1.0f, MOTION_NO_GRAVITY);
    const Vector3 w = {0, 50, 0};
    motionSetAngularVelocity(h, &w);
    motionUpdate();
    const Vector3* got = motionGetAngularVelocity(h);
    EXPECT_NEAR(std::sqrt(got->x * got->x + got->y * got->y + got->z * got->z), 20.0f, 1e-4f);
    const Vector3 at = {0, 1, 0};
    ASSERT_GE(motionJointCreate(h, 0, &at), 0);
    motionUpdate();
    EXPECT_EQ(motionLastSubSteps(), 8);
}

// One contact row on a body resting on the world: the separation speed it targets.
struct RowCase {
    f32 approach;  // downward speed
    f32 depth;
    f32 target;
};

TEST_F(Motion, ContactRowTargetsBounceOrPushOut) {
    const RowCase cases[] = {
        {3.0f, 0.0f, 1.5f},      // bounce 0.5 at 3
        {0.005f, -0.01f, 0.24f}, // too slow to bounce: 24 x the penetration
        {1.0f, -1.0f, 9.6f},     // the push-out bias stops at 0.4
    };
    for (const RowCase& rc : cases) {
        motionRestart();
        const u32 h = body(0, 1.0f, MOTION_NO_GRAVITY);
        const Vector3 v = {0, -rc.approach, 0};
        motionSetVelocity(h, &v);
        motionContactPoolReset();
        MotionContact* c = motionContactAlloc();
        const Vector3 p = {0, -0.5f, 0}, n = {0, 1, 0};
        motionContactInit(c, &p, &n, 0, rc.depth, 0, nullptr, &s_props[0], -1);
        c->bounce = 0.5f;
        Vector3 rel;
        const f32 step = 1.0f / 480;
        motionContactSolve(c, step, motionContactRelVel(c, &rel), &rel);
        const MotionRecord* r = motionGet(h);
        EXPECT_NEAR(r->velocity.y + step * r->invMass * r->force.y, rc.target, 1e-3f) << rc.approach;
    }
}

TEST_F(Motion, FrictionSoftensAtLowSlideAndClearsSpin) {
    struct Case {
        f32 slide;
        f32 expectFactor;  // of the full impulse
    } cases[] = {{0.5f, 1.0f}, {0.08f, 0.8f}};
    for (const Case& fc : cases) {
        motionRestart();
        const u32 h = body(0, 1.0f, MOTION_NO_GRAVITY);
        motionContactPoolReset();
        MotionContact* c = motionContactAlloc();
        // The contact at the centre of mass: no turning, the impulse is m times the slide.
        const Vector3 p = {0, 0, 0}, n = {0, 1, 0}, rel = {fc.slide, 0, 0};
        motionContactInit(c, &p, &n, 0, 0, 0, nullptr, &s_props[0], -1);
        motionFrictionStatic(h, c, 0.5f, 0.0f, &rel, 100.0f);
        EXPECT_NEAR(motionGetVelocity(h)->x, -fc.slide * fc.expectFactor, 1e-5f) << fc.slide;
    }
    // Below 0.05 with little spin about the normal the angular momentum is cleared.
    const u32 h = body(1, 1.0f, MOTION_NO_GRAVITY);
    const Vector3 l = {0.5f, 0.01f, 0.0f};
    motionSetAngularMomentum(h, &l);
    MotionContact* c = motionContactAlloc();
    const Vector3 p = {0, 0, 0}, n = {0, 1, 0}, rel = {0.01f, 0, 0};
    motionContactInit(c, &p, &n, 0, 0, 0, nullptr, &s_props[1], -1);
    motionFrictionStatic(h, c, 0.5f, 0.0f, &rel, 100.0f);
    EXPECT_EQ(motionGet(h)->angularMomentum.x, 0.0f);
}

TEST_F(Motion, ContactsOfTwoBoxesAndTheReduction) {
    const u32 a = body(0, 1.0f, 0, {0, 0, 0});
    body(1, 1.0f, 0, {0, 0.95f, 0});
    motionContactPoolReset();
    MotionContactList list{};
    Matrix4 id;
    mtxIdentity(&id);
    const Vector3 centre = {0, 0.95f, 0}, half = {0.5f, 0.5f, 0.5f};
    const i32 n = motionCollideBox(a, &centre, &half, &id, 0, &s_props[1], &list);
    EXPECT_GE(n, 4);
    for (const MotionContact* c = list.head; c; c = c->next) {
        EXPECT_EQ(c->kind, 1);
        EXPECT_EQ(c->body.get(), &s_props[1]);
        EXPECT_NEAR(c->normal.y, 1.0f, 1e-4f);  // from the lower body up to the upper
    }
    // Reduction: 0.04 apart at 30 degrees merge; equal normals drop the second; opposed
    // normals behind the first's plane drop.
    struct Case {
        Vector3 p2, n2;
        f32 d2;
        i32 left;
        f32 depth;
    } cases[] = {
        {{0.04f, 0, 0}, {0.5f, 0.8660254f, 0}, -0.2f, 1, -0.2f},
        {{0.04f, 0, 0}, {0, 1, 0}, -0.2f, 1, -0.1f},
        {{0.5f, -0.1f, 0}, {0, -1, 0}, -0.1f, 1, -0.1f},
        {{0.5f, 0.1f, 0}, {0, 1, 0}, -0.1f, 2, -0.1f},
    };
    for (const Case& rc : cases) {
        motionContactPoolReset();
        MotionContact* c1 = motionContactAlloc();
        MotionContact* c2 = motionContactAlloc();
        const Vector3 p1 = {0, 0, 0}, n1 = {0, 1, 0};
        motionContactInit(c1, &p1, &n1, 0, -0.1f, 0, nullptr, &s_props[0], -1);
        motionContactInit(c2, &rc.p2, &rc.n2, 0, rc.d2, 0, nullptr, &s_props[0], -1);
        c1->next = c2;
        i32 left = 0;
        for (MotionContact* c = motionContactReduce(c1); c; c = c->next) ++left;
        EXPECT_EQ(left, rc.left) << rc.p2.x;
        EXPECT_FLOAT_EQ(c1->depth, rc.depth);
    }
}

TEST_F(Motion, ABallJointPullsItsAnchorBack) {
    const u32 h = body(0, 1.0f, MOTION_NO_GRAVITY);
    const Vector3 top = {0, 1, 0};
    const i32 j = motionJointCreate(h, 0, &top);
    ASSERT_GE(j, 0);
    // Move the body 0.1 away: the joint asks for a closing speed of 60 x 0.2 x 0.1.
    motionGet(h)->position.x = 0.1f;
    motionJointsSolve(1.0f / 480);
    const MotionRecord* r = motionGet(h);
    EXPECT_EQ(motionJointLastRows(j), 3);
    // The next sub-step's velocity of the anchor point, one unit above the centre of mass.
    const f32 dt = 1.0f / 480;
    const f32 v = r->velocity.x + dt * r->invMass * r->force.x;
    const f32 wz = r->angularVelocity.z + dt * (r->invInertiaWorld.m[10] * r->torque.z);
    EXPECT_NEAR(v - wz * 1.0f, -1.2f, 1e-3f);
    Vector3 w;
    motionJointWorldAnchor(j, 1, &w);
    EXPECT_EQ(w.y, 1.0f);
}

// The solve order draws 39 numbers a sub-step whatever the number of joints, so that the
// generator runs the same with one joint as with several.
TEST_F(Motion, EveryJointSolveDrawsTheWholeOrder) {
    for (i32 joints : {1, 2}) {
        motionRestart();
        const u32 h = body(0, 1.0f, MOTION_NO_GRAVITY);
        for (i32 k = 0; k < joints; ++k) {
            const Vector3 at = {0.2f * static_cast<f32>(k), 1, 0};
            ASSERT_GE(motionJointCreate(h, 0, &at), 0);
        }
        randSeed(11);
        for (i32 k = 0; k < 39; ++k) randNext();
        const u64 expected = randState;
        randSeed(11);
        motionJointsSolve(1.0f / 480);
        EXPECT_EQ(randState, expected) << joints;
        EXPECT_EQ(motionJointLastRows(0), 3) << joints;
    }
}

TEST_F(Motion, HingeRowsInsideAndPastItsLimit) {
    const u32 h = body(0, 1.0f, MOTION_NO_GRAVITY);
    const Vector3 at = {0, 1, 0}, axis = {0, 0, 1};
    const i32 j = motionJointCreateHinge(h, 0, &at, &axis);
    ASSERT_GE(j, 0);
    motionJointsSolve(1.0f / 480);
    EXPECT_EQ(motionJointLastRows(j), 5);
    motionJointSetLimits(j, -0.1f, 0.1f);
    Matrix4 turned;
    mtxRotationZ(&turned, 0.5f);
    motionSetOrientation(h, &turned, nullptr);
    motionJointsSolve(1.0f / 480);
    EXPECT_EQ(motionJointLastRows(j), 6);
}

TEST_F(Motion, JointTableFindAndFreeWithItsBody) {
    const u32 a = body(0), b = body(1);
    const Vector3 p = {0, 0, 0};
    for (i32 i = 0; i < MOTION_JOINT_MAX; ++i) ASSERT_EQ(motionJointCreate(a, i % 2 ? b : 0, &p), i);
    EXPECT_EQ(motionJointCreate(a, b, &p), -1);
    motionJointSetKey(-1, 7);  // the -1 of a full table is ignored
    motionJointSetKey(5, 'k');
    motionJointSetKey(3, 'k');
    EXPECT_EQ(motionJointFind('k'), 3);
    EXPECT_EQ(motionJointFind('z'), -1);
    motionFree(b);
    EXPECT_EQ(motionJointCount(), MOTION_JOINT_MAX / 2);
    EXPECT_EQ(motionJointGetBody(1, 1), 0u);
}

TEST_F(Motion, PushOnDamageExceptImpacts) {
    const u32 h = body(0, 2.0f, MOTION_NO_GRAVITY);
    s_props[0].flags |= PROP_FLAG_POSED;
    DamageRecord d;
    damageInit(&d);
    d.victim = &s_props[0];
    d.projType = 1;
    d.amount = 0.5f;
    static Vector3 dir;
    dir = {1, 0, 0};
    d.hitNormal = &dir;
    d.damageType = DAMAGE_TYPE_IMPACT;
    motionPropOnDamage(&d);
    EXPECT_EQ(motionGet(h)->force.x, 0.0f);
    d.damageType = 1;
    motionPropOnDamage(&d);
    EXPECT_FLOAT_EQ(motionGet(h)->force.x, 50.0f);
}

TEST_F(Motion, ImpactSoundsAreThrottledAndClamped) {
    i32 first, last;
    f32 scale;
    ASSERT_TRUE(propImpactSoundRange(196, &first, &last, &scale));
    EXPECT_EQ(first, 201);
    EXPECT_EQ(last, 202);
    ASSERT_TRUE(propImpactSoundRange(935, &first, &last, &scale));
    EXPECT_EQ(first, -1);
    EXPECT_FALSE(propImpactSoundRange(12, &first, &last, &scale));
    const u32 h = body(0);
    s_props[0].def = 196;
    const u32 savedTicks = gameLevelTicks;
    gameLevelTicks = 100;
    propPlayImpactSound(&s_props[0], 5.0f, 1.0f);  // v = 1 would give first - 1
    const i32 stamp = motionGet(h)->lastImpactSoundFrame;
    EXPECT_GE(stamp, 100);
    EXPECT_LE(stamp, 103);
    gameLevelTicks = 103;
    propPlayImpactSound(&s_props[0], 1.0f, 1.0f);
    EXPECT_EQ(motionGet(h)->lastImpactSoundFrame, stamp);  // within 4 frames: no sound
    gameLevelTicks = static_cast<u32>(stamp + 4);
    propPlayImpactSound(&s_props[0], 1.0f, 1.0f);
    EXPECT_NE(motionGet(h)->lastImpactSoundFrame, stamp);
    gameLevelTicks = savedTicks;
}

TEST_F(Motion, SeededRunsAreIdentical) {
    auto run = [this](std::vector<u8>* out) {
        motionRestart();
        randSeed(7);
        const u32 h = body(0, 1.0f, MOTION_NO_GRAVITY);
        const Vector3 at = {0.3f, 1, 0};
        motionJointCreate(h, 0, &at);
        const Vector3 kick = {2, 0, 1};
        motionApplyImpulseAt(h, &at, &kick);
        for (i32 i = 0; i < 30; ++i) motionUpdate();
        const MotionRecord* r = motionGet(h);
        out->assign(reinterpret_cast<const u8*>(r), reinterpret_cast<const u8*>(r) + sizeof *r);
    };
    std::vector<u8> a, b;
    run(&a);
    run(&b);
    EXPECT_EQ(a, b);
}

// A small light ball one unit below a ball joint, set swinging: a pendulum of length 1 keeps
// its period of 2.0 s and its anchor on the joint. (Its inertia of 0.004 is below what the
// general matrix inverse accepts: it must still turn.)
TEST_F(Motion, AOneUnitPendulumKeepsItsPeriodAndItsAnchor) {
    PropRecord* o = prop(0, {{0, {0, 0, 0}, {0.05f, 0.05f, 0.05f}}});
    const u32 h = motionAlloc(o);
    o->motion = h;
    motionStart(h, o, 1.0f, 0.0f, 0.5f, 0.5f, -1, 0);
    const Vector3 top = {0, 1, 0};
    const i32 j = motionJointCreate(h, 0, &top);
    ASSERT_GE(j, 0);
    const Vector3 v = {0.4f, 0, 0};  // a swing of about 7 degrees
    motionSetVelocity(h, &v);
    std::vector<i32> crossings;
    f32 last = 0.0f, worst = 0.0f;
    for (i32 tick = 1; tick <= 360; ++tick) {
        motionUpdate();
        const f32 x = motionGetPosition(h)->x;
        if (tick > 1 && (x > 0.0f) != (last > 0.0f)) crossings.push_back(tick);
        last = x;
        Vector3 a, b;
        motionJointWorldAnchor(j, 0, &a);
        motionJointWorldAnchor(j, 1, &b);
        const Vector3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
        worst = std::fmax(worst, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
    ASSERT_GE(crossings.size(), 4u);
    const f32 period = static_cast<f32>(crossings[3] - crossings[1]) / 60.0f;
    EXPECT_NEAR(period, 2.0f, 0.1f);
    EXPECT_LT(worst, 0.01f);
    EXPECT_EQ(motionLastSubSteps(), 8);
}

}  // namespace
