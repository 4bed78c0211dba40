// The player's controls on the sample level: the dispatcher's precedence and power press, the
// interaction target, the camera focus and set-up choice, and the player walked and turned
// through level 10 from the sample configuration's keys with the camera following.
#include "player/player_fixture.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "core/ctrl.h"
#include "game/game.h"
#include "game/stats.h"
#include "core/mathutil.h"
#include "datakit/config.h"
#include "platform/win32_cfg.h"
#include "platform/win32_dl.h"
#include "player/playeranim.h"
#include "player/playercamera.h"
#include "player/playerdispatch.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr u8 KEY_W = 0x11, KEY_A = 0x1E, KEY_D = 0x20;

class PlayerControls : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        start(1);
        r_ = playerGet(0);
        ASSERT_NE(r_, nullptr);
        ASSERT_NE(r_->chrProp.get(), nullptr);
        currentPlayer = r_;
        currentCamera = playerGetView(r_);
        gameTicks = 1;
        gameTicksF = 1.0f;
    }
    void TearDown() override {
        currentPlayer = nullptr;
        PlayerSample::TearDown();
    }
    PlayerRecord* r_ = nullptr;
};

f32 horizontalLength(f32 x, f32 z) { return std::sqrt(x * x + z * z); }

// ---- Camera focus ------------------------------------------------------------------------------

TEST_F(PlayerControls, FocusRateByCameraDistanceHeightInCoverAndSnap) {
    CameraRecord* v = playerGetView(r_);
    ASSERT_NE(v, nullptr);
    v->flags &= ~PLAYER_CAM_FOLLOWS_ACTION;
    r_->flags = 0;
    r_->cameraReset = 0;
    r_->focusHeight = 1.7f;
    r_->actionStart.y = 0.0f;
    struct Case {
        f32 cameraDistance, share;
    } cases[] = {{0.5f, 1.0f}, {0.25f, 1.0f}, {60.0f, 1.0f / 120.0f}, {15.0f, 1.0f / 30.0f}};
    for (const Case& c : cases) {
        v->position = {r_->pos.x + c.cameraDistance, r_->pos.y, r_->pos.z};
        r_->focusPoint = {r_->pos.x + 1.0f, r_->pos.y + 1.7f, r_->pos.z};
        playerUpdateCameraFocus(r_);
        EXPECT_NEAR(r_->focusPoint.x - r_->pos.x, 1.0f - c.share, 1e-5f) << c.cameraDistance;
    }
    // Crouched in cover the focus sinks from 1.7 to 1.0 in 15 ticks, then rises again.
    r_->flags = PLAYER_FLAG_COVER | PLAYER_FLAG_CROUCH;
    for (i32 i = 0; i < 14; ++i) playerUpdateCameraFocus(r_);
    EXPECT_GT(r_->focusHeight, 1.0f);
    playerUpdateCameraFocus(r_);
    EXPECT_NEAR(r_->focusHeight, 1.0f, 1e-5f);
    r_->flags = 0;
    playerUpdateCameraFocus(r_);
    EXPECT_NEAR(r_->focusHeight, 1.0f + 0.046666667f, 1e-5f);
    // A snap request puts the focus on the player at once.
    r_->focusHeight = 1.7f;
    v->position = {r_->pos.x + 60.0f, r_->pos.y, r_->pos.z};
    r_->focusPoint = {r_->pos.x + 9.0f, 0.0f, r_->pos.z - 9.0f};
    r_->cameraReset = 1;
    playerUpdateCameraFocus(r_);
    EXPECT_FLOAT_EQ(r_->focusPoint.x, r_->pos.x);
    EXPECT_FLOAT_EQ(r_->focusPoint.y, r_->pos.y + 1.7f);
    EXPECT_FLOAT_EQ(r_->focusPoint.z, r_->pos.z);
    EXPECT_EQ(r_->cameraReset, 0u);
}

TEST_F(PlayerControls, ViewportIsTheWholeScreen) {
    Viewport vp{};
    playerInitViewport(3, &vp);
    EXPECT_EQ(vp.x0, 0);
    EXPECT_EQ(vp.width, dlScreenWidth());
}

