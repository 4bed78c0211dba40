// Moving bodies on the sample level, run headless from the level start: the crates placed
// in the air fall, three of them into a stack, all come to rest and sleep, and stay put; a
// shot tumbles one; the lamp on its chain swings from its joint.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/damage.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "fx/fxcalllog.h"
#include "fx/lightbeam.h"
#include "fx/psiobjbreak.h"
#include "levels/lv60.h"
#include "levels/lvprops.h"
#include "lv/lvplace.h"
#include "lv/lvservices.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/motion.h"
#include "props/prop.h"
#include "props/propmodel.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr f32 CRATE_HEIGHT = 1.12f;
constexpr i32 CRATE_DEF = 12;
constexpr i32 CHAIN_LAMP_TAG = 'C' | 'H' << 8 | 'N' << 16 | '1' << 24;

class MotionSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        startLevel(setupFor(10));
    }
    // The placed crates that have a body, in array order.
    static std::vector<PropRecord*> bodies() {
        std::vector<PropRecord*> out;
        PropRecord* a = propGetArray();
        for (i32 i = 0; i < PROP_MAX; ++i)
            if (a[i].def == CRATE_DEF && motionGetProp(a[i].motion) == &a[i]) out.push_back(&a[i]);
        return out;
    }
    void runUntilAsleep(const std::vector<PropRecord*>& crates, int maxFrames) {
        for (int frames = 0; frames < maxFrames && !(frames > 30 && allAsleep(crates)); ++frames) runFrames(1);
    }
    static bool allAsleep(const std::vector<PropRecord*>& ps) {
        for (PropRecord* p : ps)
            if (!motionIsAsleep(p->motion)) return false;
        return true;
    }
};

TEST_F(MotionSampleLevel, CratesFallStackAndSleep) {
    const std::vector<PropRecord*> crates = bodies();
    ASSERT_EQ(crates.size(), 5u);
    f32 startY[5];
    for (int k = 0; k < 5; ++k) startY[k] = crates[k]->position[1];
    int frames = 0;
    runFrames(1);
    EXPECT_EQ(motionAwakeCount(), 6);  // the level wakes them and the chain lamp on its first tick
    while (frames < 300 && !(frames > 30 && allAsleep(crates))) {
        runFrames(1);
        ++frames;
    }
    // Within three seconds everything lies still; the stack by the far wall has settled too.
    ASSERT_TRUE(allAsleep(crates)) << frames;
    EXPECT_LE(frames, 180) << "asleep within three seconds";
    EXPECT_EQ(motionAwakeCount(), 1);  // the swinging lamp
    f32 rest[5][3];
    for (int k = 0; k < 5; ++k) {
        const PropRecord* p = crates[k];
        EXPECT_LT(p->position[1], startY[k]) << k;
        const f32 level = p->position[1] / CRATE_HEIGHT;
        EXPECT_NEAR(p->position[1], std::round(level) * CRATE_HEIGHT, 0.02f) << k;
        for (int a = 0; a < 3; ++a) rest[k][a] = p->position[a];
    }
    // The first three stand on each other, one crate higher each.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(crates[k]->position[1], k * CRATE_HEIGHT, 0.02f) << k;
    for (int k = 1; k < 3; ++k) {
        EXPECT_NEAR(crates[k]->position[0], crates[0]->position[0], 0.5f);
        EXPECT_NEAR(crates[k]->position[2], crates[0]->position[2], 0.5f);
    }
    for (int i = 0; i < 60; ++i) runFrames(1);
    for (int k = 0; k < 5; ++k)
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(crates[k]->position[a], rest[k][a], 0.01f) << k;
}

