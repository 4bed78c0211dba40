// Aiming on the sample level: the stance and its weight, the aim pose, the first-person view,
// the third-person aim tuning, the target scan and choice, and the first-person look mode.
#include "player/player_fixture.h"

#include "camera/camera.h"
#include "anim/anim.h"
#include "anim/gunpose.h"
#include "anim/overlay.h"
#include "weapon/gundef.h"
#include "weapon/gunhand.h"
#include "bg/bg.h"
#include "core/scratch.h"
#include "world/floor.h"
#include "core/time.h"
#include "props/prop.h"
#include "core/gui.h"
#include "fx/psifxmarks.h"
#include "platform/win32_cfg.h"
#include "player/playeraim.h"
#include "player/playeraimint.h"
#include "player/playeranim.h"
#include "player/playerint.h"
#include "player/playernoiselook.h"
#include "enemy/event.h"
#include "player/psi.h"
#include "player/psitarget.h"
#include "character/chr.h"
#include "mkdata/sample_mission.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr i32 PISTOL = 5;

f32 headingOf(const Vector3& v) { return std::atan2(v.x, v.z) * 57.29578f; }

class PlayerAim : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        playerSetDefaultControls(1, &r_->controlMap);
        pad_ = &ctrlRecords[ctrlPadMap[0]];
        saved_ = *pad_;
        *pad_ = CtrlRecord{};
        pad_->active = 1;
        gameTicks = 1;
        gameTicksF = 1.0f;
        currentCamera = playerGetView(r_);
    }
    void TearDown() override {
        *pad_ = saved_;
        PlayerSample::TearDown();
    }
    // The aim button (JOY_L in scheme 1) held; pressed in the first frame it goes down.
    void hold(u32 buttons) {
        pad_->pressed = buttons & ~pad_->held;
        pad_->released = pad_->held & ~buttons;
        pad_->held = buttons;
    }
    // One aim update with one tick, the record current.
    void aimFrame() {
        currentPlayer = r_;
        currentCamera = playerGetView(r_);
        gameTicks = 1;
        gameTicksF = 1.0f;
        playerUpdateAimAndTarget();
        pad_->pressed = pad_->released = 0;
    }
    CtrlRecord* pad_ = nullptr;
    CtrlRecord saved_{};
};
}  // namespace

// The stance follows the aim button (and JOY_R with a gun), and every forced-off mode drops it;
// the weight takes 30 ticks to full and as long back.
TEST_F(PlayerAim, StanceAndWeight) {
    c_->weapon = PISTOL;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    hold(JOY_L);
    for (i32 i = 0; i < 15; ++i) aimFrame();
    EXPECT_EQ(r_->aiming, 1u);
    EXPECT_NEAR(r_->aimWeight, 0.5f, 1e-5f) << "half way after 15 ticks";
    for (i32 i = 0; i < 15; ++i) aimFrame();
    EXPECT_NEAR(r_->aimWeight, 1.0f, 1e-6f) << "full after 30 ticks";
    aimFrame();
    EXPECT_EQ(r_->aimWeight, 1.0f) << "never above 1";
    hold(0);
    aimFrame();
    EXPECT_EQ(r_->aiming, 0u);
    EXPECT_NEAR(r_->aimWeight, 1.0f - 0.033333335f, 1e-6f);

    struct Case {
        const char* what;
        u32 buttons;
        i32 weapon;
        u32 mode;
        u32 flags;
        u32 want;
    };
    const Case cases[] = {
        {"aim button", JOY_L, PISTOL, PLAYER_MOVE_NORMAL, 0, 1},
        {"0x800 with a gun", JOY_R, PISTOL, PLAYER_MOVE_NORMAL, 0, 1},
        {"0x800 without a gun", JOY_R, 0, PLAYER_MOVE_NORMAL, 0, 0},
        {"melee", JOY_L, PISTOL, PLAYER_MOVE_MELEE, 0, 0},
        {"terminal", JOY_L, PISTOL, PLAYER_MOVE_TERMINAL, 0, 0},
        {"reading", JOY_L, PISTOL, PLAYER_MOVE_READING, 0, 0},
        {"console", JOY_L, PISTOL, PLAYER_MOVE_CONSOLE, 0, 0},
        {"hang", JOY_L, PISTOL, PLAYER_MOVE_HANG, 0, 0},
        {"ladder", JOY_L, PISTOL, PLAYER_MOVE_LADDER, 0, 0},
        {"in cover", JOY_L, PISTOL, PLAYER_MOVE_NORMAL, PLAYER_FLAG_COVER, 0},
        {"aiming round a corner", JOY_L, PISTOL, PLAYER_MOVE_NORMAL, PLAYER_FLAG_COVER | PLAYER_FLAG_AIM_POSTURE, 1},
        {"a shield without a gun", JOY_L, 0, PLAYER_MOVE_NORMAL, PLAYER_FLAG_SHIELD, 0},
    };
    for (const Case& k : cases) {
        c_->weapon = k.weapon;
        r_->moveMode = k.mode;
        r_->flags = k.flags;
        hold(0);
        aimFrame();
        hold(k.buttons);
        aimFrame();
        EXPECT_EQ(r_->aiming, k.want) << k.what;
    }
    r_->flags = 0;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    // No gun and no power to use: no stance.
    c_->weapon = 0;
    r_->psi.power = -1;
    for (i32 p = 0; p < PSI_POWERS; ++p) r_->psi.level[p] = 0;
    hold(JOY_L);
    aimFrame();
    EXPECT_EQ(r_->aiming, 0u) << "nothing to aim with";
}

