// The player's locomotion on the sample level: the speed smoothing and turn tables, the cycle
// choice by posture and stick, the cycle speed, the animation routines, the aligned actions
// on the fence vault, and the player walking and running through level 10 from held keys.
#include "player/player_fixture.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "character/chrplayerstandin.h"
#include "core/ctrl.h"
#include "core/mathutil.h"
#include "game/stats.h"
#include "host/input.h"
#include "player/playeranim.h"
#include "model/obinstance.h"
#include "sound/sound.h"
#include "world/floor.h"
#include "world/move.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr i32 ANIM_JUMPFENCE = 403;

class PlayerLoco : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        gameTicks = 1;
        gameTicksF = 1.0f;
        ASSERT_NE(animGetData(PLAYER_ANIM_STAND), nullptr) << "the sample level loads the player's cycles";
        ASSERT_NE(animGetData(ANIM_JUMPFENCE), nullptr);
        savedFence_ = animGetFlags(ANIM_JUMPFENCE);
    }
    void TearDown() override {
        animSetFlags(ANIM_JUMPFENCE, static_cast<u32>(savedFence_), static_cast<u32>(savedFence_ >> 32));
        currentPlayer = nullptr;
        PlayerSample::TearDown();
    }
    // Standing still on the floor of room 1, the stand cycle playing.
    void stand(f32 yaw = 0.0f) {
        r_->moveMode = PLAYER_MOVE_NORMAL;
        r_->flags = r_->flags2 = 0;
        r_->aiming = 0;
        r_->actionAnim = 0;
        r_->runStartDelay = -1;
        p_->health = p_->maxHealth = 1.0f;
        playerSetFacing(r_, yaw);
        c_->speedNow = 0.0f;
        animPlay(p_, PLAYER_ANIM_STAND, 0.0f, 1.0f);
    }
    bool current(i32 id) { return animIsCurrent(p_, id) != 0; }
    i32 dominant() {
        const AnimTrack* t = animCurrentTrack(p_);
        return t ? static_cast<i32>(t->animId) : 0;
    }
    u64 savedFence_ = 0;
};

// ---- Speed and turn ---------------------------------------------------------------------------

