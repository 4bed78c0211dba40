// The gun-pose layer: master fades and their reversal, the one-tick minimum of every duration,
// pulses and crossfades with their weights by mask, the pose choice, the aim grid's clamp,
// cells and sample, the aim resolution, the layer calls of a start, and ids that stop being
// loaded.
#include "anim/gunpose.h"
#include "anim/overlay.h"
#include "animlayertest.h"

#include <gtest/gtest.h>

#include <cmath>

class AnimGunPose : public AnimLayerFixture {
protected:
    PropRecord* walker(u32 type = 1) {
        PropRecord* o = makeObject(type);
        EXPECT_EQ(animPlay(o, ID_WALK, 0.0f, 1.0f), 1);
        return o;
    }
    // A character of a human skeleton type, walking.
    PropRecord* human(i32 skeletonType = 21) {
        PropRecord* o = walker(ANIM_OBJ_CHARACTER);
        auto* row = static_cast<BindPoseRow*>(memAlloc(sizeof(BindPoseRow), MEM_LEVEL));
        std::memset(row, 0, sizeof *row);
        row->skeletonType = skeletonType;
        inst(o)->skeletonRow = row;
        return o;
    }
    static GunPoseLayer& layer(PropRecord* o) { return inst(o)->gunPose; }
    static void poseOn(PropRecord* o, u32 mask = GRID_LOW_MASK, u32 anim = ID_GRID_LOW) {
        animGunPoseSet(&layer(o), mask, anim);
        layer(o).masterFlags = GUNPOSE_ON;
        layer(o).poseState = GUNPOSE_POSE_NONE;
    }
};

TEST_F(AnimGunPose, MasterFadeReversedContinuesTheWeight) {
    PropRecord* o = walker();
    animGunPoseSet(&layer(o), GRID_LOW_MASK, ID_GRID_LOW);
    animGunPoseBlend(inst(o), GUNPOSE_IN, 0.5f, -1);
    EXPECT_EQ(layer(o).masterFlags & 0xf, GUNPOSE_FADING_IN);
    EXPECT_EQ(layer(o).smoothedYaw, GUNPOSE_NO_ANGLE);
    ticks(o, 6);
    EXPECT_NEAR(animGunPoseWeight(2, inst(o)), 0.2f, 1e-5f);
    animGunPoseBlend(inst(o), GUNPOSE_OUT, 0.5f, -1);
    EXPECT_EQ(layer(o).masterFlags & 0xf, GUNPOSE_FADING_OUT);
    EXPECT_NEAR(layer(o).fadeElapsed, 0.4f, 1e-5f);
    EXPECT_NEAR(animGunPoseWeight(2, inst(o)), 0.2f, 1e-5f);
    EXPECT_EQ(animGunPoseWeight(5, inst(o)), 0.0f);  // outside the mask
    // A second fade out with another time rescales the running one.
    animGunPoseBlend(inst(o), GUNPOSE_OUT, 1.0f, -1);
    EXPECT_NEAR(layer(o).fadeElapsed, 0.8f, 1e-5f);
    ticks(o, 13);  // 0.2 s left: twelve ticks of f32 fall just short
    EXPECT_EQ(layer(o).masterFlags & 0xf, GUNPOSE_OFF);
    EXPECT_EQ(animGunPoseWeight(2, inst(o)), 0.0f);
}