// The pose request by gun and power, its blend by flag 0x10000, and the wait for the gun
// pose to be off before pose 0 takes over.
TEST_F(PlayerAim, PoseRequestsAndTheWaitForTheGunPose) {
    r_->moveMode = PLAYER_MOVE_NORMAL;
    struct Case {
        const char* what;
        i32 weapon;
        i32 power;
        u32 flags2;
        u32 pose;
        f32 blend;
    };
    const Case cases[] = {
        {"gun", PISTOL, -1, 0, PLAYER_POSE_GUN, 0.2f},
        {"gun, fast", PISTOL, -1, 0x10000, PLAYER_POSE_GUN, 0.4f},
        {"telekinesis", 0, PSI_TELEKINESIS, 0, PLAYER_POSE_POWER, 0.2f},
        {"telekinesis, fast", 0, PSI_TELEKINESIS, 0x10000, PLAYER_POSE_POWER, 0.4f},
    };
    for (const Case& k : cases) {
        r_->aimPose = r_->aimPoseRequest = PLAYER_POSE_NONE;
        c_->weapon = k.weapon;
        r_->psi.power = k.power;
        if (k.power >= 0) r_->psi.level[k.power] = 1;
        r_->flags2 = k.flags2;
        r_->gunHand[1].state = GUN_STATE_READY;
        hold(JOY_L);
        aimFrame();
        ASSERT_EQ(playerCanAimNow(), 1u) << k.what;
        EXPECT_EQ(r_->aimPoseRequest, k.pose) << k.what;
        EXPECT_FLOAT_EQ(r_->aimPoseBlend, k.blend) << k.what;
        hold(0);
        aimFrame();
    }
    r_->flags2 = 0;
    // A change to pose 0 from a gun pose waits until the gun pose is off.
    ModelInstance* in = p_->model;
    ASSERT_NE(in, nullptr);
    r_->aimPose = PLAYER_POSE_GUN;
    r_->aimPoseRequest = PLAYER_POSE_NONE;
    in->gunPose.masterFlags = 2;  // on
    playerUpdatePose(r_);
    EXPECT_EQ(r_->aimPose, PLAYER_POSE_GUN) << "waits for the gun pose";
    in->gunPose.masterFlags = 1;  // off
    playerUpdatePose(r_);
    EXPECT_EQ(r_->aimPose, PLAYER_POSE_NONE);
    // The gun-pose code's request goes to the record and the accessor answers it.
    playerSetAimMode(p_, 8, 0.2f);
    EXPECT_EQ(r_->aimPoseRequest, PLAYER_POSE_NOISE);
    EXPECT_EQ(playerRequestedPoseOf(p_), 8);
}

// Every held weapon fills hand 1: its gun state raises the aim pose and starts the handling
// pose; the idle hand 0 (only a two-gun weapon's second gun) decides neither.
TEST_F(PlayerAim, TheGunInHandOneDecidesTheAimPose) {
    c_->weapon = PISTOL;
    struct Case {
        const char* what;
        i32 hand0, hand1;
        u32 canAim, pose;
    };
    const Case cases[] = {
        {"hand 1 ready, hand 0 idle", GUN_STATE_NONE, GUN_STATE_READY, 1, PLAYER_POSE_GUN},
        {"hand 0 ready, hand 1 lowered", GUN_STATE_READY, GUN_STATE_LOWERED, 0, PLAYER_POSE_NONE},
        {"hand 1 reloading", GUN_STATE_NONE, GUN_STATE_RELOADING, 0, PLAYER_POSE_HANDLING},
        {"hand 0 reloading, hand 1 ready", GUN_STATE_RELOADING, GUN_STATE_READY, 1, PLAYER_POSE_GUN},
    };
    for (const Case& k : cases) {
        r_->aimPose = r_->aimPoseRequest = PLAYER_POSE_NONE;
        r_->gunHand[0].state = k.hand0;
        r_->gunHand[1].state = k.hand1;
        hold(JOY_L);
        aimFrame();
        EXPECT_EQ(playerCanAimNow(), k.canAim) << k.what;
        EXPECT_EQ(r_->aimPoseRequest, k.pose) << k.what;
        hold(0);
        aimFrame();
    }
    // The handling pose's report comes from hand 1 too.
    r_->aimPose = r_->aimPoseRequest = PLAYER_POSE_HANDLING;
    r_->gunHand[0].state = GUN_STATE_NONE;
    r_->gunHand[1].state = GUN_STATE_RELOADING;
    r_->aimReady = 1;
    currentPlayer = r_;
    EXPECT_EQ(playerGunHandlingDone(), 1u);
    EXPECT_EQ(r_->aimReady, 0u) << "consumed";
    r_->gunHand[0].state = GUN_STATE_RELOADING;
    r_->gunHand[1].state = GUN_STATE_READY;
    r_->aimReady = 1;
    EXPECT_EQ(playerGunHandlingDone(), 0u) << "hand 0 reloading is no handling";
    r_->gunHand[0].state = r_->gunHand[1].state = GUN_STATE_NONE;
}

// The gun-handling pose: once the gun reports its handling (the aim-ready word, consumed), the
// gun's handling animation plays on the upper body over its duration, once, never while a
// human shield is held; with the stance off the gun pose then blends out.
TEST_F(PlayerAim, TheHandlingPosePlaysTheGunsHandlingOnTheUpperBodyOnce) {
    ModelInstance* in = p_->model;
    ASSERT_NE(in, nullptr);
    c_->weapon = PISTOL;
    const i32 gun = heldWeaponGun(PISTOL, 1);
    const i32 anim = gunReloadAnim(gun);
    ASSERT_GT(anim, 0);
    struct Case {
        const char* what;
        u32 aimReady, flags;
        bool plays;
    };
    const Case cases[] = {
        {"handling reported", 1, 0, true},
        {"not yet reported", 0, 0, false},
        {"a human shield held", 1, PLAYER_FLAG_SHIELD, false},
    };
    for (const Case& k : cases) {
        animOverlayDrop(in, anim);
        r_->aimPose = r_->aimPoseRequest = PLAYER_POSE_HANDLING;
        r_->gunHand[1].state = GUN_STATE_RELOADING;
        r_->aimReady = k.aimReady;
        r_->flags = k.flags;
        r_->aiming = 0;
        playerUpdatePose(r_);
        EXPECT_EQ(animOverlayIsPlaying(p_, anim) != 0, k.plays) << k.what;
        EXPECT_EQ(r_->aimReady, 0u) << k.what << ": the word is consumed";
        if (k.plays) {
            EXPECT_FLOAT_EQ(animOverlayGetSpeed(in), 1.0f / gunReloadAnimSpeed(gun)) << k.what;
            EXPECT_TRUE(in->gunPose.masterFlags & (GUNPOSE_FADING_OUT | GUNPOSE_OFF)) << "the stance is off: out";
        }
    }
    r_->flags = 0;
    // A second report while it plays does not start it again.
    animOverlayDrop(in, anim);
    r_->aimReady = 1;
    playerUpdatePose(r_);
    ASSERT_TRUE(animOverlayIsPlaying(p_, anim));
    animOverlaySetSpeed(in, 3.0f);
    r_->aimReady = 1;
    playerUpdatePose(r_);
    EXPECT_FLOAT_EQ(animOverlayGetSpeed(in), 3.0f) << "left playing as it was";
}