// A woken crate lying on the floor sleeps after ten still ticks; one marked never to sleep
// stays awake where it lies (the softened friction of slow slides lets it creep a little).
TEST_F(MotionSampleLevel, ARestingCrateSleepsAfterTenStillTicksUnlessMarkedAwake) {
    const std::vector<PropRecord*> crates = bodies();
    ASSERT_EQ(crates.size(), 5u);
    runUntilAsleep(crates, 300);
    ASSERT_TRUE(allAsleep(crates));
    PropRecord* c = crates[4];
    motionWake(c->motion);
    int ticks = 0;
    while (!motionIsAsleep(c->motion) && ticks < 60) {
        runFrames(1);
        ++ticks;
    }
    EXPECT_EQ(ticks, 10);
    const Vector3 rest = *motionGetPosition(c->motion);
    motionGet(c->motion)->flags |= MOTION_NEVER_SLEEPS;
    motionWake(c->motion);
    runFrames(120);
    EXPECT_FALSE(motionIsAsleep(c->motion));
    const Vector3* now = motionGetPosition(c->motion);
    EXPECT_NEAR(now->x, rest.x, 0.05f);
    EXPECT_NEAR(now->y, rest.y, 0.01f);
    EXPECT_NEAR(now->z, rest.z, 0.05f);
}

// A body that damages itself on impact takes a tenth of its approach speed as damage, but
// only from an approach faster than 5.
TEST_F(MotionSampleLevel, AHardLandingDamagesABodyThatFeelsItsImpacts) {
    const std::vector<PropRecord*> crates = bodies();
    ASSERT_EQ(crates.size(), 5u);
    runUntilAsleep(crates, 300);
    PropRecord* c = crates[4];
    c->flags |= 0x10;
    const struct {
        f32 speed;
        bool hurt;
    } cases[] = {{4.0f, false}, {8.0f, true}};
    for (const auto& k : cases) {
        c->maxHealth = c->health = 100.0f;
        motionWake(c->motion);
        motionGet(c->motion)->flags |= MOTION_SELF_DAMAGE;
        const Vector3 down = {0.0f, -k.speed, 0.0f};
        motionSetVelocity(c->motion, &down);
        runFrames(1);
        if (k.hurt) {
            EXPECT_LT(c->health, 100.0f) << k.speed;
            EXPECT_GT(c->health, 100.0f - k.speed * 0.1f - 0.05f) << k.speed;
        } else {
            EXPECT_EQ(c->health, 100.0f) << k.speed;
        }
        runUntilAsleep(crates, 300);
    }
}

TEST_F(MotionSampleLevel, AHeavyBlowTumblesACrateThatThenRestsAgain) {
    const std::vector<PropRecord*> crates = bodies();
    ASSERT_EQ(crates.size(), 5u);
    runUntilAsleep(crates, 300);
    ASSERT_TRUE(allAsleep(crates));
    // A heavy blow on the top crate of the stack, high on its side, away from the wall.
    PropRecord* top = crates[2];
    ASSERT_TRUE(top->damageHandler);
    const Vector3 at = {top->position[0], top->position[1] + 0.9f, top->position[2] - 0.5f};
    const Vector3 push = {0.0f, 0.0f, 1.0f};
    DamageRecord d;
    damageInit(&d);
    d.victim = top;
    d.amount = 40.0f;  // a heavy blow: 4000 for one tick
    d.damageType = 1;
    static Vector3 s_at, s_push;  // the record's pointers are 32 bits wide
    s_at = at, s_push = push;
    d.hitPos = &s_at, d.push = &s_push;
    const f32 y0 = top->position[1];
    gameTicks = 1;  // as inside a frame
    damageApply(&d);
    EXPECT_FALSE(motionIsAsleep(top->motion));
    runFrames(60);
    // It falls off the stack, turning as it goes, and lies on the floor at last.
    runUntilAsleep(crates, 600);
    EXPECT_TRUE(allAsleep(crates));
    EXPECT_LT(top->position[1], y0 - 0.5f);
}