TEST(PlayerLocoTables, SpeedSmoothingByRatio) {
    struct Case {
        f32 ratio, step, blend;
    };
    const Case cases[] = {{0.0f, 1.0f, 1.0f},       {1.0f / 3.0f, 0.5f, 0.9f}, {0.5f, 0.35f, 0.7f},
                          {2.0f / 3.0f, 0.2f, 0.5f}, {1.0f, 0.125f, 0.1f},     {1.5f, 0.125f, 0.1f}};
    for (const Case& k : cases) {
        f32 s, b;
        playerSpeedSmoothing(k.ratio, &s, &b);
        EXPECT_NEAR(s, k.step, 1e-5f) << k.ratio;
        EXPECT_NEAR(b, k.blend, 1e-5f) << k.ratio;
    }
    // From rest towards 4: one full step of 1.0 at blend 1.
    EXPECT_NEAR(playerSmoothSpeed(0.0f, 4.0f, 4.0f), 1.0f, 1e-6f);
    // At ratio 0.5 (2 of 4) towards 0: 0.3 x 2 + 0.7 x (2 - 0.35).
    EXPECT_NEAR(playerSmoothSpeed(2.0f, 0.0f, 4.0f), 0.3f * 2.0f + 0.7f * 1.65f, 1e-5f);
    // A walk speed of 0 (a level script may set it) takes the last entry instead of dividing by 0.
    const f32 v = playerSmoothSpeed(2.0f, 0.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(v, 0.9f * 2.0f + 0.1f * (2.0f - 0.125f), 1e-5f);
}

TEST_F(PlayerLoco, TurnSteps) {
    struct Case {
        u32 mode, flags;
        f32 ticks, want;
    };
    // From 0 towards 170: a ninth of the gap per tick, a third at three ticks; in the walk to a
    // point 10 degrees a tick, 2.5 with a shield and 7.5 carrying.
    const Case cases[] = {
        {PLAYER_MOVE_NORMAL, 0, 1.0f, 170.0f / 9.0f},  {PLAYER_MOVE_NORMAL, 0, 3.0f, 170.0f / 3.0f},
        {PLAYER_MOVE_WALK_TO, 0, 1.0f, 10.0f},         {PLAYER_MOVE_WALK_TO, PLAYER_FLAG_SHIELD, 1.0f, 2.5f},
        {PLAYER_MOVE_WALK_TO, PLAYER_FLAG_CARRY, 1.0f, 7.5f},
    };
    for (const Case& k : cases) {
        r_->moveMode = k.mode;
        r_->flags = k.flags;
        r_->turnAngle = 0.0f;
        EXPECT_NEAR(playerTurnStep(r_, 170.0f, k.ticks), k.want, 1e-4f) << k.mode << " " << k.flags;
    }
    // Within the step the walk to a point snaps; turns the short way round and wraps.
    r_->moveMode = PLAYER_MOVE_WALK_TO;
    r_->flags = 0;
    r_->turnAngle = 165.0f;
    EXPECT_FLOAT_EQ(playerTurnStep(r_, 170.0f, 1.0f), 170.0f);
    r_->turnAngle = 5.0f;
    EXPECT_NEAR(playerTurnStep(r_, 300.0f, 1.0f), 355.0f, 1e-4f);
    // Nine ticks of a normal turn close nine ninths of what is left each time: never overshoot.
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->turnAngle = 0.0f;
    for (i32 i = 0; i < 80; ++i) r_->turnAngle = playerTurnStep(r_, 90.0f, 1.0f);
    EXPECT_NEAR(r_->turnAngle, 90.0f, 0.1f);
    EXPECT_LE(r_->turnAngle, 90.0f);
}

// ---- Cycle choice -----------------------------------------------------------------------------

TEST_F(PlayerLoco, StandingWalkingAndRunningByTheStick) {
    const f32 factor = r_->speedFactors[0] * r_->walkSpeed;
    struct Case {
        f32 forward;   // scaled by the speed factor
        u32 flags, aiming;
        i32 anim;
    };
    const Case cases[] = {
        {0.149f, 0, 0, PLAYER_ANIM_STAND},
        {0.15f, 0, 0, static_cast<i32>(r_->walkAnims[0])},
        {1.9f, 0, 0, static_cast<i32>(r_->walkAnims[0])},
        {2.01f, 0, 0, static_cast<i32>(r_->runAnims[0])},
        {3.5f, 0, 1, static_cast<i32>(r_->walkAnims[0])},  // the ready stance never runs
        {1.0f, PLAYER_FLAG_CROUCH, 0, PLAYER_ANIM_CROUCH_WALK},
        {1.0f, PLAYER_FLAG_OVER_BODIES, 0, PLAYER_ANIM_OVER_BODIES},
        {0.0f, PLAYER_FLAG_CROUCH, 0, PLAYER_ANIM_CROUCH_STAND},
        {0.0f, PLAYER_FLAG_CROUCH, 1, PLAYER_ANIM_CROUCH_READY_STAND},
        {0.0f, PLAYER_FLAG_CRAWL, 0, PLAYER_ANIM_CRAWL_STILL},
    };
    for (const Case& k : cases) {
        stand();
        r_->flags = k.flags;
        r_->aiming = k.aiming;
        PlayerMoveWish w;
        playerMoveAnimsOnFoot(0.0f, 0.0f, k.forward, 0.0f, &w);
        EXPECT_TRUE(animIsPlaying(p_, k.anim)) << k.forward << " " << k.flags << " plays " << dominant();
        EXPECT_EQ(w.axis, k.forward >= 0.15f ? 3 : -1) << k.forward;
        EXPECT_FLOAT_EQ(w.yaw, r_->facing);
    }
    (void)factor;
    // Stairs: the floor's stairs bit with the stairs direction.
    stand();
    r_->flags = 0x10000;
    r_->stairsDir = 2;
    static FloorFace stairs{};
    stairs.flags = 0x1;
    void* saved = c_->floor.get();
    c_->floor = &stairs;
    f32 blend;
    EXPECT_EQ(playerForwardMoveAnim(1.0f, &blend), static_cast<u32>(PLAYER_ANIM_DOWNSTEPS));
    r_->stairsDir = 1;
    EXPECT_EQ(playerForwardMoveAnim(1.0f, &blend), static_cast<u32>(PLAYER_ANIM_UPSTEPS));
    c_->floor = saved;
    r_->stairsDir = 0;
}

TEST_F(PlayerLoco, LowPostureSectorsAndTheRunStop) {
    struct Case {
        f32 forward, side;
        u32 flags;
        i32 anim;
    };
    const Case cases[] = {
        {1.0f, 0.0f, PLAYER_FLAG_CROUCH, PLAYER_ANIM_CROUCH_WALK},  {0.0f, -1.0f, PLAYER_FLAG_CROUCH, PLAYER_ANIM_CROUCH_LEFT},
        {-1.0f, 0.0f, PLAYER_FLAG_CROUCH, PLAYER_ANIM_CROUCH_BACK}, {0.0f, 1.0f, PLAYER_FLAG_CROUCH, PLAYER_ANIM_CROUCH_RIGHT},
        {1.0f, -1.0f, PLAYER_FLAG_CROUCH, PLAYER_ANIM_CROUCH_LEFT},  // 45 degrees: the left sector
        {1.0f, 0.99f, PLAYER_FLAG_CROUCH, PLAYER_ANIM_CROUCH_WALK},
    };
    for (const Case& k : cases) {
        stand();
        r_->flags = k.flags;
        i32 axis = -1;
        playerMoveAnimsLow(k.forward, k.side, &axis);
        EXPECT_TRUE(animIsPlaying(p_, k.anim)) << k.forward << "," << k.side << " plays " << dominant();
        EXPECT_EQ(axis, 3);
    }
    // Letting go at a run plays the stop, then the stand once the stop is near its end.
    stand();
    c_->speedNow = (r_->walkSpeed + 2.0f) / 2.0f + 0.1f;
    PlayerMoveWish w;
    playerMoveAnimsOnFoot(0.0f, 0.0f, 0.0f, 0.0f, &w);
    EXPECT_TRUE(animIsPlaying(p_, PLAYER_ANIM_STOP));
    EXPECT_FLOAT_EQ(c_->speedNow, 0.0f);
    playerMoveAnimsOnFoot(0.0f, 0.0f, 0.0f, 0.0f, &w);
    EXPECT_TRUE(current(PLAYER_ANIM_STOP)) << "the stand waits for the stop";
    EXPECT_EQ(playerIdleMayStart(), 0u);
    stand();
    EXPECT_EQ(playerIdleMayStart(), 1u);
}

// Strafing (here the walk to a point, which always strafes): 45-degree sectors of
// atan2(-side, forward), each a pair of cycles and the weight of the second within it.
TEST_F(PlayerLoco, StrafeSectorsPairTheirCyclesByAngle) {
    const f32 h = 0.41421356f;  // tan 22.5: half way through a sector
    struct Case {
        f32 forward, side;
        u32 a, b;
        f32 weight;
    };
    const u32 fwd = PLAYER_ANIM_STRAFE_FORWARD;
    const Case cases[] = {
        {1.0f, 0.0f, fwd, PLAYER_ANIM_45_FORW_LEFT, 0.0f},
        {1.0f, -h, fwd, PLAYER_ANIM_45_FORW_LEFT, 0.5f},
        {1.0f, -1.0f, PLAYER_ANIM_45_FORW_LEFT, PLAYER_ANIM_STRAFE_LEFT, 0.0f},  // 45 exactly: sector 1, weight 0
        {0.0f, -1.0f, PLAYER_ANIM_STRAFE_LEFT, PLAYER_ANIM_45_BACK_LEFT, 0.0f},
        {-1.0f, -1.0f, PLAYER_ANIM_45_BACK_LEFT, PLAYER_ANIM_STRAFE_BACK, 0.0f},
        {-1.0f, 0.0f, PLAYER_ANIM_STRAFE_BACK, PLAYER_ANIM_45_BACK_RIGHT, 0.0f},  // -180
        {0.0f, 1.0f, PLAYER_ANIM_STRAFE_RIGHT, PLAYER_ANIM_45_FORW_RIGHT, 0.0f},  // -90
        {1.0f, 1.0f, PLAYER_ANIM_45_FORW_RIGHT, fwd, 0.0f},                       // -45
        {1.0f, h, PLAYER_ANIM_45_FORW_RIGHT, fwd, 0.5f},
    };
    for (const Case& k : cases) {
        stand();
        r_->moveMode = PLAYER_MOVE_WALK_TO;
        i32 axis = -1;
        playerMoveAnimsStanding(k.forward, k.side, 1.0f, &axis);
        const AnimTrack* t = animCurrentTrack(p_);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->animId, k.a) << k.forward << "," << k.side;
        EXPECT_TRUE(t->flags & ANIMTRACK_SYNCED) << k.forward << "," << k.side;
        EXPECT_EQ(t->partnerAnimId, k.b) << k.forward << "," << k.side;
        EXPECT_NEAR(t->partnerWeight, k.weight, 1e-4f) << k.forward << "," << k.side;
        EXPECT_EQ(axis, 3);
    }
    // Not strafing, the cycle is the forward one whatever the side.
    stand();
    i32 axis = -1;
    playerMoveAnimsStanding(0.0f, 1.0f, 1.0f, &axis);
    EXPECT_TRUE(current(static_cast<i32>(r_->walkAnims[0]))) << "plays " << dominant();
    // Crouched with the gun raised, the strafes are the ready variants.
    stand();
    r_->moveMode = PLAYER_MOVE_WALK_TO;
    r_->flags = PLAYER_FLAG_CROUCH;
    const u32 pose = p_->model->gunPose.poseState;
    p_->model->gunPose.poseState |= 0x2u;  // a gun pose
    playerMoveAnimsStanding(0.0f, -1.0f, 1.0f, &axis);
    EXPECT_TRUE(current(PLAYER_ANIM_CROUCH_READY_LEFT)) << "plays " << dominant();
    playerMoveAnimsLow(-1.0f, 0.0f, &axis);
    EXPECT_TRUE(animIsPlaying(p_, PLAYER_ANIM_CROUCH_READY_BACK)) << "plays " << dominant();
    p_->model->gunPose.poseState = pose;
    r_->moveMode = PLAYER_MOVE_NORMAL;
}

