// Prop action lists: the touch level a power's touch raises, prerequisites and triggers, the
// hold, and the wobble, knock, move, swing and sound-burst handlers on a kit-made model with
// two bones and the points of a hinge.
#include "model/obhit_fixture.h"

#include "core/time.h"
#include "model/obparts.h"
#include "player/psitk.h"
#include "props/motion.h"
#include "props/propaction.h"
#include "props/prop.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// All three records are shared by every test here, so each field a test leaves behind survives
// until the next SetUp zeroes them.
PropRecord s_prop;   // static: records point at it through 32-bit fields
PropRecord s_toucher;
PropRecord s_other;

// The state words of an action are raw u32, so floats go in and are compared as bit patterns.
u32 bits(f32 v) { return std::bit_cast<u32>(v); }

// Counts the frames a handler ran, and keeps the prop's touch level it saw.
i32 s_runs;
void countRuns(PropRecord*, PropAction*) { ++s_runs; }

class PropActions : public ObHitFixture {
protected:
    // Both clocks are captured when the fixture object is built, before SetUp overwrites them, and
    // TearDown puts them back so that later tests see the old values.
    i32 savedTicks = gameTicks;
    u32 savedLevelTicks = gameLevelTicks;
    Matrix4* bone = nullptr;
    Matrix4 identity{};

    void SetUp() override {
        ObHitFixture::SetUp();
        propActionsRestart();
        motionRestart();
        std::memset(&s_prop, 0, sizeof s_prop);
        std::memset(&s_toucher, 0, sizeof s_toucher);
        std::memset(&s_other, 0, sizeof s_other);
        s_toucher.handle = 0x5001u;  // names no prop of the array
        s_runs = 0;
        sineTableInit();
        mtxIdentity(&identity);
        // With one tick a frame and the level clock at 100, frame numbers are predictable: the
        // first touch is stamped 100, the next 101.
        gameTicks = 1;
        gameLevelTicks = 100;
        // A panel on a hinge: part 0 holds the hinge's two points (along z through x = 1).
        datakit::ModelDesc d;
        datakit::ModelPartDesc part;
        part.centre = {0, 0, 0};
        part.halfExtents = {0.5f, 0.5f, 0.5f};
        part.points = {{1, 0, 0}, {1, 0, 2}};
        d.parts.push_back(part);
        d.skin = 2;
        s_prop.type = 1;
        s_prop.halfExtents[0] = 1.0f, s_prop.halfExtents[1] = 0.5f, s_prop.halfExtents[2] = 1.0f;
        bone = bones(instance(load(d), &s_prop), 2);
    }
    void TearDown() override {
        propActionsRestart();
        motionRestart();
        gameTicks = savedTicks;
        gameLevelTicks = savedLevelTicks;
        ObHitFixture::TearDown();
    }
    // With these defaults a steady touch gives 0.01, 0.015, 0.02, 0.025 and 0.03, where it stops.
    // Left alone, the level loses 0.003 a frame.
    PropActionBlock* block(f32 rise = 0.005f, f32 fall = 0.003f, f32 floor = 0.01f) {
        return propActionBlockCreate(&s_prop, rise, fall, floor, 0);
    }
    // One frame: the power touches the prop (or not), the list runs, the clock moves on.
    void frame(bool touch) {
        // The touch comes before the run so that the list sees it in the same frame. The clock
        // moves last, so a stamp made in this frame is one behind gameLevelTicks afterwards. With
        // gameTicks at 0 the clock does not move at all.
        if (touch) psiPropTouch(&s_prop, &s_toucher);
        propActionsRun(&s_prop);
        gameLevelTicks += static_cast<u32>(gameTicks);
    }
    void frames(i32 n, bool touch) {
        for (i32 k = 0; k < n; ++k) frame(touch);
    }
    // Gives s_prop a started body. The handle goes into the record as well, because the handlers
    // find the body through the prop.
    u32 body() {
        const u32 h = motionAlloc(&s_prop);
        s_prop.motion = h;
        motionStart(h, &s_prop, 1.0f, 0.0f, 0.5f, 0.5f, -1, 0);
        return h;
    }
};