TEST_F(MotionSampleLevel, TheChainLampSwingsFromItsJoint) {
    PropRecord* lamp = lvFindTagged(CHAIN_LAMP_TAG);
    ASSERT_TRUE(lamp);
    ASSERT_TRUE(motionGetProp(lamp->motion) == lamp);
    runFrames(1);
    ASSERT_EQ(motionJointCount(), 1);
    Vector3 anchor;
    motionJointWorldAnchor(0, 1, &anchor);
    EXPECT_NEAR(anchor.y, 5.0f, 0.05f);  // under room 4's ceiling
    // Five seconds: the centre of mass swings across below the joint, the joint holds.
    int signChanges = 0;
    f32 lastSide = 0.0f, widest = 0.0f, worstError = 0.0f;
    for (int frame = 0; frame < 300; ++frame) {
        runFrames(1);
        const Vector3* c = motionGetPosition(lamp->motion);
        const f32 side = c->z - anchor.z;
        if (std::fabs(side) > widest) widest = std::fabs(side);
        if (lastSide != 0.0f && (side > 0.0f) != (lastSide > 0.0f)) ++signChanges;
        if (std::fabs(side) > 1e-3f) lastSide = side;
        EXPECT_LT(c->y, anchor.y);
        Vector3 a;
        motionJointWorldAnchor(0, 0, &a);
        const f32 e = std::sqrt((a.x - anchor.x) * (a.x - anchor.x) + (a.y - anchor.y) * (a.y - anchor.y) +
                                (a.z - anchor.z) * (a.z - anchor.z));
        if (e > worstError) worstError = e;
    }
    EXPECT_GE(signChanges, 2);
    EXPECT_GT(widest, 0.2f);
    EXPECT_LT(worstError, 0.02f);
    EXPECT_FALSE(motionIsAsleep(lamp->motion));
}

// A crate's model has no pose matrices: it draws turned by its prop's own rotation, which its
// body writes back every step, also once its rooms are settled (flag 0x40000000), as long as
// it hangs on no other object's model. The two crates that fall tilted show their turn.
TEST_F(MotionSampleLevel, AFallingCrateDrawsWithItsBodysTurn) {
    const std::vector<PropRecord*> crates = bodies();
    ASSERT_EQ(crates.size(), 5u);
    runFrames(20);
    int tilted = 0;
    for (PropRecord* c : crates) {
        ASSERT_EQ(c->model->boneMatrices.get(), nullptr);
        EXPECT_TRUE(c->flags & 0x40000000u);
        const MotionRecord* body = motionGet(c->motion);
        ASSERT_NE(body, nullptr);
        Matrix4 drawn;
        propBuildMatrix(&drawn, c, 0, 0);
        for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(drawn.m[k], body->orientation.m[k], 1e-5f) << k;
        if (body->orientation.m[5] < 0.95f) ++tilted;
    }
    EXPECT_EQ(tilted, 2);
}

// The lamp's light is the beam of its shade's mouth: its record follows the swing every frame,
// starting 0.15 below the chain's foot along the lamp's own down axis and pointing along it, so
// the light sweeps to either side of the plumb line; nothing of it is drawn.
TEST_F(MotionSampleLevel, TheChainLampsLightFollowsTheSwing) {
    PropRecord* lamp = lvFindTagged(CHAIN_LAMP_TAG);
    ASSERT_TRUE(lamp);
    ASSERT_EQ(lamp->generatorCount, 1);
    const FxLightBeam* beam = fxLightBeamOf(lamp, 0);
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(beam->desc.get(), nullptr);
    EXPECT_FLOAT_EQ(beam->desc->length, 0.53f);
    EXPECT_FLOAT_EQ(beam->scale, 1.0f);
    runFrames(1);  // the level hangs the lamp and pushes it
    f32 most = 0.0f, least = 0.0f;
    for (int frame = 0; frame < 240; ++frame) {
        runFrames(1);
        const MotionRecord* body = motionGet(lamp->motion);
        ASSERT_NE(body, nullptr);
        Vector3 down = {0.0f, -1.0f, 0.0f}, mouth = {0.0f, -0.15f, 0.0f};
        mtxRotateVector(&body->orientation, &down);
        mtxRotateVector(&body->orientation, &mouth);
        EXPECT_NEAR(beam->direction.x, down.x, 1e-4f);
        EXPECT_NEAR(beam->direction.y, down.y, 1e-4f);
        EXPECT_NEAR(beam->direction.z, down.z, 1e-4f);
        EXPECT_NEAR(beam->position.x, lamp->position[0] + mouth.x, 1e-4f);
        EXPECT_NEAR(beam->position.y, lamp->position[1] + mouth.y, 1e-4f);
        EXPECT_NEAR(beam->position.z, lamp->position[2] + mouth.z, 1e-4f);
        if (beam->direction.z > most) most = beam->direction.z;
        if (beam->direction.z < least) least = beam->direction.z;
    }
    EXPECT_GT(most, 0.1f) << "the light swings one way";
    EXPECT_LT(least, -0.1f) << "and the other";
}