// Hanging, carrying, crawling on the spot and falling each pick their own cycles.
TEST_F(PlayerLoco, HangCarryCrawlAndAirborneCycles) {
    constexpr i32 HANG = 289, HANG_LEFT = 290, HANG_RIGHT = 291, TIRING = 301, TIRED = 302;
    f32 speed = -1.0f, yaw = -1.0f;
    struct Hang {
        f32 side, stamina, fallY;
        i32 before, anim;
        f32 speed;
    };
    const Hang hangs[] = {
        {0.0f, 100.0f, 0.0f, PLAYER_ANIM_STAND, HANG, 0.0f},
        {0.0f, 50.0f, 0.0f, HANG, TIRING, 0.0f},  // 50 or less tires
        {0.0f, 50.0f, 0.0f, PLAYER_ANIM_STAND, TIRED, 0.0f},
        {0.5f, 100.0f, 0.0f, HANG, HANG_RIGHT, 0.8f},
        {-0.5f, 100.0f, 0.0f, HANG, HANG_LEFT, 0.8f},
        {0.5f, 100.0f, 3.5f, PLAYER_ANIM_STAND, HANG, 0.0f},  // moving fast: hold on
    };
    for (const Hang& k : hangs) {
        stand(30.0f);
        animPlay(p_, k.before, 0.0f, 1.0f);
        r_->hangStamina = k.stamina;
        r_->fallVel = {0.0f, k.fallY, 0.0f};
        playerHangAnims(k.side, k.side, &speed, &yaw);
        EXPECT_TRUE(current(k.anim)) << k.side << " " << k.stamina << " plays " << dominant();
        EXPECT_FLOAT_EQ(speed, k.speed);
        EXPECT_FLOAT_EQ(yaw, 30.0f);
    }
    r_->fallVel = {0.0f, 0.0f, 0.0f};

    // Carrying: the still pose at a stick of 0.15 or less, the carry cycle above.
    constexpr i32 CARRY = 369, CARRY_STILL = 370;
    i32 axis = -1;
    stand();
    playerCarryAnims(0.1f, 0.1f, &yaw, &speed, &axis);
    EXPECT_TRUE(current(CARRY_STILL)) << "plays " << dominant();
    EXPECT_EQ(axis, 2);
    playerCarryAnims(0.5f, 0.0f, &yaw, &speed, &axis);
    EXPECT_TRUE(current(CARRY)) << "plays " << dominant();
    EXPECT_FLOAT_EQ(speed, 0.5f);

    // Crawling: turning at 50 degrees a second or more on the spot plays the turns.
    constexpr i32 CRAWL_ACW = 234, CRAWL_CW = 235;
    struct Crawl {
        f32 facing, forward;
        i32 anim;
    };
    const Crawl crawls[] = {{10.0f, 0.0f, CRAWL_CW},       {-10.0f, 0.0f, CRAWL_ACW},      {0.8f, 0.0f, PLAYER_ANIM_CRAWL_STILL},
                            {10.0f, 0.5f, PLAYER_ANIM_CRAWL}};
    for (const Crawl& k : crawls) {
        stand();
        r_->flags = PLAYER_FLAG_CRAWL;
        r_->crawlPrevYaw = 0.0f;
        r_->facing = k.facing < 0.0f ? k.facing + 360.0f : k.facing;
        playerCrawlAnims(k.forward, 0.0f, &speed, &yaw, &axis);
        EXPECT_TRUE(current(k.anim)) << k.facing << " " << k.forward << " plays " << dominant();
        EXPECT_FLOAT_EQ(r_->crawlPrevYaw, p_->yaw2);
    }

    // Airborne: a slide edge slides, otherwise the fall.
    constexpr i32 SLIDE = 320, FALLING = 405;
    stand();
    static WallEdge slide{};
    slide.flags = PLAYER_WALL_SLIDE_EDGE;
    r_->edge = &slide;
    playerAirborneAnims(&speed, &yaw);
    EXPECT_TRUE(current(SLIDE)) << "plays " << dominant();
    EXPECT_NE(p_->loopSound, 0) << "the slide's loop sound";
    soundStop(static_cast<SoundHandle>(p_->loopSound));
    p_->loopSound = 0;
    r_->edge = nullptr;
    stand();
    const f32 start = c_->fallStartHeight;
    c_->fallStartHeight = c_->floorHeight + 2.0f;
    playerAirborneAnims(&speed, &yaw);
    EXPECT_TRUE(current(FALLING)) << "plays " << dominant();
    EXPECT_FLOAT_EQ(r_->heightReference, p_->position[1]);
    c_->fallStartHeight = start;
    r_->flags = 0;
}

