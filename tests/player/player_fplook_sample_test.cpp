// The first-person look on the sample level, run headless from fed keys and mouse moves with the
// sample configuration: V takes the view into the eyes, where the camera's eye set-up marks the
// player as aiming in first person, and the mouse and the look keys (the arrows) then turn the
// body's facing; V again brings the third-person camera back, which the mouse turns as before.
#include "player/player_fixture.h"

#include "camera/camera.h"
#include "camera/camplayer.h"
#include "core/ctrl.h"
#include "player/playeraim.h"

#include <cmath>
#include <functional>

namespace {

constexpr u8 KEY_V = 0x2F, KEY_LEFT = 0xCB, KEY_RIGHT = 0xCD;

f32 turnOf(f32 from, f32 to) {
    f32 d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

// The view's heading in degrees, measured the way the body's facing is (atan2(x, z)).
f32 viewHeading(const CameraRecord* v) { return std::atan2(v->lookDirection.x, v->lookDirection.z) * 57.29578f; }

class PlayerFpLookSample : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        ASSERT_TRUE(loadSampleConfig("orvane-fplook.cfg"));
        bindMoveKeys(r_);
        runFrames(90);
    }
    void press(u8 key) {
        runFrames({flowKeyDown(key)});
        runFrames({flowKeyUp(key)});
    }
    void sweep(i32 frames, i32 dx, i32 dy = 0) {
        FlowInput in;
        in.dx = dx;
        in.dy = dy;
        runFrames(std::vector<FlowInput>(static_cast<size_t>(frames), in));
    }
    void hold(u8 key, i32 frames) {
        runFrames({flowKeyDown(key)});
        runFrames(frames - 1);
        runFrames({flowKeyUp(key)});
    }
    bool eyeAim() const { return (r_->flags & PLAYER_FLAG_FIRST_PERSON_AIM) != 0; }
};

// How far the sweep turns the body's facing and the view's heading, in degrees.
struct Turn {
    f32 facing, view;
};

TEST_F(PlayerFpLookSample, TheMouseAndTheLookKeysTurnTheFirstPersonViewAndTheThirdPersonCameraTurnsAsBefore) {
    ASSERT_FALSE(eyeAim()) << "the level starts in third person";
    CameraRecord* view = playerGetView(r_);
    ASSERT_NE(view, nullptr);
    const auto measure = [&](const std::function<void()>& input) {
        const f32 facing = r_->facing, heading = viewHeading(view);
        input();
        runFrames(20);
        return Turn{turnOf(facing, r_->facing), turnOf(heading, viewHeading(view))};
    };
    // The share of a turn towards where the view's right was before it.
    const auto rightward = [&](const std::function<void()>& input) {
        ASSERT_TRUE(view->cameraToWorld);
        const f32* m = view->cameraToWorld.get()->m;
        const f32 rx = m[0], rz = m[2];
        input();
        runFrames(20);
        const f32 side = view->lookDirection.x * rx + view->lookDirection.z * rz;
        EXPECT_GT(side, 0.15f) << "the view turned right";
    };
    const auto mouseSweep = [&] { sweep(30, 15); };

    // Third person: what the sweep does there (the start room's camera is a fixed zone shot).
    const Turn third = measure(mouseSweep);
    EXPECT_NEAR(third.facing, 0.0f, 0.5f) << "the mouse does not turn the body in third person";

    press(KEY_V);
    runFrames(40);
    ASSERT_TRUE(playerIsFirstPerson(r_));
    EXPECT_TRUE(eyeAim()) << "the eye camera marks the player as aiming in first person";
    const CamPlayer* block = camPlayerGet(r_);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->flags & CAMPLAYER_EYE_FOLLOWS) << "the camera's block agrees with the record";

    const Turn still = measure([] {});
    EXPECT_NEAR(still.facing, 0.0f, 0.5f) << "no turn without input";
    EXPECT_NEAR(still.view, 0.0f, 0.5f);

    // The mouse and the right arrow turn the view right; the left arrow turns it left.
    const Turn mouse = measure(mouseSweep);
    EXPECT_GT(std::fabs(mouse.facing), 10.0f) << "the mouse turns the body in first person";
    EXPECT_NEAR(mouse.view, mouse.facing, 3.0f) << "and the eye turns with it";
    rightward(mouseSweep);
    const Turn right = measure([&] { hold(KEY_RIGHT, 30); });
    EXPECT_GT(right.facing * mouse.facing, 0.0f) << "the right arrow turns as the mouse to the right did";
    EXPECT_GT(std::fabs(right.facing), 10.0f);
    const Turn left = measure([&] { hold(KEY_LEFT, 30); });
    EXPECT_LT(left.facing * mouse.facing, 0.0f) << "the left arrow turns the other way";
    EXPECT_GT(std::fabs(left.facing), 10.0f);

    // Back in third person: the mark is gone and the sweep does what it did before.
    press(KEY_V);
    runFrames(40);
    ASSERT_FALSE(playerIsFirstPerson(r_));
    EXPECT_FALSE(eyeAim());
    EXPECT_FALSE(block->flags & CAMPLAYER_EYE_FOLLOWS);
    const Turn again = measure(mouseSweep);
    EXPECT_NEAR(again.facing, third.facing, 0.5f);
    EXPECT_NEAR(again.view, third.view, 2.0f);
}