// A stance animation holds the stance with the aim button up, unless a forced-off rule holds.
TEST_F(PlayerAim, StanceAnimationsHoldTheStance) {
    c_->weapon = PISTOL;
    r_->gunHand[1].state = GUN_STATE_READY;
    struct Case {
        const char* what;
        i32 anim;
        u32 mode;
        u32 want;
    };
    const Case cases[] = {
        {"261", 261, PLAYER_MOVE_NORMAL, 1},   {"264", 264, PLAYER_MOVE_NORMAL, 1},
        {"267", 267, PLAYER_MOVE_NORMAL, 1},   {"270", 270, PLAYER_MOVE_NORMAL, 1},
        {"282", 282, PLAYER_MOVE_NORMAL, 1},   {"273", 273, PLAYER_MOVE_NORMAL, 1},
        {"272", 272, PLAYER_MOVE_NORMAL, 1},   {"standing", PLAYER_ANIM_STAND, PLAYER_MOVE_NORMAL, 0},
        {"261 on a ladder", 261, PLAYER_MOVE_LADDER, 0},
    };
    for (const Case& k : cases) {
        r_->moveMode = k.mode;
        r_->flags = 0;
        hold(0);
        ASSERT_TRUE(animPlay(p_, k.anim, 0.0f, 1.0f)) << k.what;
        aimFrame();
        EXPECT_EQ(r_->aiming, k.want) << k.what;
    }
    r_->flags = 0;
}

// First person: the modes and states that refuse it, crawling keeps the mode, standing
// enters the look mode, and leaving clears its flags.
TEST_F(PlayerAim, EnteringAndLeavingFirstPerson) {
    const u32 refused[] = {PLAYER_MOVE_LADDER, PLAYER_MOVE_HANG, PLAYER_MOVE_WALK_TO, PLAYER_MOVE_CONSOLE,
                           PLAYER_MOVE_DEAD,   PLAYER_MOVE_ON_GROUND, PLAYER_MOVE_FALL, PLAYER_MOVE_TERMINAL,
                           PLAYER_MOVE_READING};
    for (u32 m : refused) {
        r_->flags = 0;
        r_->moveMode = m;
        playerEnterFirstPerson(r_);
        EXPECT_EQ(playerIsFirstPerson(r_), 0u) << std::hex << m;
    }
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->flags = PLAYER_FLAG_COVER;
    playerEnterFirstPerson(r_);
    EXPECT_EQ(playerIsFirstPerson(r_), 0u) << "not in cover";
    r_->flags = PLAYER_FLAG_CRAWL;
    playerEnterFirstPerson(r_);
    EXPECT_EQ(playerIsFirstPerson(r_), 1u);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL) << "crawling keeps the mode";
    r_->flags &= ~PLAYER_FLAG_CRAWL;
    playerEnterFirstPerson(r_);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL) << "already in first person: nothing";
    r_->flags = 0;
    playerEnterFirstPerson(r_);
    EXPECT_EQ(r_->flags & 0x2000000u, 0x2000000u);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_FIRST_PERSON) << "standing enters the look mode";
    EXPECT_FLOAT_EQ(r_->firstPersonAnchor.x, p_->position[0]);
    EXPECT_EQ(r_->anchorTimer, 0);
    r_->flags |= PLAYER_FLAG_AIM_POSTURE | PLAYER_FLAG_FIRST_PERSON_AIM;
    r_->forcedFirstPerson = 1;
    playerLeaveFirstPerson(r_);
    EXPECT_EQ(r_->flags & (0x2000000u | PLAYER_FLAG_AIM_POSTURE | PLAYER_FLAG_FIRST_PERSON_AIM), 0u);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_EQ(r_->forcedFirstPerson, 0u);
    // The door peek and the cupboard at stage 2 force it.
    r_->flags = PLAYER_FLAG_DOOR;
    r_->peekState = 2;
    aimFrame();
    EXPECT_EQ(playerIsFirstPerson(r_), 1u) << "peeking at stage 2";
    playerLeaveFirstPerson(r_);
    r_->flags = 0;
    r_->peekState = 0;
}

// Third-person tuning with the default keys: the yaw swing of a gun without a target is 30
// degrees, the stick adds nothing for 0.2 s after a new target, and a missing key is added.
TEST_F(PlayerAim, ThirdPersonTuning) {
    c_->weapon = PISTOL;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->facing = 0.0f;
    r_->aiming = 1;
    r_->aimOffsetX = r_->aimOffsetY = r_->aimOffsetTimer = 0.0f;
    pad_->axis[3] = -1.0f;  // the look stick fully one way (x = -axis 3)
    currentPlayer = r_;
    for (i32 i = 0; i < 11; ++i) playerUpdateThirdPersonAim();
    EXPECT_EQ(r_->aimOffsetX, 0.0f) << "within the settle time";
    for (i32 i = 0; i < 5; ++i) playerUpdateThirdPersonAim();
    EXPECT_FLOAT_EQ(r_->aimOffsetX, 1.0f) << "clamped at tp_clamp_x";
    EXPECT_NEAR(headingOf(r_->powerAim), 30.0f, 1e-3f) << "30 degrees with a gun and no target";
    EXPECT_EQ(cfgCount("tp_change"), 1) << "the flick key was added with its default";
    // No stance and no power: no offset at all.
    r_->aiming = 0;
    playerUpdateThirdPersonAim();
    EXPECT_EQ(r_->aimOffsetX, 0.0f);
    EXPECT_NEAR(headingOf(r_->powerAim), 0.0f, 1e-4f);
    pad_->axis[3] = 0.0f;
}