TEST_F(PlayerLoco, CycleSpeedMatchesTheGroundSpeed) {
    stand();
    const u32 walk = r_->walkAnims[0];
    animPlay(p_, static_cast<i32>(walk), 0.0f, 1.0f);
    f32 t = 0.0f, n = 0.0f;
    playerCycleTravel(3, &t, &n, 0);
    const AnimData* d = animGetData(static_cast<i32>(walk));
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(n, static_cast<f32>(d->frameCount));
    EXPECT_NEAR(t, 1.5f, 0.01f);
    // Track 3 touches nothing.
    f32 t3 = -7.0f, n3 = -7.0f;
    playerCycleTravel(3, &t3, &n3, 3);
    EXPECT_EQ(t3, -7.0f);
    EXPECT_EQ(n3, -7.0f);
    // The stand cycle does not travel: speed 1.0.
    stand();
    playerCycleTravel(3, &t, &n, 0);
    EXPECT_EQ(t, 0.0f);
    // One driver tick at a walking stick: the cycle runs at n x v / (t x 60).
    stand();
    animPlay(p_, static_cast<i32>(walk), 0.0f, 1.0f);
    playerCycleTravel(3, &t, &n, 0);
    c_->speedNow = 1.0f;
    const f32 forward = 1.0f / (r_->speedFactors[0] * r_->walkSpeed);  // scaled speed 1.0
    playerUpdateMoveAnims(forward, 0.0f);
    ASSERT_TRUE(current(static_cast<i32>(walk)));
    EXPECT_NEAR(p_->model->trackA.speed, n * 1.0f / (t * 60.0f), 0.02f);
    // Carrying: both tracks.
    stand();
    r_->flags = PLAYER_FLAG_CARRY;
    p_->model->trackB.animId = 0;
    playerUpdateMoveAnims(forward, 0.0f);
    EXPECT_FLOAT_EQ(p_->model->trackA.speed, p_->model->trackB.speed);
}

