// The per-tick update: blend completion, loop wraps and their root shift, the turn, root
// motion bits, seen and unseen objects, the bone count and early-stop faults, the
// no-advance mode and the root motion helpers.
#include "anim/animplaytest.h"

#include <cmath>

namespace {

bool untouched(const Matrix4& m) {
    Matrix4 fill;
    std::memset(&fill, 0x7f, sizeof fill);
    return std::memcmp(&m, &fill, sizeof m) == 0;
}

TEST_F(AnimPlayFixture, BlendOfPointThreeSecondsCompletesOnThe18thUpdate) {
    PropRecord* o = makeObject();
    ModelInstance* in = inst(o);
    animPlay(o, ID_STAND, 0.0f, 1.0f);
    animPlay(o, ID_WALK, 0.3f, 1.0f);
    for (i32 i = 1; i <= 17; ++i) {
        animUpdateHook(o);
        ASSERT_GT(in->blendValue, 0.0f) << i;
        ASSERT_NEAR(in->blendFraction, i / 18.0f, 1e-5f) << i;
    }
    animUpdateHook(o);
    EXPECT_EQ(in->blendValue, 0.0f);
    EXPECT_EQ(in->blendFraction, 0.0f);
    EXPECT_EQ(in->blendElapsed, 0.0f);
    EXPECT_EQ(in->trackA.animId, u32(ID_WALK));
    EXPECT_EQ(in->trackB.animId, 0u);
}

TEST_F(AnimPlayFixture, LoopingWalkRootDeltaHasNoJumpAtTheWrap) {
    PropRecord* o = makeObject();
    ModelInstance* in = inst(o);
    animPlay(o, ID_WALK, 0.0f, 1.0f);
    const f32 perTick = datakit::FIGURE_CYCLE_TRAVEL / animGetData(ID_WALK)->duration / 60.0f;
    bool wrapped = false;
    f32 travelled = 0.0f;
    for (i32 i = 0; i < 150; ++i) {
        animUpdateHook(o);
        wrapped |= (in->trackA.flags & ANIMTRACK_WRAPPED) != 0;
        ASSERT_NEAR(in->trackA.rootDelta[2], perTick, 1e-4f) << i;
        ASSERT_EQ(in->trackA.rootDelta[0], 0.0f);   // walk keeps x but its root does not move in x
        ASSERT_EQ(bones(o)[0].m[14], 0.0f);         // the bone stays where the object is
        travelled += in->trackA.rootDelta[2];
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(in->trackA.endReached, 0u);  // cleared again after the wrapping update
    EXPECT_NEAR(travelled, 150 * perTick, 1e-3f);
}

TEST_F(AnimPlayFixture, TrackAdvanceEndsAndWraps) {
    struct Case { i32 id; f32 start, speed; i32 ticks; f32 time; u32 end; } cases[] = {
        {ID_GETUP, 0.3f, -1.0f, 30, 0.0f, 1},                 // backwards to the start, stops
        {ID_GETUP, 0.7f, 1.0f, 30, 48 * ANIM_FRAME_SECONDS, 1},  // forwards to the end
        {ID_GETUP, 0.3f, 0.0f, 30, 0.3f, 0},                  // standing still
    };
    for (const Case& c : cases) {
        PropRecord* o = makeObject();
        animPlay(o, c.id, 0.0f, c.speed);
        animSetTrackTime(&inst(o)->trackA, c.start);
        ticks(o, c.ticks);
        EXPECT_NEAR(inst(o)->trackA.time, c.time, 1e-6f) << c.start;
        EXPECT_EQ(inst(o)->trackA.endReached, c.end) << c.start;
    }
    // a looping animation played backwards wraps to its end and shifts the previous root back
    PropRecord* o = makeObject();
    animPlay(o, ID_WALK, 0.0f, -1.0f);
    animUpdateHook(o);
    EXPECT_GT(inst(o)->trackA.time, 0.9f);
    EXPECT_EQ(inst(o)->trackA.endReached, 1u);
    EXPECT_NEAR(inst(o)->trackA.rootDelta[2], -datakit::FIGURE_CYCLE_TRAVEL / animGetData(ID_WALK)->duration / 60.0f,
                1e-4f);
}

TEST_F(AnimPlayFixture, TurnAtTheMarkerAndItsRootDeltaRemap) {
    struct Case { i32 bit; f32 turn; } cases[] = {{11, -90.0f}, {10, 90.0f}, {12, 180.0f}};
    for (const Case& c : cases) {
        animSetFlags(ID_MOVE, 1u << 1 | 1u << 7 | 1u << c.bit | 1u << 31, 1u << 11);  // keep x, y, z
        PropRecord* o = makeObject();
        o->yaw = o->yaw2 = 30.0f;
        ModelInstance* in = inst(o);
        animPlay(o, ID_MOVE, 0.0f, 1.0f);
        i32 turnedAt = -1;
        for (i32 i = 0; i < 15; ++i) {
            const f32 before = o->yaw;
            animUpdateHook(o);
            if (o->yaw == before) {
                if (turnedAt < 0) {
                    EXPECT_NEAR(in->trackA.rootDelta[0], in->trackA.root[0] - in->trackA.previousRoot[0], 1e-6f);
                    EXPECT_NEAR(in->trackA.rootDelta[2], in->trackA.root[2] - in->trackA.previousRoot[2], 1e-6f);
                }
                continue;
            }
            ASSERT_LT(turnedAt, 0) << "turned twice";
            turnedAt = i;
            const f32 x = in->trackA.root[0] - in->trackA.previousRoot[0];
            const f32 z = in->trackA.root[2] - in->trackA.previousRoot[2];
            const f32 ex = c.bit == 12 ? -x : z, ez = c.bit == 11 ? -x : c.bit == 10 ? x : -z;
            EXPECT_NEAR(in->trackA.rootDelta[0], ex, 1e-6f) << c.bit;
            EXPECT_NEAR(in->trackA.rootDelta[2], ez, 1e-6f) << c.bit;
            EXPECT_NEAR(o->yaw, std::fmod(30.0f + c.turn + 360.0f, 360.0f), 1e-4f) << c.bit;
            EXPECT_EQ(o->yaw2, o->yaw);
            EXPECT_TRUE(in->trackA.flags & ANIMTRACK_TURNED);
            // the marker (frame 8) lies in keys 2..3 (frames 8, 12): the fraction reached 0.5
            i32 lo, hi;
            animTrackKeyBracket(&in->trackA, &lo, &hi);
            EXPECT_EQ(lo, 2) << c.bit;
            EXPECT_GE(in->trackA.time, 10 * ANIM_FRAME_SECONDS) << c.bit;
        }
        EXPECT_EQ(turnedAt, 9) << c.bit;  // the 10th update: 10 / 60 s lies just past frame 10
    }
}

TEST_F(AnimPlayFixture, RootBitsLockTheBoneAndKeepDeltaComponents) {
    struct Case {
        u32 low, high;
        bool zero[3];
        bool keep[3];
    } cases[] = {
        {1u << 7 | 1u << 1, 0, {true, false, false}, {true, false, false}},
        {1u << 7 | 1u << 31, 0, {true, false, false}, {false, true, false}},
        {1u << 31, 1u << 0, {false, true, false}, {false, true, false}},     // 32: no y in the bone
        {0, 1u << 12 | 1u << 11, {false, false, true}, {false, false, true}},  // 44 with 43
        {1u << 1, 1u << 11, {false, false, false}, {false, false, false}},   // nothing produces a delta
    };
    for (const Case& c : cases) {
        animSetFlags(ID_MOVE, c.low, c.high);
        PropRecord* o = makeObject();
        ModelInstance* in = inst(o);
        animPlay(o, ID_MOVE, 0.0f, 1.0f);
        ticks(o, 5);
        const AnimTrack& a = in->trackA;
        for (i32 k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(bones(o)[0].m[12 + k], c.zero[k] ? 0.0f : a.root[k]) << c.low << " " << c.high << " " << k;
            EXPECT_FLOAT_EQ(a.rootDelta[k], c.keep[k] ? a.root[k] - a.previousRoot[k] : 0.0f) << c.low << " " << k;
        }
        ASSERT_GT(a.root[0] - a.previousRoot[0], 0.0f);
        // the root-lock bit: never a delta, never x in the bone
        in->animFlags = 1;
        animUpdateHook(o);
        for (i32 k = 0; k < 3; ++k) EXPECT_EQ(a.rootDelta[k], 0.0f);
        EXPECT_EQ(bones(o)[0].m[12], 0.0f);
    }
}

TEST_F(AnimPlayFixture, SeenObjectsPoseEveryBoneUnseenCharactersTheRootOnly) {
    struct Case { u32 type; u32 seen; i32 player; i32 posed; u32 fullFlag; } cases[] = {
        {ANIM_OBJ_CHARACTER, 0, -1, 1, 0},
        {ANIM_OBJ_CHARACTER, 1, -1, 23, ANIM_OBJ_POSED},
        {ANIM_OBJ_CHARACTER, 0, 0, 23, ANIM_OBJ_POSED},   // a player's character always
        {ANIM_OBJ_BODY, 0, -1, 1, 0},
        {ANIM_OBJ_BODY, 0x10000, -1, 1, 0},               // only the low 16 bits count
        {ANIM_OBJ_BODY, 2, -1, 23, ANIM_OBJ_POSED},
        {1, 0, -1, 23, ANIM_OBJ_POSED},                   // other objects always
    };
    g_gameSetupCurrent.playerCount = 1;
    for (const Case& c : cases) {
        g_chrDouble.player = c.player;
        PropRecord* o = makeObject(c.type);
        o->viewMask = c.seen;
        animPlay(o, ID_WALK, 0.0f, 1.0f);
        ticks(o, 3);
        i32 posed = 0;
        for (i32 i = 0; i < 23; ++i) posed += !untouched(bones(o)[i]);
        EXPECT_EQ(posed, c.posed) << c.type << " " << c.seen;
        EXPECT_EQ(o->flags & ANIM_OBJ_POSED, c.fullFlag) << c.type << " " << c.seen;
        EXPECT_GT(inst(o)->trackA.rootDelta[2], 0.0f) << c.type;  // root motion stays exact
        // the bone's local translation is its bind offset
        if (c.posed == 23) {
            EXPECT_FLOAT_EQ(bones(o)[5].m[12], datakit::figureBindOffsets()[5][0]);
        }
    }
    // an inactive character without behaviour, or a player's, is not animated
    g_chrDouble.player = -1;
    g_chrDouble.behaviour = 0;
    PropRecord* o = makeObject(ANIM_OBJ_CHARACTER);
    o->flags = 0;
    animPlay(o, ID_WALK, 0.0f, 1.0f);
    ticks(o, 2);
    EXPECT_EQ(inst(o)->trackA.time, 0.0f);
    EXPECT_TRUE(untouched(bones(o)[0]));
}

TEST_F(AnimPlayFixture, BoneCountIsTheLeastOfTracksAndSlots) {
    // A prop whose model has 10 slots plays a 23-bone walk: the slot after the tenth stays.
    PropRecord* o = makeObject(1, 10);
    animPlay(o, ID_WALK, 0.0f, 1.0f);
    ticks(o, 2);
    for (i32 i = 0; i < 10; ++i) EXPECT_FALSE(untouched(bones(o)[i])) << i;
    EXPECT_TRUE(untouched(bones(o)[10]));
    // blending into a one-channel animation: only bone 0 is read and written
    PropRecord* p = makeObject();
    animPlay(p, ID_WALK, 0.0f, 1.0f);
    animPlay(p, ID_MOVE, 0.5f, 1.0f);
    ticks(p, 1);
    EXPECT_FALSE(untouched(bones(p)[0]));
    EXPECT_TRUE(untouched(bones(p)[1]));
}

TEST_F(AnimPlayFixture, EarlyStopLeavesWholeMatrices) {
    PropRecord* o = makeObject();
    animPlay(o, ID_WALK, 0.0f, 1.0f);
    animSetData(ID_WALK, nullptr);  // unloaded under the object
    animUpdateHook(o);
    Matrix4 id;
    mtxIdentity(&id);
    for (i32 i = 0; i < 23; ++i) EXPECT_EQ(std::memcmp(&bones(o)[i], &id, sizeof id), 0) << i;
    EXPECT_TRUE(untouched(bones(o)[23]));
}

TEST_F(AnimPlayFixture, NoAdvanceModeKeepsTimesBlendAndLayers) {
    PropRecord* o = makeObject();
    ModelInstance* in = inst(o);
    animPlay(o, ID_STAND, 0.0f, 1.0f);
    animPlay(o, ID_WALK, 0.3f, 1.0f);
    ticks(o, 4);
    in->trackB.flags |= ANIMTRACK_MOVE_ONCE;
    in->trackB.rootOffset[1] = 0.5f;
    in->overlay.crossfadeElapsed = 0.125f;
    const AnimTrack a = in->trackA, b = in->trackB;
    const f32 elapsed = in->blendElapsed, fraction = in->blendFraction;
    std::memset(bones(o), 0x7f, 23 * sizeof(Matrix4));
    animUpdatePose(o, 0);
    EXPECT_EQ(in->trackA.time, a.time);
    EXPECT_EQ(in->trackB.time, b.time);
    EXPECT_EQ(in->trackB.previousTime, b.previousTime);
    EXPECT_EQ(in->blendElapsed, elapsed);
    EXPECT_EQ(in->blendFraction, fraction);
    EXPECT_EQ(in->overlay.crossfadeElapsed, 0.125f);
    EXPECT_FALSE(untouched(bones(o)[3]));
    // the one-shot move was handed to the object once and is not handed again
    EXPECT_FLOAT_EQ(o->position[1], 0.5f);
    EXPECT_EQ(in->trackB.flags & ANIMTRACK_MOVE_ONCE, 0u);
    animUpdatePose(o, 1);
    EXPECT_FLOAT_EQ(o->position[1], 0.5f);
    EXPECT_GT(in->trackB.time, b.time);
    // a character whose AI is suspended never advances
    g_chrDouble.flags2 = CHR_FLAGS2_AI_SUSPENDED;
    PropRecord* c = makeObject(ANIM_OBJ_CHARACTER);
    animPlay(c, ID_WALK, 0.0f, 1.0f);
    ticks(c, 3);
    EXPECT_EQ(inst(c)->trackA.time, 0.0f);
    EXPECT_FALSE(untouched(bones(c)[0]));
}

// ---- Root motion helpers ------------------------------------------------------------------

TEST_F(AnimPlayFixture, ApplyRootMotionWithoutCollideAndRootDriven) {
    PropRecord* o = makeObject(ANIM_OBJ_CHARACTER);
    o->position[0] = 1.0f, o->position[2] = 2.0f;
    o->yaw = o->yaw2 = 90.0f;
    ModelInstance* in = inst(o);
    animPlay(o, ID_WALK, 0.0f, 1.0f);
    in->trackA.rootDelta[0] = 0.0f, in->trackA.rootDelta[1] = 0.0f, in->trackA.rootDelta[2] = 0.5f;
    EXPECT_EQ(animApplyRootMotion(o, 0), 0);
    EXPECT_NEAR(o->position[0], 1.5f, 1e-6f);  // yaw 90 turns +z onto +x
    EXPECT_NEAR(o->position[2], 2.0f, 1e-6f);
    in->trackA.endReached = 1;
    EXPECT_EQ(animApplyRootMotion(o, 1), 2);   // unblocked, at the end
    // root-driven: the object stands at the root
    animPlay(o, ID_ROOTMOVE, 0.0f, 1.0f);
    ticks(o, 8);
    animApplyRootMotion(o, 0);
    EXPECT_FLOAT_EQ(o->position[0], in->trackA.root[0]);
    EXPECT_GT(o->position[0], 0.0f);
}

TEST_F(AnimPlayFixture, FitStrideToDistance) {
    PropRecord* o = makeObject();
    ModelInstance* in = inst(o);
    animPlay(o, ID_WALK, 0.0f, 1.0f);
    const f32 c = animGetData(ID_WALK)->duration, p = datakit::FIGURE_CYCLE_TRAVEL;
    animTrackReset(&in->trackA, 0.25f * c, 1.0f);
    const f32 r = 1.0f - 0.25f;
    animFitStrideToDistance(o, 0.0f, 1.0f, 1.0f, p * r, 1.0f);
    EXPECT_TRUE(in->trackA.flags & ANIMTRACK_EXTRA_SPEED);
    EXPECT_EQ(in->trackA.extraForwardSpeed, 0.0f);
    // 2.5 cycles' distance from a quarter in: 0.75 + 2 cycles, 0.25 short of the mark
    animFitStrideToDistance(o, 0.0f, 1.0f, 1.0f, 3.0f * p, 1.0f);
    EXPECT_NEAR(in->trackA.extraForwardSpeed, (3.0f - p * (r + 2.0f)) / ((r + 2.0f) * c * 60.0f), 1e-6f);
    animFitStrideToDistance(o, 0.0f, 1.0f, 1.0f, 3.0f * p, 0.001f);
    EXPECT_FLOAT_EQ(in->trackA.extraForwardSpeed, 0.001f);
    // the update adds it per tick to the z delta
    const f32 before = in->trackA.extraForwardSpeed;
    animUpdateHook(o);
    EXPECT_NEAR(in->trackA.rootDelta[2], p / c / 60.0f + before, 1e-4f);
    // nothing for a looping animation with no travel, a non-looping one, no distance, no cycles
    PropRecord* q = makeObject();
    for (i32 id : {ID_STAND, ID_GETUP}) {
        animPlay(q, id, 0.0f, 1.0f);
        animFitStrideToDistance(q, 0.0f, 1.0f, 1.0f, 2.0f, 1.0f);
        EXPECT_EQ(inst(q)->trackA.flags & ANIMTRACK_EXTRA_SPEED, 0u) << id;
    }
    animPlay(q, ID_WALK, 0.0f, 1.0f);
    animFitStrideToDistance(q, 0.0f, 0.0f, 1.0f, 2.0f, 1.0f);
    animFitStrideToDistance(q, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(inst(q)->trackA.flags & ANIMTRACK_EXTRA_SPEED, 0u);
}

TEST_F(AnimPlayFixture, RootOnlyAndCutsceneRootPoses) {
    PropRecord* o = makeObject();
    ModelInstance* in = inst(o);
    o->yaw2 = 45.0f;
    animPlay(o, ID_MOVE, 0.0f, 1.0f);
    in->trackA.rootOffset[0] = 3.0f;
    animPoseRootOnly(in);
    EXPECT_EQ(o->yaw, 45.0f);
    f32 root[3];
    animRootAt(animGetData(ID_MOVE), in->trackA.time, 1.0f, root);
    EXPECT_GT(in->trackA.time, 0.0f);
    for (i32 k = 0; k < 3; ++k) EXPECT_NEAR(o->position[k], root[k], 1e-6f) << k;
    EXPECT_EQ(bones(o)[0].m[12], 0.0f);
    EXPECT_EQ(in->trackA.rootOffset[0], 0.0f);

    // the cutscene's clock: between keys 1 and 2, a cut snaps to the nearer key
    animSetFlags(ID_MOVE, 1u << 7, 0);
    o->viewMask = 0;
    const f32 t = 6 * ANIM_FRAME_SECONDS;  // halfway between frames 4 and 8
    animCutsceneRootPose(t - 0.001f, 1, in, 1.0f);
    EXPECT_NEAR(in->trackA.root[0], 0.1f, 1e-6f);  // key 1
    EXPECT_FLOAT_EQ(bones(o)[0].m[12], in->trackA.root[0]);
    EXPECT_EQ(o->viewMask & 1, 1u);
    animCutsceneRootPose(t + 0.001f, 0, in, 1.0f);
    EXPECT_NEAR(in->trackA.root[0], 0.15f, 2e-3f);
    EXPECT_NEAR(in->trackA.rootDelta[0], in->trackA.root[0] - 0.1f, 1e-6f);
    animSetFlags(ID_MOVE, 0, 0);                   // no cutscene flags: no delta
    animCutsceneRootPose(t, 0, in, 1.0f);
    EXPECT_EQ(in->trackA.rootDelta[0], 0.0f);

    // the yaw of the root's first key: the quarter turn starts unturned
    EXPECT_NEAR(animFirstKeyYaw(ID_TURN), 0.0f, 1e-3f);
}

TEST_F(AnimPlayFixture, AlignedStartHandsTheHeadingOver) {
    PropRecord* o = makeObject();
    ModelInstance* in = inst(o);
    animPlay(o, ID_STAND, 0.0f, 1.0f);
    ASSERT_EQ(animPlayAligned(o, ID_WALK, 0.2f, 1.0f, 1.0f), 1);
    const f32 heading = animBodyHeadingDelta(ID_STAND, ID_WALK);
    EXPECT_TRUE(in->trackB.flags & ANIMTRACK_YAW_ONCE);
    EXPECT_TRUE(in->trackA.flags & ANIMTRACK_ROOT_YAW);
    EXPECT_EQ(in->trackB.yawOffset, heading);
    EXPECT_EQ(in->trackA.yawOffset, -heading);
    // no floor under the object: no height hand-over
    EXPECT_FALSE(in->trackB.flags & ANIMTRACK_MOVE_ONCE);
    EXPECT_EQ(animPlayAligned(o, 55, 0.2f, 1.0f, 1.0f), 0);  // not loaded
}

}  // namespace
