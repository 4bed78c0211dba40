// Stand targets, move requests, the distance band and the small movement helpers of the
// behaviours, on characters spawned at the fixture's pads.
#include "character/chrfixture.h"

#include "anim/animgroup.h"
#include "character/chrwalk.h"
#include "enemy/aimovehelp.h"
#include "enemy/aipopulation.h"

#include <cmath>

namespace {

// Gives the behaviour helpers a fixed clock. The helpers read the tick count and the level clock
// from globals, so the fixture saves these, sets known values and puts the old ones back for the
// tests that follow. Tests usually spawn one character, put it in place and then read its record
// after a single call.
class AiMoveHelpTest : public ChrSpawnTest {
protected:
    void SetUp() override {
        ChrSpawnTest::SetUp();
        savedTicks_ = gameTicks, savedTicksF_ = gameTicksF, savedClock_ = gameLevelTicks;
        // The whole and the float tick count describe the same frame and must agree. A level clock
        // of 5000 lets a stamped time be told from a field left at 0.
        gameTicks = 1, gameTicksF = 1.0f, gameLevelTicks = 5000;
    }
    void TearDown() override {
        gameTicks = savedTicks_, gameTicksF = savedTicksF_, gameLevelTicks = savedClock_;
        ChrSpawnTest::TearDown();
    }
    // Uses EXPECT because a fatal gtest assertion cannot be used in a function that returns a
    // value. A failed spawn is reported here but still returned as null.
    PropRecord* spawn(i32 slot = 1) {
        PropRecord* o = chrSpawn(0, 0, slot, 0, 0, 0, 0, 1001, 0, 0, 0);
        EXPECT_NE(o, nullptr);
        return o;
    }
    // The character at (x, z) facing yaw.
    static void place(PropRecord* o, f32 x, f32 z, f32 yaw) {
        // Only x and z are written, so the height from the spawn stays. Both yaw fields are set
        // together to leave no turn in progress.
        o->position[0] = x, o->position[2] = z;
        o->yaw = o->yaw2 = yaw;
    }
    i32 savedTicks_ = 0;
    f32 savedTicksF_ = 0;
    u32 savedClock_ = 0;
};

// Direction and distance decide together: only a point that is both behind and near is backed up
// to. Backing starts at once with a speed of -0.7, while walking forwards begins from 0 and raises
// the wanted speed to at least 1.4.
TEST_F(AiMoveHelpTest, AStandTargetCloseBehindBacksUpAndOneAheadIsWalkedTo) {
    PropRecord* o = spawn();
    ChrRecord* chr = rec(o);
    chr->walkSpeed = 1.0f;
    struct Case {
        f32 dz;
        u32 mode;
        f32 speedNow;
    };
    // Facing +z (yaw 0): a point 0.5 behind is backed up to; 0.5 ahead or 1.5 behind is walked.
    const Case cases[] = {
        {-0.5f, CHR_MOVE_BACKWARDS, -0.7f},
        {0.5f, CHR_MOVE_FORWARDS, 0.0f},
        {-1.5f, CHR_MOVE_FORWARDS, 0.0f},
    };
    for (const Case& c : cases) {
        place(o, 3, 5, 0);
        // Both speeds are cleared for each case, as the -0.7 of the first would otherwise be found
        // again where 0 is expected.
        chr->moveSpeed = 0.0f, chr->speedNow = 0.0f;
        const f32 p[3] = {3, 0, 5 + c.dz};
        aiSetStandTarget(o, p, 90.0f, 0);
        EXPECT_EQ(chr->moveMode, c.mode) << c.dz;
        EXPECT_FLOAT_EQ(chr->speedNow, c.speedNow) << c.dz;
        if (c.mode == CHR_MOVE_FORWARDS) {
            EXPECT_FLOAT_EQ(chr->moveSpeed, 1.4f) << "the patrol speed at least";
        }
        EXPECT_FLOAT_EQ(aiTargetFacing(chr), 90.0f);
        EXPECT_FLOAT_EQ(chr->lastPos[2], p[2]);
    }
}

// The slide covers ticks / 10 of the remaining way, in proportion and not compounded: from 5 to 6
// three ticks give 5.3, where three separate steps of a tenth would give 5.271. Above ten ticks
// the whole way is covered, and only then does the call report arrival.
TEST_F(AiMoveHelpTest, AStandingSlideCoversATenthPerTickAndAllOfItAfterALongFrame) {
    PropRecord* o = spawn();
    ChrRecord* chr = rec(o);
    chr->flags2 |= 0x100;  // no collision body: the slide alone
    struct Case {
        i32 ticks;
        f32 z;
    };
    const Case cases[] = {{1, 5.1f}, {3, 5.3f}, {11, 6.0f}};
    for (const Case& c : cases) {
        place(o, 3, 5, 0);
        const f32 p[3] = {3, 0, 6};
        // The stand target is written straight into the record, so aiSetStandTarget cannot choose
        // another move mode first.
        std::memcpy(chr->lastPos, p, sizeof p);
        chr->moveMode = CHR_MOVE_STANDING;
        gameTicks = c.ticks, gameTicksF = static_cast<f32>(c.ticks);
        aiSetTargetFacing(chr, -1.0f);
        const i32 there = aiStepToStandTarget(o, 0);
        EXPECT_NEAR(o->position[2], c.z, 1e-5f) << c.ticks << " ticks";
        EXPECT_EQ(there, c.ticks > 10 ? 1 : 0) << c.ticks << " ticks";
    }
}

TEST_F(AiMoveHelpTest, AGoRequestKeepsItsStepWhilePointAndFacingMoveUnderAMillimetre) {
    PropRecord* o = spawn();
    AiMoveRequest r{};
    const f32 p[3] = {8, 0, 5};
    aiMoveRequestInit(&r, AI_MOVE_GO, 0, 1, p, 90.0f, 2.0f, 0);
    EXPECT_EQ(r.step, 0u);
    // A step of 2 is set by hand, so that a restart, which goes to step 1, can be told from an
    // update that leaves the request alone.
    r.step = 2;
    f32 q[3] = {8.0005f, 0, 5};
    aiMoveRequestUpdate(o, &r, 1, q, 90.0005f);
    EXPECT_EQ(r.step, 2u) << "the same within 0.001";
    q[0] = 8.01f;
    // The facing is back at exactly 90, so the new step can come only from the point, which moved
    // by 0.01.
    aiMoveRequestUpdate(o, &r, 1, q, 90.0f);
    EXPECT_EQ(r.step, 1u) << "a new point walks again";
    EXPECT_FLOAT_EQ(r.point[0], 8.01f);

    AiMoveRequest bad{};
    // No point is given and pad 77 does not exist, so there is nowhere to go. The request starts
    // out as done, and stepping it reports 1 and leaves the character standing.
    aiMoveRequestInit(&bad, AI_MOVE_GO, 0, 77, nullptr, -1.0f, 1.0f, 0);
    EXPECT_EQ(bad.step, AI_MOVE_STEP_DONE) << "a pad that does not resolve";
    EXPECT_EQ(aiMoveRequestStep(o, &bad), 1);
    EXPECT_EQ(rec(o)->moveMode, CHR_MOVE_STANDING);

    AiMoveRequest band{};
    // A band request starts with its best point at the given one. The asked point starts at
    // FLT_MAX, which no real position equals.
    aiMoveRequestInit(&band, AI_MOVE_KEEP_BAND, 0, 0, p, -1.0f, 1.0f, 0);
    EXPECT_FLOAT_EQ(band.best[0], 8.0f);
    EXPECT_EQ(band.asked[0], FLT_MAX);
}

// Limits shift by the margin of 0.3 depending on the mode the character comes from, so it does not
// flicker between two modes at a border. Coming from hold it moves only beyond 3.3, while from
// near it goes on until it is inside 2.7. Between near 3 and far 6 the speed rises from 0.5 to 3:
// at 4.5 it is 0.5 + 2.5 * 0.5 = 1.75.
TEST_F(AiMoveHelpTest, TheBandModeFollowsTheDistanceToTheGoal) {
    PropRecord* o = spawn();
    ChrRecord* chr = rec(o);
    chr->walkSpeed = 1.0f, chr->runSpeed = 3.0f;
    const f32* row = aiBandRow(0);  // margin 0.3, near 3, far 6, back-off 1.1 and 0, speeds 0.5 and 1
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(aiBandRow(AI_BAND_ROWS), nullptr);
    const f32 goal[3] = {0, 0, 0};
    struct Case {
        i32 from;
        f32 d;
        bool blocked;    // a valid probe this tick found something close ahead
        i32 mode;
        f32 value;
    };
    const Case cases[] = {
        {AI_BAND_HOLD, 2.0f, false, AI_BAND_IN, 0.0f},            // within near + margin
        {AI_BAND_HOLD, 10.0f, false, AI_BAND_FAR, 3.0f},          // far, free way: straight on, fast
        {AI_BAND_HOLD, 10.0f, true, AI_BAND_ADVANCE, 3.0f},       // far, blocked close: by the route
        {AI_BAND_HOLD, 4.5f, false, AI_BAND_NEAR, 1.75f},         // half way from slow to fast
        {AI_BAND_HOLD, 0.5f, false, AI_BAND_BACK, 0.5f},          // inside back-off near - margin
        {AI_BAND_NEAR, 2.5f, false, AI_BAND_HOLD, 0.0f},          // within near - margin
        {AI_BAND_NEAR, 6.5f, false, AI_BAND_FAR, 3.0f},
        {AI_BAND_FAR, 5.5f, false, AI_BAND_NEAR, 0.5f + 2.5f * 2.5f / 3.0f},
        {AI_BAND_TURN, 4.5f, false, AI_BAND_HOLD, 0.0f},
        {AI_BAND_BACK, 1.5f, false, AI_BAND_HOLD, 0.0f},          // beyond back-off near + margin
    };
    for (const Case& c : cases) {
        place(o, 0, c.d, 180);  // facing the goal
        if (c.blocked) {
            for (ChrProbeResult& p : chr->probes) p = {0, 0.25f, 0.9f, 0, -1, 0, 0, -1, 0, 0};
            chr->probeFlags = 3;
        } else {
            chr->probeFlags = 0;
        }
        // The probe is stamped with the current tick in both branches; an older stamp would not
        // count as a probe of this tick.
        chr->probeTick = static_cast<i32>(gameLevelTicks);
        chr->lastPos[0] = 0, chr->lastPos[2] = 0;
        AiBandState band;
        aiInitBand(&band, row);
        // Set after aiInitBand, which prepares the whole state and would overwrite a mode set
        // earlier.
        band.mode = c.from;
        // No case expects -1, so a value of 0 shows that the call wrote it.
        f32 value = -1.0f;
        const i32 mode = aiKeepDistanceMode(o, goal, &band, &value);
        EXPECT_EQ(mode, c.mode) << "from " << c.from << " at " << c.d;
        EXPECT_NEAR(value, c.value, 1e-5f) << "from " << c.from << " at " << c.d;
        // A change of mode also stamps the time it happened.
        if (mode != c.from) {
            EXPECT_EQ(band.tick, static_cast<i32>(gameLevelTicks));
        }
    }
}

TEST_F(AiMoveHelpTest, KeepingTheBandStopsInsideItAndBacksOffAwayFromThePoint) {
    PropRecord* o = spawn();
    ChrRecord* chr = rec(o);
    chr->walkSpeed = 1.0f, chr->runSpeed = 3.0f;
    const f32 goal[3] = {0, 0, 0};
    AiBandState band;
    aiInitBand(&band, aiBandRow(1));  // margin 0.3, near 6, far 7, back-off 4.1 and 0
    // 5 is inside the near limit of 6 and outside the back-off limit of 4.1, so there is nothing
    // to do but stop.
    place(o, 0, 5.0f, 180);
    EXPECT_EQ(aiKeepDistance(o, goal, &band, 0), 2) << "in the band: stopped";
    EXPECT_EQ(chr->moveSpeed, 0.0f);
    EXPECT_TRUE(chr->flags1 & 0x100000) << "keeping a distance";

    // Too close: back off, the move target far beyond the character.
    place(o, 0, 2.0f, 180);
    // The move target is put on the goal first, so the far point checked below must come from this
    // call.
    std::memcpy(chr->lastPos, goal, sizeof goal);
    band.mode = AI_BAND_HOLD;
    aiKeepDistance(o, goal, &band, 0);
    EXPECT_EQ(band.mode, AI_BAND_BACK);
    EXPECT_EQ(chr->moveMode, CHR_MOVE_BACKWARDS);
    EXPECT_FLOAT_EQ(chr->moveSpeed, 1.0f);
    // The target is the character's position plus 100 times its offset from the goal: 2 + 100 * 2
    // = 202. It is too far to be reached while backing off.
    EXPECT_FLOAT_EQ(chr->lastPos[2], 2.0f + 100.0f * 2.0f);
}

// A second pad resolves to its main pad, so the returned number can differ from the one asked for.
// An unknown or negative number gives 0. Setting a target returns the caller's last argument on
// success and 0 when the pad does not resolve.
TEST_F(AiMoveHelpTest, PadsResolveToTheirMainPadAndTheTargetPositionIsRemembered) {
    i32 pad = -1;
    f32 at[3] = {};
    EXPECT_EQ(aiResolvePad(1, &pad, at), 1);
    EXPECT_EQ(pad, 1);
    EXPECT_FLOAT_EQ(at[0], 8.0f);
    EXPECT_EQ(aiResolvePad(PAD_SECOND_BASE, &pad, at), 1) << "the second pad of pad 1001";
    EXPECT_EQ(pad, 0);
    EXPECT_FLOAT_EQ(at[0], -4.0f);
    EXPECT_EQ(aiResolvePad(99, &pad, at), 0);
    EXPECT_EQ(aiResolvePad(-1, &pad, nullptr), 0);

    PropRecord* o = spawn();
    ChrRecord* chr = rec(o);
    // Progress is made non-zero, as the route state of a fresh character would not show that it
    // was cleared.
    chr->routeFollower.progress = 1;
    EXPECT_EQ(aiSetTargetPosition(o, 1, nullptr, 7), 7);
    EXPECT_EQ(chr->targetKind, 2);
    EXPECT_EQ(chr->targetPad, 1);
    EXPECT_FLOAT_EQ(chr->targetPos[0], 8.0f);
    EXPECT_EQ(chr->targetTime, static_cast<i32>(gameLevelTicks));
    EXPECT_EQ(chr->routeFollower.progress, 0u) << "the route state cleared";
    EXPECT_EQ(aiSetTargetPosition(o, 99, nullptr, 7), 0);
}

TEST_F(AiMoveHelpTest, TheMovePointIsPassedAlongItsDirection) {
    PropRecord* o = spawn();
    place(o, 0, 0, 0);
    const f32 p[3] = {0, 0, 4};
    // Has to be called while the character is still short of the point, because the direction of
    // approach comes from where it stands now.
    aiSetMovePoint(o, p);
    EXPECT_EQ(aiPassedMovePoint(o), 0);
    o->position[2] = 4.0f;
    EXPECT_EQ(aiPassedMovePoint(o), 1) << "on the point";
    o->position[2] = 5.0f;
    EXPECT_EQ(aiPassedMovePoint(o), 1) << "beyond it";
}

// The end time is the behaviour time plus the seconds, 3 + 2 = 5, and a negative wait ends at the
// present time. With a last argument of 0 the target kind and the work value are cleared, with 3
// both are kept.
TEST_F(AiMoveHelpTest, AWaitEndsAfterTheSecondsAndForgetsTheTargetUnlessKept) {
    PropRecord* o = spawn();
    ChrRecord* chr = rec(o);
    chr->behaviourTime = 3.0f;
    chr->targetKind = 2, chr->workFloat = 1.5f;
    aiWaitFor(o, 2.0f, 0);
    EXPECT_FLOAT_EQ(aiWaitEnd(chr), 5.0f);
    EXPECT_EQ(chr->targetKind, 0);
    EXPECT_EQ(chr->workFloat, 0.0f);
    chr->targetKind = 2, chr->workFloat = 1.5f;
    aiWaitFor(o, -1.0f, 3);
    EXPECT_FLOAT_EQ(aiWaitEnd(chr), 3.0f) << "no seconds: now";
    EXPECT_EQ(chr->targetKind, 2);
    EXPECT_EQ(chr->workFloat, 1.5f);
}

TEST_F(AiMoveHelpTest, ProbesAheadInAnOpenRoomFindNothingAndSkipTheSides) {
    PropRecord* o = spawn();
    ChrRecord* chr = rec(o);
    // Every probe is filled with a hit beforehand, so the empty results below show that the call
    // rewrites all of them, including the ones it skips.
    for (ChrProbeResult& p : chr->probes) p = {0, 0.25f, 0.9f, 0, -1, 0, 0, -1, 0, 7};
    aiProbeAhead(1, o);
    for (const ChrProbeResult& p : chr->probes) {
        EXPECT_EQ(p.distSq, -1.0f);
        EXPECT_EQ(p.clearance, 0.0f);
        EXPECT_EQ(p.handle, 0u);
    }
    EXPECT_EQ(chr->probeFlags, 2u) << "taken, nothing ahead";
    EXPECT_EQ(chr->probeTick, static_cast<i32>(gameLevelTicks));
    EXPECT_EQ(aiAtMovePoint(o, o->position, 0.5f), 1);
}

}  // namespace

namespace {

// A knocked-out character's still pose follows the pose its current animation ends in.
TEST_F(AiMoveHelpTest, TheKnockoutPoseFollowsTheLyingAnimation) {
    PropRecord* o = spawn();
    ModelInstance* in = o->model.get();
    ASSERT_NE(in, nullptr);
    animGroupsNormalise();
    const struct {
        u32 anim;
        i32 still;
    } cases[] = {
        {97, 387},   // "deathfaceup1"
        {96, 386},   // "deathfacedown1"
        {98, 388},   // "deathside1"
        {387, 387},  // already lying still face up
        {54, 0},     // standing
    };
    for (const auto& c : cases) {
        in->trackA.animId = c.anim;
        // Track B is emptied in each round so that the animation on track A alone decides the
        // pose.
        in->trackB.animId = 0;
        // An animation that does not end lying gives 0, so callers can tell that there is no still
        // pose to take.
        EXPECT_EQ(aiKnockoutPose(o), c.still) << c.anim;
    }
}

}  // namespace