// The held distance stays within 5 of the target's distance.
TEST_F(PlayerAim, HoldDistanceClamp) {
    runFrames(5);
    currentPlayer = r_;
    const Vector3 eye = r_->eye;
    EXPECT_EQ(psiClampHoldDistance(0, &eye, nullptr, 123.0f), 123.0f) << "no target, no clamp";
    PropRecord* other = chrFindByTag(mkdata::SAMPLE_TAG_POST);
    ASSERT_NE(other, nullptr);
    playerSetPowerTarget(other);
    EXPECT_EQ(r_->targetRoomTimer, 2.0f);
    const Vector3 c = {other->position[0] + other->centreOffset[0], other->position[1] + other->centreOffset[1],
                       other->position[2] + other->centreOffset[2]};
    const f32 d = pvLength(pvSub(c, eye));
    EXPECT_NEAR(psiClampHoldDistance(0, &eye, nullptr, d + 9.0f), d + 5.0f, 1e-4f);
    EXPECT_NEAR(psiClampHoldDistance(0, &eye, nullptr, d - 9.0f), d - 5.0f, 1e-4f);
    playerClearPowerTarget();
}

// First-person look: full stick settles the body 0.5 from the anchor along the camera axis,
// the lean amount reaches 1.
TEST_F(PlayerAim, FirstPersonLookLeansHalfAUnit) {
    r_->flags = 0;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    const Vector3 open = {62.0f, 1.0f, 5.0f};  // the storehall's middle, away from its walls
    playerSetPosition(r_, &open, 1);
    for (i32 k = 0; k < 3; ++k) p_->position[k] = (&r_->pos.x)[k];
    playerEnterFirstPerson(r_);
    ASSERT_EQ(r_->moveMode, PLAYER_MOVE_FIRST_PERSON);
    CameraRecord* cam = playerGetView(r_);
    ASSERT_NE(cam, nullptr);
    pad_->axis[1] = 1.0f;
    const Vector3 anchor = r_->firstPersonAnchor;
    for (i32 i = 0; i < 200; ++i) {
        Vector3 n;
        currentPlayer = r_;
        const f32 z[2] = {0.0f, 0.0f};
        playerMovemodeFirstPerson(z, &n);
        for (i32 k = 0; k < 3; ++k) p_->position[k] = (&r_->pos.x)[k];
    }
    const f32 dx = r_->pos.x - anchor.x, dz = r_->pos.z - anchor.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 0.5f, 0.01f);
    EXPECT_NEAR(cam->leanAmount, 1.0f, 0.02f);
    EXPECT_GE(r_->anchorTimer, 5);
    pad_->axis[1] = 0.0f;
    playerLeaveFirstPerson(r_);
}

// The flag bits of the objects a cast makes non-solid come back as each had them, also for an
// object passed twice.
TEST_F(PlayerAim, CastsGiveTheSolidBitsBack) {
    const u32 before = p_->flags;
    p_->flags |= 0x40;
    p_->flags &= ~0x20u;
    const u32 mine = p_->flags;
    {
        PlayerNonSolid ns;
        ns.add(p_);
        ns.add(p_);
        EXPECT_EQ(p_->flags & 0x60u, 0u);
    }
    EXPECT_EQ(p_->flags, mine);
    p_->flags = before;
    currentPlayer = r_;
    const Vector3 ahead = pvAdd(r_->eye, {0.0f, 0.0f, 0.01f});
    playerLineOfSightToPoint(&ahead);
    EXPECT_EQ(p_->flags, before) << "the line of sight restores the player's bits";
}

