// Aiming on the sample level: the stance and its weight, the aim pose, the first-person view,
// the third-person aim tuning, the target scan and choice, and the first-person look mode.
#include "player/player_fixture.h"

#include "camera/camera.h"
#include "anim/anim.h"
#include "bg/bg.h"
#include "core/scratch.h"
#include "core/time.h"
#include "fx/psifxmarks.h"
#include "platform/win32_cfg.h"
#include "player/playeraim.h"
#include "player/playeraimint.h"
#include "player/playerint.h"
#include "player/psitarget.h"
#include "character/chr.h"
#include "mkdata/sample_mission.h"

#include <cmath>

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
        r_->gunHand[0].state = GUN_STATE_READY;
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
    r_->gunHand[0].state = GUN_STATE_READY;  // the pistol raised (the gun's own states keep it)
    const Vector3 at = {guard->position[0] - 4.0f, guard->position[1], guard->position[2]};
    playerSetPosition(r_, &at, 1);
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
    r_->gunHand[0].state = GUN_STATE_READY;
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
    r_->gunHand[0].state = GUN_STATE_READY;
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