// ---- Camera set-up -----------------------------------------------------------------------------

TEST_F(PlayerControls, SetupByStanceLadderAndReading) {
    CameraRecord* v = playerGetView(r_);
    ASSERT_NE(v, nullptr);
    u32& stance = r_->aiming;
    EXPECT_EQ(stance, 0u) << "a player starts with nothing raised";
    stance = 1;
    r_->flags = 0;
    r_->lookLatch = 0;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    // Ready stance with the stick still: the aim camera (set-up 7, mode 24).
    playerUpdateCameraSetup();
    EXPECT_EQ(v->setup.get(), camSetupAddress(7));
    EXPECT_EQ(v->mode, 24u);
    EXPECT_FLOAT_EQ(v->followDistance, 2.5f);
    EXPECT_FLOAT_EQ(v->motion[2], 26.0f * 0.25f) << "the spring stiffness of one camera tick";
    // On a ladder the close camera stays whatever the stance.
    r_->moveMode = PLAYER_MOVE_LADDER;
    for (u32 s : {1u, 0u}) {
        stance = s;
        playerUpdateCameraSetup();
        EXPECT_EQ(v->setup.get(), camSetupAddress(3)) << s;
    }
    // Reading: set-up 6 with mode 23, also in first person.
    r_->moveMode = PLAYER_MOVE_READING;
    r_->flags = 0x2000000;
    playerUpdateCameraSetup();
    EXPECT_EQ(v->setup.get(), camSetupAddress(6));
    EXPECT_EQ(v->mode, 23u);
    r_->flags = 0;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    stance = 0;
}

TEST_F(PlayerControls, AimCameraValuesWithTheAimButtonAndInversion) {
    CameraRecord* v = playerGetView(r_);
    ASSERT_NE(v, nullptr);
    r_->flags = 0;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    playerSetDefaultControls(1, &r_->controlMap);
    // The aim button held: the close shoulder camera.
    CtrlRecord* pad = &ctrlRecords[ctrlPadMap[0]];
    ASSERT_NE(pad, nullptr);
    const CtrlRecord saved = *pad;
    pad->held = JOY_L;
    pad->consumed = 0;
    pad->axis[4] = 0.5f;  // look up and down (entry 56: axis 4)
    playerAimCamera();
    EXPECT_FLOAT_EQ(v->followDistance, 2.2f);
    EXPECT_FLOAT_EQ(v->motion[1], 12.5f);
    EXPECT_FLOAT_EQ(v->followYawTarget, 12.5f) << "no yaw stick, no lift below 0";
    EXPECT_FLOAT_EQ(v->motion[4], 0.5f * 0.25f * -0.3f) << "bare hands lift with the pitch";
    // Without the button the pitch kick turns over with the inversion option.
    pad->held = 0;
    playerAimCamera();
    const f32 kick = v->motion[4];
    EXPECT_FLOAT_EQ(kick, 0.5f * 0.25f * -0.6f);
    playerSetLookInversion(1);
    playerAimCamera();
    EXPECT_FLOAT_EQ(v->motion[4], -kick);
    playerSetLookInversion(0);
    *pad = saved;
}

// ---- Dispatcher ---------------------------------------------------------------------------------

// The finder's offer and the automatic rule a test gives the dispatcher.
u32 g_offer[11];
u32 g_autoDue;
void testFinder(u32 slots[11], u32* autoDue) {
    for (i32 i = 0; i < 11; ++i) slots[i] = g_offer[i];
    *autoDue = g_autoDue;
}