// ---- Animation routines -----------------------------------------------------------------------

TEST_F(PlayerLoco, SetAnimWithdrawsTheRequestButNotDuringTheWalkTo) {
    CameraRecord* v = r_->view;
    ASSERT_NE(v, nullptr);
    struct Case {
        u32 mode;
        bool flag8;
        bool kept;
    };
    const Case cases[] = {{PLAYER_MOVE_WALK_TO, false, true}, {PLAYER_MOVE_WALK_TO, true, false}, {PLAYER_MOVE_NORMAL, false, false}};
    for (const Case& k : cases) {
        const u64 saved = animGetFlags(PLAYER_ANIM_STAND);
        if (k.flag8) animSetFlags(PLAYER_ANIM_STAND, static_cast<u32>(saved) | 0x8u, static_cast<u32>(saved >> 32));
        r_->moveMode = k.mode;
        playerRequestActionAnimDefault(ANIM_JUMPFENCE, 0, PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
        v->flags |= PLAYER_CAM_FOLLOWS_ACTION;
        playerSetAnim(PLAYER_ANIM_STAND, 0.0f);
        EXPECT_EQ(r_->actionAnim != 0, k.kept) << k.mode << " " << k.flag8;
        EXPECT_EQ((v->flags & PLAYER_CAM_FOLLOWS_ACTION) != 0, k.kept);
        animSetFlags(PLAYER_ANIM_STAND, static_cast<u32>(saved), static_cast<u32>(saved >> 32));
    }
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->actionAnim = 0;
}

// ---- Aligned actions --------------------------------------------------------------------------

class PlayerAction : public PlayerLoco {
protected:
    void SetUp() override {
        PlayerLoco::SetUp();
        // The vault as a set piece: released at its marker, its correction by the other one.
        animSetFlags(ANIM_JUMPFENCE, 0x40000u, 0);
        stand();
        const Vector3 at = {3.0f, 0.0f, 5.0f};
        playerSetPosition(r_, &at, 1);
        r_->pos = at;
        for (i32 k = 0; k < 3; ++k) p_->position[k] = (&at.x)[k];
    }
    void startAction() {
        f32 s, y;
        playerStartActionAnim(&s, &y);
    }
};

TEST_F(PlayerAction, EndPointsAndCorrections) {
    const f32 target[3] = {4.0f, 0.0f, 7.0f};
    // 0x2: the end is the target whatever the travel; the correction ignores the travel.
    playerRequestActionAnimDefault(ANIM_JUMPFENCE, 0x2, PLAYER_NO_FACING, PLAYER_NO_FACING, target);
    startAction();
    EXPECT_TRUE(current(ANIM_JUMPFENCE));
    EXPECT_EQ(r_->actionAnim, 0u);
    EXPECT_EQ(r_->lastActionAnim, static_cast<u32>(ANIM_JUMPFENCE));
    EXPECT_NEAR(r_->actionEnd.x, 4.0f, 1e-4f);
    EXPECT_NEAR(r_->actionEnd.z, 7.0f, 1e-4f);
    EXPECT_NEAR(r_->actionCorrection.x, 1.0f, 1e-4f);
    EXPECT_NEAR(r_->actionCorrection.z, 2.0f, 1e-4f);
    EXPECT_TRUE(r_->view->flags & PLAYER_CAM_FOLLOWS_ACTION);
    EXPECT_TRUE(playerInActionAnim(p_));
    // 0x1: x/z at the target, correcting the vault's own travel of 1 along z.
    stand();
    playerRequestActionAnimDefault(ANIM_JUMPFENCE, 0x1, PLAYER_NO_FACING, PLAYER_NO_FACING, target);
    startAction();
    EXPECT_NEAR(r_->actionCorrection.x, 1.0f, 1e-3f);
    EXPECT_NEAR(r_->actionCorrection.z, 1.0f, 1e-3f);
    // No flag: the end is where the travel takes the body, facing 90 turning the travel to +x.
    stand();
    playerRequestActionAnimDefault(ANIM_JUMPFENCE, 0, 90.0f, PLAYER_NO_FACING, nullptr);
    startAction();
    EXPECT_FLOAT_EQ(r_->facing, 90.0f);
    EXPECT_FLOAT_EQ(p_->yaw, 90.0f);
    EXPECT_NEAR(r_->actionEnd.x, 4.0f, 1e-3f);
    EXPECT_NEAR(r_->actionEnd.z, 5.0f, 1e-3f);
    EXPECT_NEAR(r_->actionCorrection.x, 0.0f, 1e-5f);
}

TEST_F(PlayerAction, TurnsTheShortWayAndNotWithoutATargetFacing) {
    struct Case {
        f32 facing, target, turn;
    };
    const Case cases[] = {{10.0f, 350.0f, -20.0f}, {350.0f, 10.0f, 20.0f}, {0.0f, 180.0f, 180.0f}, {30.0f, PLAYER_NO_FACING, 0.0f}};
    for (const Case& k : cases) {
        stand(k.facing);
        PlayerRecord* q = playerRequestActionAnimDefault(ANIM_JUMPFENCE, 0x1000, PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
        ASSERT_EQ(q, r_);
        EXPECT_EQ(q->actionTargetFacing, PLAYER_NO_FACING);
        q->actionTargetFacing = k.target;
        startAction();
        EXPECT_NEAR(r_->actionTurn, k.turn, 1e-3f) << k.facing << " -> " << k.target;
        EXPECT_TRUE(std::isfinite(r_->actionTurnLeft));
    }
}

TEST_F(PlayerAction, CorrectionEndsAtTheMarkerOrAtOnce) {
    const f32 target[3] = {3.0f, 0.0f, 7.0f};
    playerRequestActionAnimDefault(ANIM_JUMPFENCE, 0x80000, PLAYER_NO_FACING, PLAYER_NO_FACING, target);
    startAction();
    const AnimData* d = animGetData(ANIM_JUMPFENCE);
    EXPECT_NEAR(r_->actionCorrectionEnd, 30.0f * ANIM_FRAME_SECONDS / d->duration, 1e-4f);
    // A marker at frame 0: complete at once, no division by a zero fraction.
    AnimMarkerList* list = animGetMarkers(ANIM_JUMPFENCE);
    ASSERT_NE(list, nullptr);
    i32 k = 0;
    while (k < list->count && !(list->markers[k].mask & PLAYER_MARKER_CORRECTION)) ++k;
    ASSERT_LT(k, list->count);
    const u16 frame = list->markers[k].frame;
    list->markers[k].frame = 0;
    stand();
    playerRequestActionAnimDefault(ANIM_JUMPFENCE, 0x80000, PLAYER_NO_FACING, PLAYER_NO_FACING, target);
    startAction();
    EXPECT_EQ(r_->actionCorrectionEnd, 0.0f);
    // The same marker releases the player: the body is at the end point on the first tick.
    r_->ticks = 1;
    playerRootMotion();
    EXPECT_NEAR(p_->position[2], r_->actionEnd.z, 1e-3f);
    EXPECT_TRUE(std::isfinite(p_->position[2]));
    list->markers[k].frame = frame;
}

TEST_F(PlayerAction, CrawlingGetsUpFirstAndUninterruptibleDrops) {
    r_->flags = PLAYER_FLAG_CRAWL;
    playerRequestActionAnimDefault(ANIM_JUMPFENCE, 0x200, PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
    startAction();
    EXPECT_TRUE(current(PLAYER_ANIM_CRAWL_TO_STAND));
    EXPECT_NE(r_->actionAnim, 0u);
    EXPECT_TRUE(r_->flags & PLAYER_FLAG_GETTING_UP);
    // Until the get-up has finished the vault waits.
    for (i32 i = 0; i < 200 && r_->actionAnim; ++i) {
        animUpdate(p_);
        startAction();
    }
    EXPECT_EQ(r_->actionAnim, 0u);
    EXPECT_TRUE(current(ANIM_JUMPFENCE));
    EXPECT_FALSE(r_->flags & PLAYER_FLAG_GETTING_UP);
    // A request for an animation the level did not load goes instead of holding the player.
    stand();
    playerRequestActionAnimDefault(1300, 0, PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
    startAction();
    EXPECT_EQ(r_->actionAnim, 0u);
}

// ---- End to end -------------------------------------------------------------------------------

// Headless on level 10 from held keys: W runs the player away from the camera with the run
// cycle, letting go plays the stop and then the stand.
TEST_F(PlayerLoco, HeldKeysRunThePlayerThroughTheLevel) {
    // The profile's controls: scheme 1, the move stick on entries 48 and 49.
    bindMoveKeys(r_);
    ASSERT_EQ(r_->controlMap.action[48], 2u);
    runFrames(2);
    ASSERT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    p_->health = p_->maxHealth;  // the level starts the player hurt: these are the healthy cycles
    const Vector3 from = r_->pos;
    CameraRecord* v = playerGetView(r_);
    ASSERT_NE(v, nullptr);
    const Vector3 look = v->lookDirection;
    const f32 ll = std::sqrt(look.x * look.x + look.z * look.z);
    ASSERT_GT(ll, 0.1f);
    std::vector<FlowInput> held(120);
    held[0].down = {KEY_W};
    bool ran = false;
    for (const FlowInput& in : held) {
        runFrames({in});
        if (current(static_cast<i32>(r_->runAnims[0]))) ran = true;
    }
    EXPECT_TRUE(ran) << "plays " << dominant();
    const f32 dx = r_->pos.x - from.x, dz = r_->pos.z - from.z;
    const f32 along = (dx * look.x + dz * look.z) / ll;
    EXPECT_GT(along, 3.0f) << "away from the camera";
    const f32 full = r_->speedFactors[0] * r_->walkSpeed;
    EXPECT_LT(along, full * 2.0f + 0.1f) << "no further than two seconds at the full speed";
    EXPECT_LT(std::fabs((dx * look.z - dz * look.x) / ll), 0.5f * along);
    EXPECT_NEAR(c_->speedNow, full, 0.3f) << "the ground speed of a full stick";
    // The camera came along behind.
    const f32 bx = r_->pos.x - v->position.x, bz = r_->pos.z - v->position.z;
    EXPECT_GT((bx * v->lookDirection.x + bz * v->lookDirection.z), 0.5f) << "the camera behind the player";
    // Let go: the stop, then the stand.
    FlowInput up;
    up.up = {KEY_W};
    runFrames({up});
    runFrames(1);
    EXPECT_TRUE(animIsPlaying(p_, PLAYER_ANIM_STOP)) << "plays " << dominant();
    runFrames(60);
    EXPECT_TRUE(animIsPlaying(p_, static_cast<i32>(r_->standAnims[0]))) << "plays " << dominant();
    const Vector3 stopped = r_->pos;
    runFrames(10);
    EXPECT_NEAR(r_->pos.x, stopped.x, 1e-3f);
    EXPECT_NEAR(r_->pos.z, stopped.z, 1e-3f);
}

// Headless on level 10 from a controller: a stick pushed part way walks where a full one
// runs; with the aim trigger held the stick to the side strafes, the body keeping its facing.
TEST_F(PlayerLoco, APartStickWalksAndTheAimTriggerStrafes) {
    bindMoveKeys(r_);
    runFrames(2);
    ASSERT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    p_->health = p_->maxHealth;
    struct PadAfter {
        ~PadAfter() { inputPadSet(nullptr); }
    } padAfter;
    InputPadState pad{};
    pad.connected = 1;
    pad.axis[INPUT_PAD_LEFT_Y] = 0.7f;
    inputPadSet(&pad);
    const Vector3 from = r_->pos;
    bool walked = false, ran = false;
    for (i32 f = 0; f < 60; ++f) {
        runFrames(1);
        walked |= current(static_cast<i32>(r_->walkAnims[0]));
        ran |= current(static_cast<i32>(r_->runAnims[0]));
    }
    EXPECT_TRUE(walked) << "plays " << dominant();
    EXPECT_FALSE(ran);
    const f32 walkedFar = std::hypot(r_->pos.x - from.x, r_->pos.z - from.z);
    EXPECT_GT(walkedFar, 0.3f);
    EXPECT_LT(walkedFar, 2.0f) << "a walk, not a run";

    // The aim trigger with the stick to the right: the strafe, the facing kept.
    pad.axis[INPUT_PAD_LEFT_Y] = 0.0f;
    pad.axis[INPUT_PAD_LEFT_X] = 1.0f;
    pad.axis[INPUT_PAD_TRIGGER_LEFT] = 1.0f;
    inputPadSet(&pad);
    const f32 facing = r_->facing;
    const Vector3 side = r_->pos;
    bool strafed = false;
    for (i32 f = 0; f < 45; ++f) {
        runFrames(1);
        strafed |= animIsPlaying(p_, PLAYER_ANIM_STRAFE_RIGHT) != 0;
    }
    EXPECT_TRUE(strafed) << "plays " << dominant();
    EXPECT_LT(std::fabs(mathAngleDiffDeg(facing, r_->facing)), 10.0f) << "the body keeps its facing";
    // The move went to the body's right: facing f looks along (sin f, cos f), its right is
    // (cos f, -sin f) in this level's frame, as the camera's right-hand column shows.
    const CameraRecord* v = playerGetView(r_);
    ASSERT_NE(v, nullptr);
    const f32* m = v->cameraToWorld.get()->m;
    const f32 dx = r_->pos.x - side.x, dz = r_->pos.z - side.z;
    const f32 across = (dx * m[0] + dz * m[2]) / std::hypot(m[0], m[2]);
    EXPECT_GT(across, 0.8f * std::hypot(dx, dz)) << "to the screen's right";
    EXPECT_GT(std::hypot(dx, dz), 0.2f);
}

}  // namespace

namespace {

// Headless on level 10 from the keyboard: with the aim button (the mouse's second button, as
// the sample configuration binds it) held, D strafes to the screen's right and A back to the
// left, the body keeping its facing, each with its strafe cycle; released, the player stands.
TEST_F(PlayerLoco, AimButtonHeldTheSideKeysStrafe) {
    bindMoveKeys(r_);
    ctrlBindKeyToButton(KEY_MOUSE_BUTTON1, JOY_L);
    runFrames(2);
    ASSERT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    p_->health = p_->maxHealth;
    const CameraRecord* v = playerGetView(r_);
    ASSERT_NE(v, nullptr);
    struct Leg {
        u8 key;
        i32 anim;
        f32 sign;
    };
    // A few steps with W first: the camera comes round behind the player.
    std::vector<FlowInput> walk(40);
    walk[0].down = {KEY_W};
    walk[39].up = {KEY_W};
    runFrames(walk);
    runFrames(30);
    const f32 facing = r_->facing;
    FlowInput aim;
    aim.buttonsDown = {1};
    runFrames({aim});
    for (const Leg& leg : {Leg{KEY_D, PLAYER_ANIM_STRAFE_RIGHT, 1.0f}, Leg{KEY_A, PLAYER_ANIM_STRAFE_LEFT, -1.0f}}) {
        const Vector3 from = r_->pos;
        const f32* m = v->cameraToWorld.get()->m;
        const f32 rx = m[0] / std::hypot(m[0], m[2]), rz = m[2] / std::hypot(m[0], m[2]);
        bool strafed = false;
        std::vector<FlowInput> held(45);
        held[0].down = {leg.key};
        for (const FlowInput& in : held) {
            runFrames({in});
            strafed |= animIsPlaying(p_, leg.anim) != 0;
        }
        FlowInput up;
        up.up = {leg.key};
        runFrames({up});
        EXPECT_TRUE(strafed) << leg.sign << " plays " << dominant();
        EXPECT_LT(std::fabs(mathAngleDiffDeg(facing, r_->facing)), 10.0f) << "the body keeps its facing";
        const f32 dx = r_->pos.x - from.x, dz = r_->pos.z - from.z;
        EXPECT_GT(leg.sign * (dx * rx + dz * rz), 0.2f) << leg.sign;
        EXPECT_GT(leg.sign * (dx * rx + dz * rz), 0.8f * std::hypot(dx, dz))
            << "sideways: " << dx << "," << dz << " right " << rx << "," << rz << " facing " << r_->facing;
        runFrames(20);
    }
    FlowInput let;
    let.buttonsUp = {1};
    runFrames({let});
    runFrames(30);
    const Vector3 still = r_->pos;
    runFrames(10);
    EXPECT_NEAR(r_->pos.x, still.x, 1e-3f);
    EXPECT_NEAR(r_->pos.z, still.z, 1e-3f);
}

}  // namespace