// On the sample level, the pistol in hand, the corridor's guard ahead: holding the aim raises
// the stance in 30 ticks and takes the guard, the aim pointing at its focus; the first-person
// button then switches to the look mode and the first-person scan keeps the guard.
TEST_F(PlayerAim, OnTheSampleLevelTheAimTakesTheGuard) {
    runFrames(5);
    PropRecord* guard = chrFindByTag(mkdata::SAMPLE_TAG_PATROL);
    ASSERT_NE(guard, nullptr) << "the corridor's guard";
    c_->weapon = PISTOL;
    const Vector3 at = {guard->position[0] - 4.0f, guard->position[1], guard->position[2]};
    standAt(r_, at);  // in the corridor's room, on its floor
    r_->facing = 90.0f;
    runFrames(3);
    constexpr u8 KEY_C = 0x2E, KEY_V = 0x2F;
    ctrlBindKeyToButton(KEY_C, JOY_L);       // the aim
    ctrlBindKeyToButton(KEY_V, JOY_PRESS1);  // first person
    FlowInput press = flowKeyDown(KEY_C);
    std::vector<FlowInput> script(40);
    script[0] = press;
    runFrames(script);
    EXPECT_EQ(r_->aiming, 1u) << "the aim button raises the stance";
    EXPECT_NEAR(r_->aimWeight, 1.0f, 1e-5f);
    ASSERT_EQ(r_->powerTarget, guard->handle) << "the guard is the target";
    Vector3 focus;
    fxPsiGetPropFocus(guard, &focus);
    const Vector3 to = pvSub(focus, c_->headPos[0] == 0.0f ? r_->eye : Vector3{c_->headPos[0], c_->headPos[1], c_->headPos[2]});
    const f32 len = pvLength(to);
    EXPECT_GT((to.x * r_->powerAim.x + to.y * r_->powerAim.y + to.z * r_->powerAim.z) / len, 0.99f)
        << "the aim points at the guard's focus";
    EXPECT_EQ(r_->aimPoseRequest, PLAYER_POSE_GUN);

    runFrames({flowKeyDown(KEY_V), flowKeyUp(KEY_V)});
    EXPECT_EQ(r_->flags & 0x2000000u, 0x2000000u) << "first person";
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_FIRST_PERSON);
    runFrames(20);
    EXPECT_EQ(r_->powerTarget, guard->handle) << "the first-person scan keeps the guard";
    runFrames({flowKeyUp(KEY_C)});
    // In scheme 1 the aim button is also the secondary button, which holds the first-person
    // choice; scheme 0 aims with JOY_R alone. The guard fights the player now:
    // stood 6 ahead of him again (the look mode's anchor with it), the aim held and the target
    // let go, the first-person scan takes him again from under the crosshair.
    constexpr u8 KEY_X = 0x2D;
    ctrlBindKeyToButton(KEY_X, JOY_R);
    playerSetDefaultControls(0, &r_->controlMap);
    currentPlayer = r_;
    standAt(r_, {guard->position[0] - 6.0f, guard->position[1], guard->position[2]});
    r_->firstPersonAnchor = r_->pos;
    p_->yaw = p_->yaw2 = r_->facing = r_->turnAngle = r_->viewHeading = 90.0f;
    runFrames({flowKeyDown(KEY_X), FlowInput{}, FlowInput{}});
    ASSERT_EQ(r_->aiming, 1u);
    currentPlayer = r_;
    playerClearPowerTarget();
    ASSERT_EQ(r_->powerTarget, 0u);
    // He has noticed the player and fights him, and the player's look drifts off him: the player
    // keeps his crosshair on him, as a player would.
    for (i32 i = 0; i < 30 && r_->powerTarget != guard->handle; ++i) {
        const f32 dx = guard->position[0] - r_->pos.x, dz = guard->position[2] - r_->pos.z;
        p_->yaw = p_->yaw2 = r_->facing = r_->turnAngle = r_->viewHeading = std::atan2(dx, dz) * 57.29578f;
        runFrames(1);
    }
    EXPECT_EQ(r_->powerTarget, guard->handle) << "the first-person scan takes the guard again";
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_FIRST_PERSON);
    runFrames({flowKeyUp(KEY_X)});
}

// A flick picks the marker in its direction; the stick must come back below 0.1 before the
// next; a marker at the reference itself (no direction) is never picked.
TEST_F(PlayerAim, FlickPicksAMarkerAndWaitsForTheStickToReturn) {
    runFrames(5);
    PropRecord* a = chrFindByTag(mkdata::SAMPLE_TAG_PATROL);
    PropRecord* b = chrFindByTag(mkdata::SAMPLE_TAG_POST);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    currentPlayer = r_;
    const PlayerTargetMarker both[] = {{a->handle, 1.0f, 0.0f, 1.0f}, {b->handle, -1.0f, 0.0f, 2.0f}};
    playerTargetSetMarkersForTests(both, 2);
    EXPECT_EQ(playerTargetMarkerInDirection(1.0f, 0.0f), a) << "to the right";
    EXPECT_EQ(playerTargetMarkerInDirection(-1.0f, 0.1f), b) << "to the left";
    EXPECT_EQ(playerTargetMarkerInDirection(0.0f, 1.0f), nullptr) << "nothing within 90 degrees of up";
    const PlayerTargetMarker atReference[] = {{a->handle, 0.0f, 0.0f, 0.0f}};
    playerTargetSetMarkersForTests(atReference, 1);
    EXPECT_EQ(playerTargetMarkerInDirection(1.0f, 0.0f), nullptr) << "a marker without a direction";
    EXPECT_EQ(playerTargetMarkerInDirection(0.0f, -1.0f), nullptr) << "a marker without a direction";

    // Through the update: the latch.
    c_->weapon = PISTOL;
    r_->gunHand[1].state = GUN_STATE_READY;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->flags = 0;
    r_->flickLatch = 1;
    hold(JOY_L);
    aimFrame();
    playerClearPowerTarget();
    playerTargetReset();  // the next two scan frames leave the markers as they are
    playerTargetSetMarkersForTests(both, 2);
    pad_->axis[3] = 2.0f;  // a quick mouse flick to the right (past tp_change)
    aimFrame();
    EXPECT_EQ(r_->powerTarget, a->handle);
    EXPECT_EQ(r_->flickLatch, 0u);
    playerTargetReset();  // the next two scan frames leave the markers as they are
    playerTargetSetMarkersForTests(both, 2);
    pad_->axis[3] = -2.0f;  // straight on to the left: the latch is not set again yet
    aimFrame();
    EXPECT_EQ(r_->powerTarget, a->handle) << "no second flick without the stick's return";
    pad_->axis[3] = 0.05f;
    aimFrame();
    EXPECT_EQ(r_->flickLatch, 1u) << "below 0.1 the latch is set again";
    playerTargetReset();  // the next two scan frames leave the markers as they are
    playerTargetSetMarkersForTests(both, 2);
    pad_->axis[3] = -2.0f;
    aimFrame();
    EXPECT_EQ(r_->powerTarget, b->handle) << "the next flick";
    pad_->axis[3] = 0.0f;
    hold(0);
    aimFrame();
}

// A target none of whose rooms is active is let go after 2 s.
TEST_F(PlayerAim, ATargetOutOfTheActiveRoomsIsDroppedAfterTwoSeconds) {
    runFrames(5);
    PropRecord* a = chrFindByTag(mkdata::SAMPLE_TAG_POST);
    ASSERT_NE(a, nullptr);
    c_->weapon = PISTOL;
    r_->gunHand[1].state = GUN_STATE_READY;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->flags = 0;
    hold(JOY_L);
    aimFrame();
    currentPlayer = r_;
    playerSetPowerTarget(a);
    const i32 room = a->room, count = a->roomCount, first = a->rooms[0];
    a->room = BG_MAX_ROOMS;  // no such room
    a->roomCount = 1;
    a->rooms[0] = BG_MAX_ROOMS;
    for (i32 i = 0; i < 119; ++i) aimFrame();
    EXPECT_EQ(r_->powerTarget, a->handle) << "kept for 2 s";
    aimFrame();
    aimFrame();
    EXPECT_EQ(r_->powerTarget, 0u) << "dropped after 2 s";
    a->room = room;
    a->roomCount = static_cast<i8>(count);
    a->rooms[0] = first;
    hold(0);
    aimFrame();
}