TEST_F(PropActions, TheTouchLevelStartsAtTheFloorRisesToTheCapAndFallsBelowTheFloorToNothing) {
    PropActionBlock* b = block();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(s_prop.powerTouch.get() != nullptr, true) << "the power code stamps its touches on the block";
    frame(true);
    EXPECT_FLOAT_EQ(s_prop.touchLevel, 0.01f);
    EXPECT_EQ(b->touchFrame, 100);
    EXPECT_EQ(b->touchStartFrame, 100);
    // Three more rises of 0.005 from 0.01 make 0.025, still under the cap; the fourth reaches it.
    frames(3, true);
    EXPECT_LT(s_prop.touchLevel, 0.03f);
    frame(true);
    EXPECT_FLOAT_EQ(s_prop.touchLevel, 0.03f) << "the cap after four more frames";
    frames(5, true);
    EXPECT_FLOAT_EQ(s_prop.touchLevel, 0.03f);
    EXPECT_EQ(b->touchStartFrame, 100) << "one touch all along";
    // Six falls of 0.003 take 0.03 down to 0.012, just above the floor, so the toucher is still
    // remembered. The seventh gives 0.009, and both the level and the toucher are cleared.
    frames(6, false);
    EXPECT_NEAR(s_prop.touchLevel, 0.012f, 1e-6f);
    EXPECT_NE(b->toucher, 0u);
    frame(false);
    EXPECT_EQ(s_prop.touchLevel, 0.0f) << "0.009 is below the floor";
    EXPECT_EQ(b->toucher, 0u);
    frame(true);
    EXPECT_EQ(b->touchStartFrame, static_cast<i32>(gameLevelTicks) - 1) << "a new touch";
}