TEST_F(PlayerControls, DispatchPrecedenceTable) {
    playerSetDefaultControls(1, &r_->controlMap);
    playerSetActionFinderForTests(testFinder);
    CtrlRecord* pad = &ctrlRecords[ctrlPadMap[0]];
    ASSERT_NE(pad, nullptr);
    const CtrlRecord saved = *pad;
    // Each row: the slots offered, the automatic rule, the buttons pressed and held -> the
    // action run and whether it ran as a held repeat.
    struct Row {
        const char* what;
        u32 slots[11];
        u32 autoDue, pressed, held;
        u32 action, heldRun;
    } rows[] = {
        {"automatic slot 10 beats a pressed button", {33, 0, 0, 0, 0, 0, 0, 0, 0, 66, 0}, 1, JOY_DOWN2, JOY_DOWN2, 66, 0},
        {"slot 1 by its button", {33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, JOY_DOWN2, JOY_DOWN2, 33, 0},
        {"slot 3 before slot 2", {0, 14, 55, 0, 0, 0, 0, 0, 0, 0, 0}, 0, JOY_R1 | JOY_LEFT2, JOY_R1 | JOY_LEFT2, 55, 0},
        {"held 24 repeats", {24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, JOY_DOWN2, 24, 1},
        {"held 33 does not", {33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, JOY_DOWN2, 0, 0},
        {"held 46 on slot 4", {0, 0, 0, 46, 0, 0, 0, 0, 0, 0, 0}, 0, 0, JOY_RIGHT2, 46, 1},
        {"slot 4 pressed before slot 1 held", {24, 0, 0, 45, 0, 0, 0, 0, 0, 0, 0}, 0, JOY_RIGHT2, JOY_RIGHT2 | JOY_DOWN2, 45, 0},
        {"slot 7 only held", {0, 0, 0, 0, 0, 0, 43, 0, 0, 0, 0}, 0, 0, JOY_L, 43, 1},
        {"slot 9 pressed", {0, 0, 0, 0, 0, 0, 0, 0, 47, 0, 0}, 0, JOY_R, JOY_R, 47, 0},
        {"slot 9 held", {0, 0, 0, 0, 0, 0, 0, 0, 47, 0, 0}, 0, 0, JOY_R, 47, 1},
        {"held 54 on slot 3", {0, 0, 54, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, JOY_R1, 54, 1},
        {"slot 8 by the stance button", {0, 0, 0, 0, 0, 0, 0, 49, 0, 0, 0}, 0, JOY_UP2, JOY_UP2, 49, 0},
        {"nothing pressed", {33, 14, 55, 45, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        std::copy(std::begin(row.slots), std::end(row.slots), g_offer);
        g_autoDue = row.autoDue;
        pad->pressed = row.pressed;
        pad->held = row.held;
        pad->consumed = 0;
        playerDispatchActions(0.0f, nullptr, 0.0f);
        u32 heldRun = 9;
        EXPECT_EQ(playerLastDispatchedAction(&heldRun), row.action) << row.what;
        if (row.action) {
            EXPECT_EQ(heldRun, row.heldRun) << row.what;
        }
        EXPECT_EQ(r_->actionSlots[0], row.slots[0]) << row.what;
    }
    // The power press: the power action held gives 1, a fresh press 2, no button 0.
    struct Press {
        u32 pressed, held, action, press;
    } presses[] = {{0, JOY_R, 47, 1}, {JOY_R, JOY_R, 47, 2}, {0, JOY_R, 46, 1}, {0, 0, 47, 0}, {0, JOY_R, 0, 0}};
    for (const Press& k : presses) {
        std::fill(std::begin(g_offer), std::end(g_offer), 0u);
        g_offer[8] = k.action;
        g_autoDue = 0;
        pad->pressed = k.pressed;
        pad->held = k.held;
        playerDispatchActions(0.0f, nullptr, 0.0f);
        EXPECT_EQ(playerLastPowerPress(), k.press) << k.pressed << " " << k.held << " " << k.action;
    }
    // Schemes 0 and 3 bind no action button: only the automatic rule starts anything.
    playerSetDefaultControls(0, &r_->controlMap);
    const u32 offer[11] = {33, 14, 55, 45, 0, 0, 43, 49, 47, 0, 0};
    std::copy(std::begin(offer), std::end(offer), g_offer);
    g_autoDue = 0;
    pad->pressed = pad->held = 0xFFFF;
    playerDispatchActions(0.0f, nullptr, 0.0f);
    EXPECT_EQ(playerLastDispatchedAction(nullptr), 0u);
    playerSetActionFinderForTests(nullptr);
    *pad = saved;
}

// ---- Steering ------------------------------------------------------------------------------------

TEST_F(PlayerControls, CameraLagIsLetGoAndDroppedOnAJump) {
    CameraRecord* view = playerGetView(r_);
    PropRecord* p = r_->chrProp;
    r_->flags = 0;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    const f32 look[2] = {0.0f, 0.0f}, stick[2] = {1.0f, 0.0f};
    f32 out[2], turn[2];
    // The camera at yaw 0; the lag 0.5 rad behind it moves 0.02 a tick towards it.
    view->lookDirection = {0.0f, 0.0f, 1.0f};
    const f32 cam = std::atan2(1.0f, 0.0f);
    r_->camLagState = 1;
    r_->camLagAngle = cam - 0.5f;
    r_->facing = r_->prevFacing = p->yaw = 0.48f * 57.29578f;
    playerUpdateSteering(look, stick, out, turn);
    EXPECT_NEAR(r_->camLagAngle, cam - 0.48f, 1e-5f);
    EXPECT_EQ(r_->camLagState, 1);
    // Within 0.1 rad it is let go.
    r_->camLagAngle = cam - 0.05f;
    r_->facing = r_->prevFacing = 0.0f;
    playerUpdateSteering(look, stick, out, turn);
    EXPECT_FLOAT_EQ(r_->camLagAngle, cam);
    EXPECT_EQ(r_->camLagState, 0);
    // A turn of more than 8 degrees in the tick drops it at once.
    r_->camLagState = 1;
    r_->camLagAngle = cam - 0.5f;
    r_->facing = r_->prevFacing = 90.0f;
    playerUpdateSteering(look, stick, out, turn);
    EXPECT_FLOAT_EQ(r_->camLagAngle, cam);
    EXPECT_EQ(r_->camLagState, 0);
}

TEST_F(PlayerControls, FirstPersonLookTuningKeys) {
    r_->flags = PLAYER_FLAG_FIRST_PERSON_AIM;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->lookLatch = 1;
    r_->aiming = 0;
    const f32 stick[2] = {0.0f, 0.0f};
    f32 out[2], turn[2];
    auto settle = [&](f32 x) {
        const f32 look[2] = {x, 0.0f};
        r_->prevLookOutput[0] = r_->prevLookOutput[1] = 0.0f;
        for (i32 i = 0; i < 200; ++i) playerUpdateSteering(look, stick, out, turn);
        return turn[0];
    };
    cfgClear();
    // Control style 1: below 0.5 nothing, 0.75 half of full; the missing keys are added.
    EXPECT_NEAR(settle(0.4f), 0.0f, 1e-5f);
    EXPECT_NEAR(settle(0.75f), 0.5f, 1e-4f);
    EXPECT_STREQ(cfgGet("fp_aim_x", "?"), "1.0");
    EXPECT_STREQ(cfgGet("fp_aim_y", "?"), "1.0");
    // "-1" turns the horizontal look over; "2." and "1.f" read as numbers.
    cfgSetInt("fp_aim_x", -1);
    EXPECT_NEAR(settle(0.75f), -0.5f, 1e-4f);
    const std::string file = (dataFolder() / "orvane-tuning.cfg").string();
    ASSERT_TRUE(datakit::writeConfig(file, {{"fp_aim_x", "2."}, {"fp_aim_y", "1.f"}}));
    cfgLoad(file.c_str());
    EXPECT_NEAR(settle(0.75f), 1.0f, 1e-4f);
    // The facing stays in [0, 360).
    r_->facing = 359.0f;
    const f32 look[2] = {1.0f, 0.0f};
    for (i32 i = 0; i < 30; ++i) {
        playerUpdateSteering(look, stick, out, turn);
        EXPECT_GE(r_->facing, 0.0f);
        EXPECT_LT(r_->facing, 360.0f);
    }
    r_->flags = 0;
    r_->lookLatch = 0;
    cfgClear();
}

// While the level ends the controls fade with the picture over the level-end state's 3 s, and
// stay off (never turned over) when the state outlasts it behind the game-over menu.
TEST_F(PlayerControls, TheLevelEndFadesTheControlsOut) {
    r_->flags = 0;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->aiming = 0;
    const i32 savedState = g_gameState;
    const f32 savedTimer = g_gameStateTimer;
    const f32 look[2] = {0.0f, 0.0f}, stick[2] = {1.0f, 0.0f};
    struct Case {
        const char* what;
        i32 state;
        f32 seconds;
        f32 forward;
    };
    const Case cases[] = {
        {"in play", GAME_STATE_PLAYING, 2.0f, 1.0f},
        {"level end, at the start", GAME_STATE_ENDED, 0.0f, 1.0f},
        {"level end, 0.6 s: 0.8 of the stick", GAME_STATE_ENDED, 0.6f, (0.8f - 0.4f) * 1.6666666f},
        {"level end, 3 s", GAME_STATE_ENDED, 3.0f, 0.0f},
        {"level end, 4.5 s behind the menu", GAME_STATE_ENDED, 4.5f, 0.0f},
    };
    for (const Case& k : cases) {
        g_gameState = k.state;
        g_gameStateTimer = k.seconds;
        r_->facing = r_->prevFacing = 0.0f;
        f32 out[2], turn[2];
        playerUpdateSteering(look, stick, out, turn);
        EXPECT_NEAR(out[0], k.forward, 1e-5f) << k.what;
    }
    // First person: the look turns less.
    r_->flags = PLAYER_FLAG_FIRST_PERSON_AIM;
    r_->lookLatch = 0;
    const f32 side[2] = {1.0f, 0.0f}, still[2] = {0.0f, 0.0f};
    f32 out[2], turn[2];
    g_gameState = GAME_STATE_ENDED;
    g_gameStateTimer = 1.5f;
    playerUpdateSteering(side, still, out, turn);
    EXPECT_FLOAT_EQ(turn[0], 0.5f);
    g_gameState = savedState;
    g_gameStateTimer = savedTimer;
    r_->flags = 0;
}

// The first-person pitch stays within the pitch limit, 80 degrees up and down (held mode 256:
// -15 to 45); a set-up that levels the view brings a returning pitch back, then frees it.
TEST_F(PlayerControls, ThePitchKeepsItsLimitsAndLevelsOnASelfLevellingSetup) {
    CameraRecord* view = playerGetView(r_);
    ASSERT_NE(view, nullptr);
    r_->flags = PLAYER_FLAG_FIRST_PERSON_AIM;
    r_->moveMode = PLAYER_MOVE_FIRST_PERSON;
    r_->lookLatch = 0;
    r_->aimPitch = 0.0f;
    r_->aimPitchState = 1;
    const f32 still[2] = {0.0f, 0.0f};
    f32 out[2], turn[2];
    for (const f32 y : {1.0f, -1.0f}) {
        const f32 look[2] = {0.0f, y};
        for (i32 i = 0; i < 120; ++i) playerUpdateSteering(look, still, out, turn);
        EXPECT_FLOAT_EQ(r_->aimPitch, 80.0f * y) << "the stick held " << y;
    }
    // Levelling: 5% of the pitch a tick, freed below half a degree; the stick is not read.
    u32* block = r_->controlsBlock.get();
    ASSERT_NE(block, nullptr);
    const u32 savedStyle = block[66];
    block[66] = 0;
    view->setupLevelsPitch = 1;
    r_->aimPitch = 40.0f;
    r_->aimPitchState = 2;
    const f32 up[2] = {0.0f, 1.0f};
    playerUpdateSteering(up, still, out, turn);
    EXPECT_FLOAT_EQ(r_->aimPitch, 38.0f);
    i32 ticks = 1;
    while (r_->aimPitchState == 2 && ticks < 200) {
        playerUpdateSteering(up, still, out, turn);
        ++ticks;
    }
    EXPECT_EQ(r_->aimPitchState, 1);
    EXPECT_LT(std::fabs(r_->aimPitch), 0.5f);
    EXPECT_EQ(ticks, 86) << "40 * 0.95^n below 0.5";
    // Camera style 1 keeps the pitch free; so does a set-up without the mark.
    for (const u32 style : {1u, 0u}) {
        block[66] = style;
        view->setupLevelsPitch = style == 1 ? 1 : 0;
        r_->aimPitch = 10.0f;
        r_->aimPitchState = 2;
        const f32 none[2] = {0.0f, 0.0f};
        playerUpdateSteering(none, still, out, turn);
        EXPECT_FLOAT_EQ(r_->aimPitch, 10.0f) << "style " << style;
        EXPECT_EQ(r_->aimPitchState, 2) << "style " << style;
    }
    view->setupLevelsPitch = 0;
    block[66] = savedStyle;
    // Held mode 256 aims within -15 to 45.
    r_->moveMode = PLAYER_MOVE_HELD_B;
    for (const auto& [y, to] : {std::pair{1.0f, 45.0f}, std::pair{-1.0f, -15.0f}}) {
        const f32 look[2] = {0.0f, y};
        for (i32 i = 0; i < 120; ++i) playerUpdateSteering(look, still, out, turn);
        EXPECT_FLOAT_EQ(r_->aimPitch, to) << "held, the stick " << y;
    }
    r_->flags = 0;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->aimPitch = 0.0f;
    r_->aimPitchState = 0;
}

TEST_F(PlayerControls, GunRotationTurnsTheAimedBody) {
    r_->flags = 0;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->aiming = 1;
    playerSetDefaultControls(1, &r_->controlMap);
    CtrlRecord* pad = &ctrlRecords[ctrlPadMap[0]];
    const CtrlRecord saved = *pad;
    pad->axis[3] = 0.55f;  // entry 51: the look stick sideways
    cfgClear();
    const f32 look[2] = {0.0f, 0.0f}, stick[2] = {0.0f, 0.0f};
    f32 out[2], turn[2];
    r_->facing = r_->prevFacing = 10.0f;
    playerUpdateSteering(look, stick, out, turn);
    EXPECT_NEAR(r_->facing, 10.0f - 0.45f * 1.1111112f * 6.0f * 2.0f, 1e-4f) << "\"tp_gunrot\" 2.";
    EXPECT_STREQ(cfgGet("tp_gunrot", "?"), "2.");
    r_->aiming = 0;
    *pad = saved;
    cfgClear();
}

TEST_F(PlayerControls, PeekingHoldsTheFacingNearThePeekDirection) {
    PropRecord* p = r_->chrProp;
    r_->flags = PLAYER_FLAG_DOOR;
    r_->peekState = 2;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->peekDir = r_->lastPeekDir = 100.0f;
    const f32 look[2] = {0.0f, 0.0f}, stick[2] = {0.0f, 0.0f};
    f32 out[2], turn[2];
    for (const f32 facing : {120.0f, 170.0f, 20.0f}) {
        r_->facing = r_->prevFacing = facing;
        playerUpdateSteering(look, stick, out, turn);
        EXPECT_LE(std::fabs(mathAngleDiffDeg(100.0f, r_->facing)), 45.001f) << facing;
    }
    EXPECT_FLOAT_EQ(r_->facing, 55.0f);
    // A new peek direction turns the body 0.3 of the way.
    p->yaw = 100.0f;
    r_->peekDir = 200.0f;
    playerUpdateSteering(look, stick, out, turn);
    EXPECT_NEAR(p->yaw, 130.0f, 1e-4f);
    EXPECT_NEAR(r_->facing, 130.0f, 1e-4f);
    r_->flags = 0;
    r_->peekState = 0;
}

// ---- End to end ---------------------------------------------------------------------------------

// Headless on level 10 from the sample configuration's keys through the profile's control map:
// W walks the player away from the camera, D and A turn it to the screen's right and left,
// and the camera trails it.
TEST_F(PlayerControls, SampleKeysWalkAndTurnThePlayerAndTheCameraFollows) {
    ASSERT_TRUE(loadSampleConfig("orvane-controls.cfg"));
    ASSERT_EQ(ctrlKeyAxis(KEY_W), 2);
    ProfileControls* pc = statsGetProfileControls(0);
    const ProfileControls saved = *pc;
    pc->version = 1;
    playerLoadControlMap(r_);
    runFrames(2);
    CameraRecord* v = playerGetView(r_);
    ASSERT_NE(v, nullptr);
    // The power hand raised with the aim button: the aim camera trails the player.
    r_->psi.level[PSI_TELEKINESIS] = 1;
    constexpr u8 KEY_C = 0x2E;
    ctrlBindKeyToButton(KEY_C, JOY_L);
    runFrames({flowKeyDown(KEY_C)});
    ASSERT_EQ(r_->aiming, 1u);
    ASSERT_EQ(v->setup.get(), camSetupAddress(7)) << "the ready stance gives the aim camera";
    // Let go (a held aim strafes): the legs walk with the level's own camera.
    runFrames({flowKeyUp(KEY_C)});
    // Each leg's move along the view and to the screen's right, summed frame by frame against
    // the camera's axes of that frame (D and A steer by the camera, which swings behind the
    // turning body). Each side leg starts from the walk away, a quarter turn: a half turn from
    // one side to the other walks an arc through the camera's own axis. The legs keep to the
    // open floor of room 1, between the ledge and the ramps.
    struct Leg {
        const char* what;
        u8 key;
        i32 frames;
        f32 along, across;  // the wanted sign of the move along the view and to the screen's right
    } legs[] = {{"W away from the camera", KEY_W, 60, 1, 0}, {"A to the screen's left", KEY_A, 30, 0, -1},
                {"W away again", KEY_W, 30, 1, 0}, {"D to the screen's right", KEY_D, 30, 0, 1}};
    for (const Leg& leg : legs) {
        const f32 facing = r_->facing;
        f32 along = 0.0f, across = 0.0f, moved = 0.0f;
        for (i32 f = 0; f < leg.frames + 30; ++f) {
            const Vector3 look = v->lookDirection;
            const f32* m = v->cameraToWorld.get()->m;
            const f32 ll = horizontalLength(look.x, look.z), rl = horizontalLength(m[0], m[2]);
            ASSERT_GT(ll, 0.1f);
            ASSERT_GT(rl, 0.1f);
            const Vector3 from = r_->pos;
            FlowInput in;
            if (f == 0) in.down = {leg.key};
            if (f == leg.frames - 1) in.up = {leg.key};
            runFrames({in});
            const f32 dx = r_->pos.x - from.x, dz = r_->pos.z - from.z;
            along += (dx * look.x + dz * look.z) / ll;
            across += (dx * m[0] + dz * m[2]) / rl;
            moved += horizontalLength(dx, dz);
        }
        EXPECT_GT(moved, leg.frames / 60.0f) << leg.what;
        if (leg.along != 0) {
            EXPECT_GT(along * leg.along, 0.8f * moved) << leg.what;
        }
        if (leg.across != 0) {
            EXPECT_GT(across * leg.across, 0.8f * moved) << leg.what;
            EXPECT_GT(std::fabs(mathAngleDiffDeg(facing, r_->facing)), 45.0f) << leg.what << ": the body turned";
        }
        // The camera trails the player: it stays behind, within the follow camera's reach.
        const f32 cx = r_->pos.x - v->position.x, cz = r_->pos.z - v->position.z;
        EXPECT_LT(horizontalLength(cx, cz), 10.0f) << leg.what;
        EXPECT_GT(horizontalLength(cx, cz), 0.5f) << leg.what;
        EXPECT_NEAR(r_->focusPoint.x, r_->pos.x, 0.3f) << leg.what;
        EXPECT_NEAR(r_->focusPoint.z, r_->pos.z, 0.3f) << leg.what;
    }
    r_->psi.level[PSI_TELEKINESIS] = 0;
    *pc = saved;
}

}  // namespace