// The first-person scan lists the objects whose points land within 150 pixels of the crosshair
// and within 30 of the camera, each once, and tries them nearest the crosshair first, equal
// distances in the order the visible rooms' lists give them; it lists at most 70. A field of
// crates ahead of the armed player is checked against the rules worked through one crate at a
// time.
TEST_F(PlayerAim, TheFirstPersonScanTriesTheObjectsNearTheCrosshairNearestFirst) {
    runFrames(3);
    c_->weapon = PISTOL;
    standAt(r_, {5.0f, 0.0f, 0.8f});
    p_->yaw = p_->yaw2 = r_->facing = r_->turnAngle = 0.0f;
    runFrames(2);
    constexpr i32 CRATE = 12;
    std::vector<PropRecord*> crates;
    auto field = [&](i32 count) {
        for (i32 i = static_cast<i32>(crates.size()); i < count; ++i) {
            const f32 pos[3] = {1.0f + 0.45f * static_cast<f32>(i % 18), 0.0f, 3.0f + 0.3f * static_cast<f32>(i / 18)};
            if (PropRecord* c = propCreate(CRATE, pos, nullptr, 0, 0)) crates.push_back(c);
        }
        runFrames(2);  // listed in their rooms and seen by the view
        currentPlayer = r_;
        currentCamera = playerGetView(r_);
    };
    auto isCrate = [&](u32 handle) {
        for (PropRecord* c : crates)
            if (c->handle == handle) return true;
        return false;
    };
    // The crates that qualify, in the order the visible rooms' lists give them, with their
    // squared distances from the crosshair.
    auto expected = [&](i32 lower) {
        std::vector<std::pair<u32, f32>> out;
        const CameraRecord* cam = playerGetView(r_);
        std::vector<u32> met;
        for (i32 room = 0; room < CAM_ROOM_SLOTS; ++room) {
            if (!cam->roomVisible[room]) continue;
            i32 n = 0;
            PropRecord* const* list = propCollisionList(room, &n);
            for (i32 i = 0; i < n; ++i) {
                PropRecord* o = list[i];
                if (!isCrate(o->handle) || std::find(met.begin(), met.end(), o->handle) != met.end()) continue;
                met.push_back(o->handle);
                const Vector3 d = {o->position[0] - cam->position.x, o->position[1] - cam->position.y, o->position[2] - cam->position.z};
                if (!(o->flags & PROP_FLAG_VISIBLE) || pvLength(d) > 30.0f || !playerSeenByView(o) || !playerIsTargetCandidate(o))
                    continue;
                const Vector3 centre = {o->position[0] + o->centreOffset[0], o->position[1] + o->centreOffset[1],
                                        o->position[2] + o->centreOffset[2]};
                i32 x, y;
                if (guiWorldToScreen(&centre, &x, &y) != 0) continue;
                const f32 dx = static_cast<f32>(x - cam->viewport.centreX), dy = static_cast<f32>(y - cam->viewport.centreY - lower);
                if (dx * dx + dy * dy <= 150.0f * 150.0f) out.push_back({o->handle, dx * dx + dy * dy});
            }
        }
        return out;
    };
    auto tried = [&](f32 offsetY) {
        playerTargetReset();
        PropRecord* found = nullptr;
        EXPECT_EQ(playerFirstPersonTargetScan(0.0f, offsetY, &found), 0u) << "entries to try";
        std::vector<u32> handles(PLAYER_FP_TARGETS);
        std::vector<f32> dist(PLAYER_FP_TARGETS);
        const i32 n = playerFirstPersonScanOrder(handles.data(), dist.data(), PLAYER_FP_TARGETS);
        EXPECT_EQ(n, playerFirstPersonScanEntryCount());
        std::vector<std::pair<u32, f32>> out;
        for (i32 i = 0; i < n; ++i) out.push_back({handles[i], dist[i]});
        return out;
    };
    field(54);
    std::vector<std::pair<u32, f32>> want = expected(0);
    ASSERT_GE(want.size(), 4u) << "crates near the crosshair";
    ASSERT_LT(want.size(), 60u);
    std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::pair<u32, f32>> got;
    const std::vector<std::pair<u32, f32>> all = tried(0.0f);
    for (const auto& e : all)
        if (isCrate(e.first)) got.push_back(e);
    EXPECT_EQ(got, want) << "the crates near the crosshair, nearest first";
    for (size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].second, all[i].second) << "in ascending order";
    // The early tests per object: a crate far from the crosshair whose point function names the
    // centre of the crate nearest it is listed at that distance; the nearest crate, once no view
    // has seen it, and the next, once it is not shown, are not listed.
    {
        ASSERT_GE(want.size(), 2u);
        auto crate = [&](u32 handle) { return *std::find_if(crates.begin(), crates.end(), [&](PropRecord* c) { return c->handle == handle; }); };
        PropRecord* far = nullptr;
        for (PropRecord* c : crates)
            if (std::none_of(want.begin(), want.end(), [&](const auto& e) { return e.first == c->handle; })) far = c;
        ASSERT_NE(far, nullptr);
        PropRecord* nearest = crate(want[0].first);
        PropRecord* next = crate(want[1].first);
        static Vector3 s_named;
        s_named = {nearest->position[0] + nearest->centreOffset[0], nearest->position[1] + nearest->centreOffset[1],
                   nearest->position[2] + nearest->centreOffset[2]};
        propSetPointFn(far, [](PropRecord*, i32, i32, f32* out) {
            out[0] = s_named.x, out[1] = s_named.y, out[2] = s_named.z;
            return -1;
        });
        const u32 seen[2] = {nearest->viewMask, nearest->prevViewMask};
        nearest->viewMask = nearest->prevViewMask = 0;
        next->flags &= ~PROP_FLAG_VISIBLE;
        const std::vector<std::pair<u32, f32>> early = tried(0.0f);
        auto entry = [&](const PropRecord* o) {
            return std::find_if(early.begin(), early.end(), [&](const auto& e) { return e.first == o->handle; });
        };
        ASSERT_NE(entry(far), early.end()) << "tried at the point its function names";
        EXPECT_EQ(entry(far)->second, want[0].second);
        EXPECT_EQ(entry(nearest), early.end()) << "seen by no view";
        EXPECT_EQ(entry(next), early.end()) << "not shown";
        propSetPointFn(far, nullptr);
        nearest->viewMask = seen[0], nearest->prevViewMask = seen[1];
        next->flags |= PROP_FLAG_VISIBLE;
    }
    // The look offset lowers the crosshair into the field (0.6 of -0.8 times the half height):
    // more crates about it than the list holds, 70 listed.
    field(300);
    const i32 lower = -static_cast<i32>(std::trunc(std::trunc(-0.8f * static_cast<f32>(playerGetView(r_)->viewport.halfHeight)) * 0.6f));
    ASSERT_GT(expected(lower).size(), static_cast<size_t>(PLAYER_FP_TARGETS));
    EXPECT_EQ(tried(0.6f).size(), static_cast<size_t>(PLAYER_FP_TARGETS));
    for (PropRecord* c : crates) propFree(c);
    playerTargetReset();
}