// The player's character pushes a body that lets characters push it (0x100), and marks it
// disturbed; one that characters ignore (0x2000) stays asleep.
TEST_F(MotionSampleLevel, ThePlayerPushesCratesThatLetItAndNotOthers) {
    const std::vector<PropRecord*> crates = bodies();
    ASSERT_EQ(crates.size(), 5u);
    runUntilAsleep(crates, 300);
    ASSERT_TRUE(allAsleep(crates));
    PropRecord* player = playerGet(0)->chrProp.get();
    ASSERT_TRUE(player);
    struct Case {
        u32 flags;
        bool pushed;
    } cases[] = {{MOTION_CHR_PUSHES, true}, {MOTION_CHR_PUSHES | MOTION_CHR_IGNORES, false}, {0, false}};
    for (const Case& c : cases) {
        PropRecord* crate = crates[3];
        const u32 h = crate->motion;
        motionSetFlags(h, (motionGetFlags(h) & ~(MOTION_CHR_PUSHES | MOTION_CHR_IGNORES)) | c.flags);
        // Beside the player at its centre's height, its near face 0.05 inside the player's box.
        Vector3* at = motionGetPosition(h);
        const f32 r = 0.6f * chrBodyRow(chrRecordOf(player)->body)->radius;
        at->x = player->position[0] + player->centreOffset[0] + r + 0.56f - 0.05f;
        at->y = player->position[1] + 0.6f;
        at->z = player->position[2] + player->centreOffset[2];
        motionSyncProp(h);
        const f32 x0 = at->x;
        runFrames(3);
        EXPECT_EQ(!motionIsAsleep(h) || at->x != x0, c.pushed) << c.flags;
        EXPECT_EQ((motionGetFlags(h) & MOTION_DISTURBED) != 0, c.pushed) << c.flags;
        if (c.pushed) {
            EXPECT_GT(at->x, x0);
        }
        runUntilAsleep(crates, 300);
    }
}