// A fade, crossfade or pulse of 0 s (or not a number) lasts one tick instead of dividing by 0.
TEST_F(AnimGunPose, EveryDurationLastsAtLeastOneTick) {
    struct Case { const char* what; f32 seconds; bool human; };
    const Case cases[] = {{"other skeleton", 0.0f, false}, {"human", 0.0f, true}, {"not a number", NAN, true}};
    for (const Case& c : cases) {
        PropRecord* o = c.human ? walker() : walker();
        if (c.human) {
            auto* row = static_cast<BindPoseRow*>(memAlloc(sizeof(BindPoseRow), MEM_LEVEL));
            std::memset(row, 0, sizeof *row);
            row->skeletonType = 21;
            inst(o)->skeletonRow = row;
        }
        animGunPoseSet(&layer(o), GRID_LOW_MASK, ID_GRID_LOW);
        animBlendGunPose(inst(o), GUNPOSE_IN, c.seconds);
        EXPECT_FLOAT_EQ(layer(o).fadeDuration, 1.0f / 60.0f) << c.what;
        EXPECT_EQ(animGunPoseWeight(2, inst(o)), 0.0f) << c.what;
        ticks(o, 1);
        EXPECT_EQ(layer(o).masterFlags & 0xf, GUNPOSE_ON) << c.what;
        EXPECT_EQ(animGunPoseWeight(2, inst(o)), 1.0f) << c.what;
    }
    PropRecord* o = walker();
    poseOn(o);
    animGunPosePulse(&layer(o), ID_GRID_HEAD, 0.0f);
    EXPECT_FLOAT_EQ(layer(o).poseDuration, 1.0f / 60.0f);
    animGunPoseCrossfade(&layer(o), ID_GRID_HEAD, GRID_HEAD_MASK, 0.0f);
    EXPECT_FLOAT_EQ(layer(o).poseDuration, 1.0f / 60.0f);
    ticks(o, 1);
    EXPECT_FALSE(std::isnan(layer(o).poseWeight));
}

// A pulse rises in half its time and falls in one and a half: 0.3 s peaks at tick 9 and has
// ended 27 ticks later (f32 sums may take one tick more or less).
TEST_F(AnimGunPose, PulseRisesAndFalls) {
    PropRecord* o = walker();
    poseOn(o);
    animGunPosePulse(&layer(o), ID_GRID_HEAD, 0.3f);
    EXPECT_EQ(layer(o).poseState, GUNPOSE_PULSE_RISING);
    EXPECT_EQ(layer(o).previousPoseAnim, static_cast<u32>(ID_GRID_HEAD));
    i32 peak = -1, end = -1;
    for (i32 t = 1; t <= 60 && end < 0; ++t) {
        animUpdateHook(o);
        if (peak < 0 && layer(o).poseState == GUNPOSE_PULSE_FALLING) {
            peak = t;
            EXPECT_EQ(layer(o).poseWeight, 1.0f);
        }
        if (layer(o).poseState == GUNPOSE_POSE_NONE) end = t;
    }
    EXPECT_NEAR(peak, 9, 1);
    EXPECT_NEAR(end - peak, 27, 1);
    EXPECT_EQ(layer(o).poseWeight, 0.0f);
    // Not while the layer is off.
    layer(o).masterFlags = GUNPOSE_OFF;
    animGunPosePulse(&layer(o), ID_GRID_HEAD, 0.3f);
    EXPECT_EQ(layer(o).poseState, GUNPOSE_POSE_NONE);
}