// The scan takes a frame per phase; without a free scratch block the ranking waits.
TEST_F(PlayerAim, TheRankingWaitsForAScratchBlock) {
    currentPlayer = r_;
    playerTargetReset();
    playerTargetScan();
    ASSERT_EQ(playerTargetScanPhase(), 1);
    while (playerTargetScanPhase() == 1) playerTargetScan();
    ASSERT_EQ(playerTargetScanPhase(), 2);
    void* all = bossScratchAlloc(BOSS_SCRATCH_BLOCKS);
    ASSERT_NE(all, nullptr);
    playerTargetScan();
    EXPECT_EQ(playerTargetScanPhase(), 2) << "no block: still ranking";
    bossScratchFree(all);
    playerTargetScan();
    EXPECT_EQ(playerTargetScanPhase(), 0) << "ranked, collecting again";
}

// The gaze: posted 20 ahead of the eye along the view heading for 0.1 s while the heading is
// within ticks x 45 degrees of the facing; outside that it is only moved, not kept alive; not
// active, none is posted.
TEST_F(PlayerAim, TheGazeIsPostedAheadWhileTheViewFollowsTheFacing) {
    runFrames(2);
    currentPlayer = r_;
    if (r_->gazeEvent >= 0) eventRelease(static_cast<u32>(r_->gazeEvent));
    r_->gazeEvent = -1;
    gameTicks = 1;
    gameTicksF = 1.0f;
    r_->facing = r_->viewHeading = 90.0f;
    playerUpdateGazeEvent(r_, 0);
    EXPECT_EQ(r_->gazeEvent, -1) << "not active: none";
    playerUpdateGazeEvent(r_, 1);
    ASSERT_GE(r_->gazeEvent, 0);
    const u32 h = static_cast<u32>(r_->gazeEvent);
    EXPECT_EQ(eventGetKind(h), 0x100000u);
    EXPECT_NEAR(eventGetSecondsLeft(h), 0.1f, 1e-4f);
    Vector3 at{};
    i32 pad = 0;
    eventGetTarget(h, &pad, &at);
    EXPECT_NEAR(at.x, r_->eye.x + 20.0f, 1e-3f);
    EXPECT_NEAR(at.z, r_->eye.z, 1e-3f);
    // Looking 46 degrees off the facing in one tick: the gaze moves but is not refreshed.
    eventSetLifetime(h, 0.05f);
    r_->viewHeading = 136.0f;
    playerUpdateGazeEvent(r_, 1);
    EXPECT_NEAR(eventGetSecondsLeft(h), 0.05f, 1e-4f);
    eventGetTarget(h, &pad, &at);
    EXPECT_NEAR(at.x, r_->eye.x + 20.0f * std::sin(136.0f * 0.017453292f), 1e-3f);
    // 45 exactly is still fresh.
    r_->viewHeading = 135.0f;
    playerUpdateGazeEvent(r_, 1);
    EXPECT_NEAR(eventGetSecondsLeft(h), 0.1f, 1e-4f);
    eventRelease(h);
    r_->gazeEvent = -1;
}

// A noise look: the player's standing animation allows it, the look point goes to the noise and
// the noise pose is requested; with the gun pose requested it is refused; its end drops the pose.
TEST_F(PlayerAim, TheNoiseLookTurnsTheHeadToTheNoiseAndBack) {
    runFrames(2);
    currentPlayer = r_;
    animPlay(p_, PLAYER_ANIM_STAND, 0.0f, 1.0f);
    const Vector3 noise = {r_->pos.x + 3.0f, r_->pos.y + 1.0f, r_->pos.z - 2.0f};
    playerLookAtNoise(p_, -1, &noise);
    playerRequestPose(r_, PLAYER_POSE_GUN, 0.5f);
    EXPECT_EQ(playerStartNoiseLookFor(p_), 0u) << "a gun pose requested: no noise look";
    playerRequestPose(r_, PLAYER_POSE_NONE, 0.5f);
    ASSERT_EQ(playerStartNoiseLookFor(p_), 1u);
    EXPECT_EQ(r_->aimPoseRequest, PLAYER_POSE_NOISE);
    EXPECT_FLOAT_EQ(c_->lookPos[0], noise.x);
    EXPECT_FLOAT_EQ(c_->lookPos[2], noise.z);
    playerUpdateLookPoint();
    EXPECT_FLOAT_EQ(c_->lookPos[1], noise.y) << "the look point stays on the noise";
    c_->presenceEvent = 7;
    playerEndNoiseLook(p_);
    EXPECT_EQ(r_->aimPoseRequest, PLAYER_POSE_NONE);
    EXPECT_EQ(c_->presenceEvent, -1);
    // Not in a noise-look animation: refused.
    animPlay(p_, 183, 0.0f, 1.0f);
    if (animGetData(183)) {
        EXPECT_EQ(playerStartNoiseLookFor(p_), 0u);
    }
}