// The view's pitch in degrees: up is +.
f32 viewPitch(const CameraRecord* v) {
    const Vector3& d = v->lookDirection;
    return std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * 57.29578f;
}

// In first person the mouse's up and down tilt the eye camera as its left and right turn it, at
// the vertical look rate (half the horizontal one), and no further than the pitch limit, 80
// degrees above or below level; the vertical sweep leaves the heading alone. The pitch is the
// first person's own: the third-person camera looks as it did before.
TEST_F(PlayerFpLookSample, TheMouseUpAndDownPitchesTheFirstPersonViewWithinItsLimitsAndNotTheThirdPersonCamera) {
    CameraRecord* view = playerGetView(r_);
    ASSERT_NE(view, nullptr);
    runFrames(20);
    const Vector3 thirdBefore = view->lookDirection;
    sweep(30, 0, 15);
    runFrames(20);
    EXPECT_NEAR(viewPitch(view), std::atan2(thirdBefore.y, std::hypot(thirdBefore.x, thirdBefore.z)) * 57.29578f, 0.5f)
        << "in third person the sweep down does not tilt the camera";

    press(KEY_V);
    runFrames(40);
    ASSERT_TRUE(eyeAim());
    const f32 level = viewPitch(view);
    EXPECT_NEAR(level, 0.0f, 1.0f) << "the eyes start level";
    // The sideways sweep's turn is the measure: the vertical rate is half the horizontal.
    f32 facing = r_->facing;
    sweep(30, 15);
    runFrames(20);
    const f32 turn = std::fabs(turnOf(facing, r_->facing));
    ASSERT_GT(turn, 10.0f);
    sweep(30, -15);
    runFrames(20);

    struct Step {
        const char* what;
        i32 dy;
        f32 pitch;  // expected view pitch after the sweep, in degrees
    };
    const Step steps[] = {
        {"the mouse down lowers the view", 15, -0.5f * turn},
        {"the mouse up brings it back to level", -15, 0.0f},
        {"the mouse up raises it", -15, 0.5f * turn},
        {"and down again to level", 15, 0.0f},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        facing = r_->facing;
        const f32 heading = viewHeading(view);
        sweep(30, 0, st.dy);
        runFrames(20);
        EXPECT_NEAR(viewPitch(view), st.pitch, 1.0f);
        EXPECT_NEAR(viewPitch(view), r_->aimPitch, 0.5f) << "the eyes look along the aim's pitch";
        EXPECT_NEAR(turnOf(facing, r_->facing), 0.0f, 0.5f) << "the vertical sweep does not turn the body";
        EXPECT_NEAR(turnOf(heading, viewHeading(view)), 0.0f, 0.5f);
    }
    // A long sweep stops at the pitch limit, both ways.
    sweep(240, 0, 30);
    runFrames(20);
    EXPECT_NEAR(viewPitch(view), -80.0f, 0.5f) << "no lower than the limit";
    sweep(480, 0, -30);
    runFrames(20);
    EXPECT_NEAR(viewPitch(view), 80.0f, 0.5f) << "no higher than the limit";

    // Back in third person the camera looks as it did, whatever the eyes' pitch was.
    press(KEY_V);
    runFrames(40);
    ASSERT_FALSE(playerIsFirstPerson(r_));
    EXPECT_NEAR(view->lookDirection.x, thirdBefore.x, 0.02f);
    EXPECT_NEAR(view->lookDirection.y, thirdBefore.y, 0.02f);
    EXPECT_NEAR(view->lookDirection.z, thirdBefore.z, 0.02f);
}

// The eye set-up is also the view of a room without camera zones and the hand-back at an intro's
// end, where the body is seen: there it leaves the aiming mark alone; a player who goes into
// first person while it is already the view's set-up is still marked.
TEST_F(PlayerFpLookSample, TheEyeSetUpMarksAimingOnlyInFirstPerson) {
    CameraRecord* view = playerGetView(r_);
    ASSERT_NE(view, nullptr);
    camSetSetupIndex(view, 0, r_->chrProp);
    ASSERT_EQ(view->setup.get(), camSetupAddress(0));
    EXPECT_FALSE(eyeAim()) << "third person through the eye set-up: no aiming mark";
    playerEnterFirstPerson(r_);
    runFrames(1);
    ASSERT_TRUE(playerIsFirstPerson(r_));
    EXPECT_EQ(view->setup.get(), camSetupAddress(0));
    EXPECT_TRUE(eyeAim()) << "the eye set-up already the view's: first person still marks aiming";
    const f32 before = r_->facing;
    sweep(30, 15);
    EXPECT_GT(std::fabs(turnOf(before, r_->facing)), 10.0f) << "and the mouse turns the view";
}

}  // namespace