TEST_F(AnimGunPose, CrossfadeWeightsByMask) {
    PropRecord* o = walker();
    poseOn(o);
    animGunPoseCrossfade(&layer(o), ID_GRID_HEAD, GRID_HEAD_MASK, 0.5f);
    EXPECT_EQ(layer(o).previousMask, GRID_LOW_MASK);
    EXPECT_EQ(layer(o).previousPoseAnim, static_cast<u32>(ID_GRID_LOW));
    EXPECT_EQ(animGunPoseTickMask(inst(o)), GRID_LOW_MASK | GRID_HEAD_MASK);
    ticks(o, 15);
    const f32 w = layer(o).poseWeight;
    EXPECT_NEAR(w, 0.5f, 1e-4f);
    struct Case { i32 bone; f32 weight; };
    const Case cases[] = {{2, w}, {3, 1.0f}, {4, 1.0f}, {5, 0.0f}, {40, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(animGunPoseWeight(c.bone, inst(o)), c.weight, 1e-6f) << c.bone;
    // The master fade scales them all.
    layer(o).masterFlags = GUNPOSE_FADING_OUT;
    layer(o).fadeDuration = 1.0f, layer(o).fadeElapsed = 0.75f;
    EXPECT_NEAR(animGunPoseWeight(2, inst(o)), 0.25f * w, 1e-6f);
    EXPECT_NEAR(animGunPoseWeight(3, inst(o)), 0.25f, 1e-6f);
    layer(o).masterFlags = GUNPOSE_ON;
    ticks(o, 16);
    EXPECT_EQ(layer(o).poseState, GUNPOSE_POSE_NONE);
    EXPECT_EQ(animGunPoseWeight(2, inst(o)), 0.0f);
    layer(o).mask = 0xffffffffu;
    EXPECT_EQ(animGunPoseWeight(32, inst(o)), 0.0f);  // masks end at bone 31
}

TEST_F(AnimGunPose, AimGridClampCellsAndSample) {
    PropRecord* o = walker(ANIM_OBJ_CHARACTER);
    poseOn(o);
    GunPoseLayer& g = layer(o);
    AnimKey key{};
    struct Case {
        const char* what;
        u32 pose;
        f32 yaw, pitch, smoothedYaw, smoothedPitch;
        u32 settledBefore;
        f32 yawAfter;
        u32 settledAfter;
        i32 column, next;
        f32 fraction;
    };
    const Case cases[] = {
        {"95 from a reset", ID_GRID_LOW, 95.0f, 0.0f, GUNPOSE_NO_ANGLE, 0.0f, 1, 90.0f, 1, 9, 9, 0.0f},
        {"95 clears settled", ID_GRID_LOW, 95.0f, 0.0f, 50.0f, 0.0f, 1, 60.0f, 0, 7, 8, 0.5f},
        {"head grid limit", ID_GRID_HEAD, 70.0f, 0.0f, GUNPOSE_NO_ANGLE, 0.0f, 0, 60.0f, 1, 7, 8, 0.5f},
        {"settled takes the target", ID_GRID_LOW, 12.0f, 0.0f, -30.0f, 0.0f, 1, 12.0f, 1, 5, 6, 0.1f},
        {"steps at most 10 per tick", ID_GRID_LOW, -40.0f, 0.0f, 0.0f, 0.0f, 0, -10.0f, 0, 4, 5, 0.0f},
        {"close enough settles", ID_GRID_LOW, 10.3f, 0.0f, 10.0f, 0.0f, 0, 10.3f, 1, 5, 6, 0.015f},
    };
    for (const Case& c : cases) {
        g.poseAnim = c.pose;
        g.aimYawTarget = c.yaw, g.aimPitchTarget = c.pitch;
        g.smoothedYaw = c.smoothedYaw, g.smoothedPitch = c.smoothedPitch;
        g_ext.settled = c.settledBefore;
        animGunPoseAimGrid(inst(o), 1);
        animGunPoseSample(o, &key, 3);
        EXPECT_NEAR(g.smoothedYaw, c.yawAfter, 1e-4f) << c.what;
        EXPECT_EQ(g_ext.settled, c.settledAfter) << c.what;
        const GunPoseCell cell = animGunPoseCell(&g);
        EXPECT_EQ(cell.column, c.column) << c.what;
        EXPECT_EQ(cell.nextColumn, c.next) << c.what;
        EXPECT_NEAR(cell.columnFraction, c.fraction, 1e-4f) << c.what;
        EXPECT_EQ(cell.row, 4) << c.what;
        EXPECT_EQ(cell.nextRow, 5) << c.what;
    }
    // On a key the sample is the grid's key; halfway between two columns the slerp of both.
    g.poseAnim = ID_GRID_LOW;
    g.smoothedYaw = 10.0f, g.smoothedPitch = -30.0f;
    animGunPoseSample(o, &key, 2);
    f32 q[4];
    datakit::figureGridRotation(GRID_LOW_MASK, 5, 3, q);
    for (i32 i = 0; i < 4; ++i) EXPECT_NEAR(key.rot[i], q[i], 1e-4f) << i;
    for (i32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(key.pos[i], datakit::figureBindOffsets()[2][i]);
    g.smoothedYaw = 20.0f;
    animGunPoseSample(o, &key, 2);
    f32 q6[4];
    datakit::figureGridRotation(GRID_LOW_MASK, 6, 3, q6);
    Quaternion mid;
    quatSlerp(reinterpret_cast<const Quaternion*>(q), reinterpret_cast<const Quaternion*>(q6), 0.5f, &mid);
    EXPECT_NEAR(key.rot[1], mid.y, 1e-4f);
    EXPECT_NEAR(key.rot[3], mid.w, 1e-4f);
}

TEST_F(AnimGunPose, PoseChoice) {
    // The shipped rows: the knife (13) names its pose (mask 8184, animation 545); the pistol (5)
    // asks its pose function, which gives a character without a player 605 on mask 8184.
    const u64 idle = animGetFlags(551);
    animSetFlags(551, static_cast<u32>(idle) | (1u << 26), static_cast<u32>(idle >> 32));
    const u64 idle2 = animGetFlags(552);
    animSetFlags(552, static_cast<u32>(idle2) | (1u << 27), static_cast<u32>(idle2 >> 32));
    struct Case {
        const char* what;
        i32 targetKind;
        u32 heard;
        bool player;
        i32 weapon, id;
        u32 mask, anim;
    };
    const Case cases[] = {
        {"investigating, bit 26", 3, 0, false, 13, 551, 24, 624},
        {"investigating, bit 27", 3, 0, false, 13, 552, 28, 602},
        {"investigating player", 3, 0, true, 13, 553, 24, 624},
        {"investigating, no bit", 3, 0, false, 13, 553, 8184, 545},
        {"heard bit 30", 3, 1u << 30, false, 5, 551, 8184, 605},
        {"weapon row", 0, 0, false, 13, 551, 8184, 545},
        {"pose function", 0, 0, false, 5, 551, 8184, 605},
        {"no row: unchanged", 0, 0, false, 23, 551, 0x55, 99},
    };
    PlayerRecord* someone = reinterpret_cast<PlayerRecord*>(memAlloc(16, MEM_LEVEL));
    for (const Case& c : cases) {
        PropRecord* o = human();
        animGunPoseSet(&layer(o), 0x55, 99);
        g_ext.targetKind = c.targetKind, g_ext.heardKind = c.heard;
        g_ext.weapon = g_ext.weapon2 = c.weapon;
        o->ownerPlayer = c.player ? someone : nullptr;
        animGunPoseChoose(inst(o), c.id, 0.3f);
        EXPECT_EQ(layer(o).mask, c.mask) << c.what;
        EXPECT_EQ(layer(o).poseAnim, c.anim) << c.what;
    }
    // With the layer on, a different pose crossfades; the same one is only set.
    PropRecord* o = human();
    poseOn(o, 0x1c, ID_GRID_LOW);
    g_ext.targetKind = 3, g_ext.heardKind = 0;
    animGunPoseChoose(inst(o), 552, 0.3f);
    EXPECT_EQ(layer(o).poseState, GUNPOSE_POSE_NONE);
    animGunPoseChoose(inst(o), 551, 0.3f);
    EXPECT_EQ(layer(o).poseState, GUNPOSE_CROSSFADE);
    EXPECT_EQ(layer(o).previousPoseAnim, static_cast<u32>(ID_GRID_LOW));
    EXPECT_EQ(layer(o).poseAnim, static_cast<u32>(ID_GRID_HEAD));
}

// The aim point in the character's aim space (x up, y sideways, z forward), with the
// default vertical offset of -0.238: straight ahead gives yaw 0, a point to the side -90.
TEST_F(AnimGunPose, AimResolve) {
    PropRecord* o = human();
    poseOn(o);
    struct Case { f32 look[3]; u32 settled; f32 yaw, pitch; };
    const Case cases[] = {
        {{0.0f, 0.0f, 5.0f}, 0, 0.0f, std::atan2(-0.238f, 5.0f) * 57.295776f},
        {{5.0f, 0.0f, 0.0f}, 0, -90.0f, std::atan2(-0.238f, 5.0f) * 57.295776f},
        {{0.0f, 5.238f, 5.0f}, 0, 0.0f, 45.0f},
        {{0.0f, 0.0f, 5.0f}, 1, 0.0f, std::atan2(-0.238f, 5.0f) * 57.295776f},  // settled, from a reset
    };
    for (const Case& c : cases) {
        std::memcpy(g_ext.look, c.look, sizeof c.look);
        g_ext.settled = c.settled;
        g_ext.heading = GUNPOSE_NO_ANGLE;
        layer(o).masterFlags = GUNPOSE_ON;
        animAimResolve(o);
        EXPECT_NEAR(layer(o).aimYawTarget, c.yaw, 1e-3f) << c.look[0] << " " << c.look[1];
        EXPECT_NEAR(layer(o).aimPitchTarget, c.pitch, 1e-3f) << c.look[0] << " " << c.look[1];
        EXPECT_TRUE(layer(o).masterFlags & GUNPOSE_AIM_RESOLVED);
        EXPECT_EQ(g_ext.heading, c.settled ? 0.0f : GUNPOSE_NO_ANGLE);
    }
    // Settled: the heading turns toward the point by 0.1 per tick.
    g_ext.settled = 1;
    g_ext.heading = 0.0f;
    g_ext.look[0] = 5.0f, g_ext.look[2] = 0.0f;
    animAimResolve(o);
    EXPECT_NEAR(g_ext.heading, 9.0f, 1e-4f);
    // A held weapon outside group 51 adds its own offsets: the shotgun's vertical one is 0.
    g_ext.weapon = 9;
    layer(o).poseAnim = ID_RELOAD;
    g_ext.settled = 0;
    g_ext.look[0] = 0.0f, g_ext.look[1] = 0.0f, g_ext.look[2] = 5.0f;
    animAimResolve(o);
    EXPECT_NEAR(layer(o).aimYawTarget, 0.0f, 1e-3f);
    EXPECT_NEAR(layer(o).aimPitchTarget, 0.0f, 1e-3f);
}

TEST_F(AnimGunPose, StartsFadeTheLayers) {
    // A human AI character: a start without pose bits fades out over the blend; bit 18 of
    // the behaviour keeps the layer; an animation with bit 5 fades out over a tick.
    PropRecord* o = human();
    poseOn(o);
    ASSERT_EQ(animPlay(o, ID_STAND, 0.3f, 1.0f), 1);
    EXPECT_EQ(layer(o).masterFlags & 0xf, GUNPOSE_FADING_OUT);
    EXPECT_FLOAT_EQ(layer(o).fadeDuration, 0.3f);
    poseOn(o);
    g_chrDouble.behaviour = 1ull << 18;
    ASSERT_EQ(animPlay(o, ID_WALK, 0.3f, 1.0f), 1);
    EXPECT_EQ(layer(o).masterFlags & 0xf, GUNPOSE_ON);
    const u64 f = animGetFlags(ID_RUN);
    animSetFlags(ID_RUN, static_cast<u32>(f) | 0x20, static_cast<u32>(f >> 32));
    ASSERT_EQ(animPlayOverlay(inst(o), 550, 0x1ffc, 0.0f, 0.0f, 1.0f, 0), 1);
    ASSERT_EQ(animPlayEx(o, ID_RUN, 0.4f, 1.0f, 1), 1);
    EXPECT_EQ(layer(o).masterFlags & 0xf, GUNPOSE_FADING_OUT);
    EXPECT_FLOAT_EQ(layer(o).fadeDuration, 1.0f / 60.0f);
    EXPECT_EQ(inst(o)->overlay.state, OVERLAY_FADING_OUT);  // bit 5 also sends the upper body off
    EXPECT_FLOAT_EQ(inst(o)->overlay.fadeDuration, 0.4f);
    // Another skeleton type fades in over a tick; objects that are not characters keep theirs.
    PropRecord* ape = human(5);
    animGunPoseSet(&layer(ape), GRID_LOW_MASK, ID_GRID_LOW);
    ASSERT_EQ(animPlay(ape, ID_STAND, 0.3f, 1.0f), 1);
    EXPECT_EQ(layer(ape).masterFlags & 0xf, GUNPOSE_FADING_IN);
    PropRecord* prop = walker();
    poseOn(prop);
    ASSERT_EQ(animPlay(prop, ID_STAND, 0.3f, 1.0f), 1);
    EXPECT_EQ(layer(prop).masterFlags & 0xf, GUNPOSE_ON);
}

// A pose animation that stops being loaded switches the layer off; a pulse of one that is gone
// ends.
TEST_F(AnimGunPose, UnloadedPosesSwitchOff) {
    PropRecord* o = walker();
    poseOn(o);
    animGunPosePulse(&layer(o), ID_GRID_HEAD, 0.3f);
    animSetData(ID_GRID_HEAD, nullptr);
    ticks(o, 1);
    EXPECT_EQ(layer(o).poseState, GUNPOSE_POSE_NONE);
    EXPECT_EQ(layer(o).masterFlags & 0xf, GUNPOSE_ON);
    animSetData(ID_GRID_LOW, nullptr);
    ticks(o, 1);
    EXPECT_EQ(layer(o).masterFlags & 0xf, GUNPOSE_OFF);
    EXPECT_EQ(animGunPoseWeight(2, inst(o)), 0.0f);
}