// ---- The power channel ---------------------------------------------------------------------------

namespace {

class PlayerChannel : public PlayerAim {
protected:
    static constexpr i32 HEAL_START = 183, HEAL_LOOP = 184, HEAL_END = 185, HEAL_END_FAST = 186,
                         CROUCH_START = 187, CROUCH_LOOP = 188, CROUCH_END = 189, CROUCH_END_LONG = 190;
    void SetUp() override {
        PlayerAim::SetUp();
        runFrames(2);
        currentPlayer = r_;
        r_->psi.power = PSI_HEALING;
        r_->psi.inUse = 1;
        r_->psi.flags &= ~0x200u;
    }
    // Mode 0x4000000 entered at a stage, in the given posture.
    void enter(u32 stage, u32 flags) {
        r_->flags = flags;
        playerSetMovemode(r_, PLAYER_MOVE_CHANNEL);
        r_->moveModeTimer = static_cast<i32>(stage);
    }
    // One tick of the stage machine, the body's animation advanced by the tick.
    i32 tick() {
        currentPlayer = r_;
        gameTicks = 1;
        gameTicksF = 1.0f;
        const i32 more = playerMovemodeChannel();
        animUpdate(p_);
        return more;
    }
    // Ticks until the current animation has played out (at most n).
    void playOut(i32 n = 200) {
        for (i32 i = 0; i < n && !animHasFinished(p_->model); ++i) tick();
    }
    i32 current() const {
        const AnimTrack* t = animCurrentTrack(p_);
        return t ? static_cast<i32>(t->animId) : 0;
    }
};

}  // namespace

// The healing channel standing: start, loop, and the end by the health gained (exactly 0.4 is
// not a long heal); crouched the crouched set with its long end; in cover neither start nor
// loop, only the end.
TEST_F(PlayerChannel, TheHealingEndFollowsTheGainAndThePosture) {
    ASSERT_NE(animGetData(HEAL_START), nullptr) << "the kit's channel animations";
    struct Case {
        const char* name;
        u32 flags;
        f32 gained;
        i32 start, loop, end;
    };
    const Case cases[] = {
        {"standing, 0.4", 0, 0.4f, HEAL_START, HEAL_LOOP, HEAL_END_FAST},
        {"standing, 0.41", 0, 0.41f, HEAL_START, HEAL_LOOP, HEAL_END},
        {"crouched, 0.4", PLAYER_FLAG_CROUCH, 0.4f, CROUCH_START, CROUCH_LOOP, CROUCH_END},
        {"crouched, 0.5", PLAYER_FLAG_CROUCH, 0.5f, CROUCH_START, CROUCH_LOOP, CROUCH_END_LONG},
        {"in cover, 0.5", PLAYER_FLAG_COVER, 0.5f, 0, 0, HEAL_END},
    };
    for (const Case& k : cases) {
        animPlay(p_, PLAYER_ANIM_STAND, 0.0f, 1.0f);
        r_->psi.inUse = 1;
        enter(9, k.flags);
        EXPECT_EQ(tick(), 1) << k.name;
        EXPECT_EQ(r_->moveModeTimer, 10) << k.name;
        if (k.start) {
            EXPECT_EQ(current(), k.start) << k.name;
            playOut();
            tick();
            EXPECT_EQ(current(), k.loop) << k.name;
        } else {
            for (i32 i = 0; i < 60; ++i) tick();
            EXPECT_EQ(current(), PLAYER_ANIM_STAND) << k.name << ": nothing started in cover";
        }
        r_->channelHealth = 0.0f;
        p_->health = k.gained;
        r_->psi.inUse = 0;
        tick();
        EXPECT_EQ(r_->moveModeTimer, 11) << k.name;
        EXPECT_EQ(current(), k.end) << k.name;
        playOut();
        tick();
        EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL) << k.name;
    }
    p_->health = p_->maxHealth;
}

// Let go before the start's commit marker (0x800), the heal is called off at once: the stand
// animation and on foot; let go after it, the fast end plays.
TEST_F(PlayerChannel, ReleasedBeforeTheCommitMarkerTheHealIsCalledOff) {
    ASSERT_NE(animGetData(HEAL_START), nullptr);
    animPlay(p_, PLAYER_ANIM_STAND, 0.0f, 1.0f);
    enter(9, 0);
    tick();
    ASSERT_EQ(current(), HEAL_START);
    for (i32 i = 0; i < 5; ++i) tick();
    r_->psi.inUse = 0;
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);

    animPlay(p_, PLAYER_ANIM_STAND, 0.0f, 1.0f);
    r_->psi.inUse = 1;
    enter(9, 0);
    tick();
    while (animCurrentFrame(p_) < 24 && !animHasFinished(p_->model)) tick();  // past the marker at 20
    r_->psi.inUse = 0;
    tick();
    EXPECT_EQ(r_->moveModeTimer, 11);
    EXPECT_EQ(current(), HEAL_END_FAST);
}

// Stage 8 returns 0 when the channel ends there (the dispatcher walks on once more); the blast
// plays "psyarea" and ends with it.
TEST_F(PlayerChannel, TheBlastAndTheBareStage) {
    enter(8, 0);
    r_->psi.inUse = 0;
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    enter(6, 0);
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(r_->moveModeTimer, 7);
    EXPECT_EQ(current(), 192);
    playOut();
    tick();
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
}