TEST_F(PropActions, APausedClockFreezesTheLevelAndTheTimesButTheHandlersStillRun) {
    PropActionBlock* b = block();
    PropAction* a = propActionAdd(&s_prop, countRuns);
    frame(true);
    // Zero ticks also stop frame() from moving the level clock. The level, the elapsed time and
    // the touch time keep the values of the single live frame, while the run count goes on to 1 +
    // 3.
    gameTicks = 0;
    frames(3, true);
    EXPECT_FLOAT_EQ(s_prop.touchLevel, 0.01f);
    EXPECT_FLOAT_EQ(a->elapsed, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(b->touchTime, 1.0f / 60.0f);
    EXPECT_EQ(s_runs, 4);
}

TEST_F(PropActions, AnActionWaitsFrozenForItsPrerequisiteAndTheTriggersFinishOrEndIt) {
    block(0.03f, 0.03f, 0.03f);  // full at the first touch
    PropAction* first = propActionAdd(&s_prop, countRuns);
    PropAction* second = propActionAdd(&s_prop, countRuns);
    propActionAddPrerequisite(second, first);
    // The 2.0 is in seconds and is met only after more than 120 frames at 60 a second, which is
    // why frame 120 still shows no flags and frame 121 does. The -1 leaves the other trigger out
    // of this case.
    propActionSetTriggers(first, 2.0f, -1.0f, 1);
    frames(120, true);
    EXPECT_EQ(first->actionFlags, 0u);
    EXPECT_EQ(second->elapsed, 0.0f) << "frozen while the first runs";
    EXPECT_EQ(s_runs, 120);
    // The first action runs for the 121st time, finishes, and its dependant runs later in the same
    // pass: 120 + 2 = 122. The next frame adds only the dependant, whose elapsed time is then two
    // frames.
    frame(true);
    EXPECT_EQ(first->actionFlags, PROP_ACTION_DONE | PROP_ACTION_FINISHED) << "two seconds at the full level";
    EXPECT_EQ(s_runs, 122) << "the second starts in the same frame";
    frame(true);
    EXPECT_EQ(s_runs, 123) << "only the second runs now";
    EXPECT_FLOAT_EQ(second->elapsed, 2.0f / 60.0f);

    // Repeat 0: finished at the trigger, releasing its dependant, and still running.
    propActionsRestart();
    // The clearing stops at the model field, so the model instance made in SetUp stays attached
    // while what lies before it starts from zero again.
    std::memset(&s_prop, 0, offsetof(PropRecord, model));
    s_runs = 0;
    block(0.03f, 0.03f, 0.03f);
    PropAction* keep = propActionAdd(&s_prop, countRuns);
    PropAction* after = propActionAdd(&s_prop, countRuns);
    propActionAddPrerequisite(after, keep);
    propActionSetTriggers(keep, -1.0f, 0.5f, 0);
    frames(30, true);
    EXPECT_EQ(keep->actionFlags, PROP_ACTION_FINISHED | PROP_ACTION_KEEP);
    // The first action ran 30 times and its dependant once, in frame 30 when the trigger released
    // it. This frame runs both, which gives 30 + 1 + 2 = 33.
    frame(true);
    EXPECT_EQ(s_runs, 33) << "both run";
    frame(false);
    EXPECT_EQ(propActionBlockOf(&s_prop)->touchTime, 0.0f) << "an untouched frame starts the touch time again";
}

TEST_F(PropActions, AHoldTouchesThePropUntilItRunsOutOrItsHolderIsGone) {
    PropActionBlock* b = block();
    b->holdTime = FLT_MAX;  // an endless hold by no one in particular
    // A hold counts as a touch, so three frames without one from the power still give 0.01, 0.015
    // and 0.02. FLT_MAX is not counted down.
    frames(3, false);
    EXPECT_FLOAT_EQ(s_prop.touchLevel, 0.02f);
    EXPECT_EQ(b->holdTime, FLT_MAX);
    // One and a half frames of hold: the first frame leaves half a frame, the second uses it up.
    // The time stops at exactly 0 instead of going negative, and the holder is cleared with it.
    b->holdTime = 1.5f / 60.0f;
    frames(2, false);
    EXPECT_EQ(b->holdTime, 0.0f);
    EXPECT_EQ(b->holder, 0u);
    b->holder = 0x12345u;  // a handle that names no prop
    b->holdTime = 5.0f;
    const f32 before = s_prop.touchLevel;
    frame(false);
    EXPECT_EQ(b->holdTime, 0.0f);
    EXPECT_LT(s_prop.touchLevel, before) << "no touch on its behalf";
    propActionSetHold(&s_prop, 3.0f, nullptr);
    EXPECT_EQ(b->holdTime, 0.0f) << "a hold needs a character";
}

TEST_F(PropActions, AWobbleRocksEveryBoneOnTheBoxEdgeOnlyWhileTouchedOrRaised) {
    // The fall is slow against the rise: two touches give 0.001 and 0.011, and one frame alone
    // still leaves 0.010. That separates a raised level from a touch in the last check.
    block(0.01f, 0.001f, 0.001f);
    PropAction* a = propActionAdd(&s_prop, propActionWobble);
    frame(false);
    EXPECT_EQ(std::memcmp(bone, &identity, sizeof(Matrix4)), 0) << "untouched at level 0: nothing";
    frame(true);
    // Both matrices go back to identity so that the next frame's wobble is measured by itself.
    // Otherwise the lift in m[13] could include what the frame before left there.
    mtxIdentity(&bone[0]);
    mtxIdentity(&bone[1]);
    frame(true);
    const f32 lift = std::bit_cast<f32>(a->state[0]);
    EXPECT_GT(lift, 0.0f);
    for (i32 k = 0; k < 2; ++k) {
        EXPECT_FLOAT_EQ(bone[k].m[13], lift) << "bone " << k << " lifted onto its edge";
        EXPECT_NE(bone[k].m[1], 0.0f) << "and tilted";
    }
    mtxIdentity(&bone[0]);
    frame(false);
    EXPECT_NE(std::memcmp(&bone[0], &identity, sizeof(Matrix4)), 0) << "a raised level still rocks it";
    EXPECT_EQ(a->state[1], bits(lift)) << "the previous lift kept";
}

TEST_F(PropActions, AKnockStartsTheBodyAtTheFirstTouchPushesItAwayFromTheToucherAndEnds) {
    block(0.03f, 0.03f, 0.03f);
    const u32 h = body();
    // The body is put to sleep first so that waking it is visible proof that the knock started.
    motionSleep(h);
    PropAction* a = propActionAdd(&s_prop, propActionKnock);
    // Word 0 turns 1 once the knock has started, word 2 is the strength, words 3 to 5 the
    // direction and word 9 the seconds until the action ends. The direction (3, 0, 0) is
    // normalised, so the force is 50 and not 150.
    const u32 words[10] = {0, 0, bits(50.0f), bits(3.0f), 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, bits(0.5f)};
    std::memcpy(a->state, words, sizeof words);
    frame(false);
    EXPECT_EQ(a->state[0], 0u) << "waits for a touch";
    EXPECT_TRUE(motionIsAsleep(h));
    frame(true);
    EXPECT_EQ(a->state[0], 1u);
    EXPECT_FALSE(motionIsAsleep(h));
    EXPECT_FLOAT_EQ(motionGet(h)->force.x, 50.0f) << "along the given direction, normalised";
    // The touched frame and these 29 make 30 frames, exactly half a second, and the action is
    // still open. It is closed in the frame after that.
    frames(29, false);
    EXPECT_EQ(a->actionFlags, 0u);
    frame(false);
    EXPECT_EQ(a->actionFlags, PROP_ACTION_DONE | PROP_ACTION_FINISHED) << "half a second after the knock";

    // Bit 4 knocks without a touch, along the given direction.
    PropAction* b = propActionAdd(&s_prop, propActionKnock);
    const u32 down[10] = {0, 0, bits(20.0f), 0, bits(-2.0f), 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    std::memcpy(b->state, down, sizeof down);
    b->actionFlags = PROP_ACTION_UNTOUCHED;
    // The first knock's force is wiped, so the -20 below can come only from the second: strength
    // 20 along (0, -2, 0) normalised.
    motionGet(h)->force = {0, 0, 0};
    frame(false);
    EXPECT_FLOAT_EQ(motionGet(h)->force.y, -20.0f);
    frames(100, false);
    EXPECT_EQ(b->actionFlags & PROP_ACTION_DONE, 0u) << "a done time of 0 never ends it";

    // Without a body and without a descriptor that gives one: nothing.
    propActionsRestart();
    s_prop.motion = 0;
    block(0.03f, 0.03f, 0.03f);
    PropAction* c = propActionAdd(&s_prop, propActionKnock);
    std::memcpy(c->state, words, sizeof words);
    frame(true);
    EXPECT_EQ(c->state[0], 0u);
}

TEST_F(PropActions, AMoveSetsItsTargetAtTheTouchAndFreesOnlyItsOwnJointWhenTheLevelRunsOut) {
    block(0.03f, 0.03f, 0.03f);
    const u32 h = body();
    PropAction* a = propActionAdd(&s_prop, propActionMoveTo);
    // Words 1 to 3 are the offset from the prop and words 4 to 6 the target worked out from it.
    // With x at 4 and an offset of 3 up, the target is (4, 3, 0).
    a->state[1] = bits(0.0f), a->state[2] = bits(3.0f), a->state[3] = bits(0.0f);
    s_prop.position[0] = 4.0f;
    frame(true);
    EXPECT_FLOAT_EQ(std::bit_cast<f32>(a->state[4]), 4.0f);
    EXPECT_FLOAT_EQ(std::bit_cast<f32>(a->state[5]), 3.0f) << "position + offset";
    EXPECT_FLOAT_EQ(std::bit_cast<f32>(a->state[7]), 3.0f);
    EXPECT_GT(motionGet(h)->velocity.y, 0.0f) << "pushed up towards the target";
    // Moving the prop up by 1 would give a target of 4 if it were worked out again, so the
    // unchanged 3 shows that the target belongs to the touch.
    s_prop.position[1] = 1.0f;
    frame(true);
    EXPECT_FLOAT_EQ(std::bit_cast<f32>(a->state[5]), 3.0f) << "the same touch keeps its target";

    // Another body's power joint stays; this body's goes when the level is spent.
    const u32 otherBody = motionAlloc(&s_other);
    motionStart(otherBody, &s_other, 1.0f, 0.0f, 0.5f, 0.5f, -1, 0);
    const Vector3 at = {0, 0, 0};
    // The joint carries the same key as this prop's own would, but hangs on the other body.
    // Finding it again after the level is spent shows that the owner is checked as well as the
    // key.
    i32 row = motionJointCreate(otherBody, 0, &at);
    ASSERT_GE(row, 0);
    motionJointSetKey(row, PSI_TK_JOINT_KEY);
    frames(3, false);
    EXPECT_EQ(s_prop.touchLevel, 0.0f);
    EXPECT_EQ(motionJointFind(PSI_TK_JOINT_KEY), row);
    motionJointFree(row);
    row = motionJointCreate(h, 0, &at);
    motionJointSetKey(row, PSI_TK_JOINT_KEY);
    frame(false);
    EXPECT_LT(motionJointFind(PSI_TK_JOINT_KEY), 0);
}

TEST_F(PropActions, ASwingTurnsItsBonesAboutTheHingeWhileTouchedAndRestsWhenLeft) {
    block(0.03f, 0.03f, 0.03f);
    PropAction* a = propActionAdd(&s_prop, propActionSwing);
    // Word 1 packs the bone numbers one to a byte, lowest first, word 2 says how many are listed,
    // and words 3 and 4 name the two points of the hinge. Here only bone 1 swings.
    const u32 words[7] = {0, 1u, 1, OB_POINT_HANDLE(0, 0), OB_POINT_HANDLE(0, 1), 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::memcpy(a->state, words, sizeof words);
    // The angle grows by 40 degrees a tick: 80 at tick 2, when the swing only starts, and 120 at
    // tick 3, when the bone is first turned.
    gameLevelTicks = 2;  // 80 degrees into the swing at the next frame
    frame(true);
    EXPECT_EQ(a->state[0], 1u) << "the touch starts it";
    EXPECT_EQ(std::memcmp(&bone[1], &identity, sizeof(Matrix4)), 0);
    frame(true);
    // k = 1: 4 x sin(120 degrees) about z through (1, 0, 0); bone 0 is not listed.
    EXPECT_EQ(std::memcmp(&bone[0], &identity, sizeof(Matrix4)), 0);
    Vector3 hinge = {1, 0, 0}, far = {1, 1, 0};
    mtxTransformPoint(&bone[1], &hinge);
    mtxTransformPoint(&bone[1], &far);
    EXPECT_NEAR(hinge.x, 1.0f, 1e-5f);
    EXPECT_NEAR(hinge.y, 0.0f, 1e-5f) << "the hinge stays";
    // far sits one unit from the hinge along y, so after the turn atan2 of its x and y offsets is
    // the angle, about 3.46 degrees. fabs leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(std::atan2(far.x - 1.0f, far.y)), 4.0f * std::sin(120.0f * MATHS_DEG_TO_RAD) * MATHS_DEG_TO_RAD,
                1e-3f);
    frame(false);
    EXPECT_EQ(a->state[0], 0u) << "left alone it waits again";

    // A bone beyond the model is skipped, more than four listed reads four.
    a->state[1] = 0x0101FF01u;
    a->state[2] = 9;
    // There is nothing to compare here; the two frames only have to complete. The bytes read 1,
    // 255, 1, 1, and 255 is past the model's two bones.
    frame(true);
    frame(true);
}

TEST_F(PropActions, ASoundBurstPlaysOnceAndEndsAlsoWithARowOutsideTheTable) {
    block();
    for (u32 row : {0xFFFFFFFFu, 3u, 400u}) {
        PropAction* a = propActionAdd(&s_prop, propActionSoundBurst);
        const u32 words[4] = {3, row, 126, 4};
        std::memcpy(a->state, words, sizeof words);
    }
    // One untouched frame has to end all three actions, so a burst does not wait for a touch and a
    // row such as 0xFFFFFFFF cannot keep its action in the list.
    frame(false);
    for (PropAction* a = propActionBlockOf(&s_prop)->firstAction.get(); a; a = a->next.get())
        EXPECT_EQ(a->actionFlags, PROP_ACTION_DONE | PROP_ACTION_FINISHED);
}

}  // namespace