// The level's "MONI" row starts a second table moving (its inverse mass, flags and shape row 41, a
// monitor box); the row's contact callback, filled by the level, runs from its first contact.
TEST_F(MotionSampleLevel, TheMonitorRowStartsABodyWhoseCallbackRunsOnContact) {
    const f32 at[3] = {5.0f, 2.0f, 5.0f}, rot[3] = {0, 0, 0};
    PropRecord* p = propCreateOfType(1, 14, at, rot, nullptr, 0, 0);
    ASSERT_TRUE(p && p->model && p->model->model);
    const u32 MONI = 'M' | 'O' << 8 | 'N' << 16 | 'I' << 24;
    EXPECT_EQ(motionStartFromDesc(p, MONI + 1), 0u);  // no such row
    const u32 h = motionStartFromDesc(p, MONI);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(p->motion, h);
    EXPECT_EQ(motionGetFlags(h), 0x740u);
    EXPECT_FLOAT_EQ(motionGetInvMass(h), 0.02f);
    EXPECT_EQ(motionGet(h)->contactCallback.get(), fxPsiObjBreakIfIntact);
    EXPECT_EQ(obPart(p->model->model.get(), 0)->shapes.get(), motionShapeRow(41)->primitives.get());
    motionWake(h);
    runFrames(1);
    EXPECT_EQ(motionGet(h)->contactCallback.get(), fxPsiObjBreakIfIntact);  // still in the air
    // The first contact runs it: from then on the body's contacts throw the impact sparks.
    for (int i = 0; i < 60 && motionGet(h)->contactCallback.get() == fxPsiObjBreakIfIntact; ++i) runFrames(1);
    EXPECT_EQ(motionGet(h)->contactCallback.get(), fxPsiObjImpact);
    EXPECT_GT(motionLastContactCount(), 0);
}

// Level 60's office objects: the loose ones are bodies from the start (flags 320) that damage
// pushes; a hanging monitor starts moving from the "MONI" row when its rope is damaged.
TEST_F(MotionSampleLevel, LevelSixtyObjectsMoveAndRopesDropTheirMonitors) {
    const f32 rot[3] = {0, 0, 0};
    f32 x = 3.0f;
    for (const auto& [def, invMass] : {std::pair{575, 0.05f}, std::pair{584, 0.025f}, std::pair{580, 0.05f}}) {
        const f32 at[3] = {x += 1.5f, 2.0f, 4.0f};
        PropRecord* loose = propCreateOfType(1, 14, at, rot, nullptr, 0, 0);
        ASSERT_TRUE(loose);
        loose->def = def;
        lv60PropSetup(loose, 0);
        ASSERT_EQ(motionGetProp(loose->motion), loose) << def;
        EXPECT_EQ(motionGetFlags(loose->motion), 320u) << def;
        EXPECT_FLOAT_EQ(motionGetInvMass(loose->motion), invMass) << def;
        EXPECT_EQ(loose->flags & 0x10u, 0x10u) << def;
        EXPECT_EQ(loose->damageHandler.get(), motionPropOnDamage) << def;
    }
    const f32 high[3] = {5.0f, 3.0f, 6.0f};
    PropRecord* monitor = propCreateOfType(1, 14, high, rot, nullptr, 0, 0);
    ASSERT_TRUE(monitor);
    monitor->def = 564;
    lv60PropSetup(monitor, 0);
    EXPECT_EQ(monitor->motion, 0u);
    EXPECT_FLOAT_EQ(monitor->health, 4.0f);
    static Vector3 s_hit;
    s_hit = {5.0f, 3.5f, 6.0f};
    DamageRecord d;
    damageInit(&d);
    d.victim = monitor;
    d.amount = 1.0f;
    d.damageType = 1;
    d.hitPos = &s_hit;
    gameTicks = 1;
    // Level 60 reads its tags from the most significant byte; the sample level's "MONI" row is
    // keyed in memory order: lend it under level 60's key.
    u32* row = const_cast<u32*>(lvFindMotionRow('M' | 'O' << 8 | 'N' << 16 | 'I' << 24));
    ASSERT_NE(row, nullptr);
    row[0] = lv60Tag("MONI");
    damageApply(&d);
    row[0] = 'M' | 'O' << 8 | 'N' << 16 | 'I' << 24;
    ASSERT_EQ(motionGetProp(monitor->motion), monitor);
    EXPECT_EQ(motionGetFlags(monitor->motion), 0x740u);
    const u32 h = monitor->motion;
    damageApply(&d);  // a second hit keeps the body it has
    EXPECT_EQ(monitor->motion, h);
    motionWake(h);
    runFrames(30);
    EXPECT_LT(motionGetPosition(h)->y, 3.0f);  // it drops
}

}  // namespace
