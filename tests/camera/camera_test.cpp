// The camera pool, the per-frame update and its common steps, and the setup switch.
#include "camera/camtest.h"

#include "camera/camint.h"
#include "props/prop.h"

#include <cmath>

namespace {

using CameraPool = CamFixture;
using CameraUpdate = CamFixture;
using CameraSetups = CamFixture;

TEST_F(CameraPool, SixteenRecordsAndTheLastFreedIsReusedFirst) {
    // The fixture holds camera 0; fifteen more fill the pool.
    std::vector<CameraRecord*> got = {cam};
    // The index follows the order of allocation, with the fixture's camera at 0.
    for (i32 i = 1; i < CAM_POOL_SIZE; ++i) got.push_back(camAlloc(0));
    for (i32 i = 0; i < CAM_POOL_SIZE; ++i) {
        ASSERT_NE(got[i], nullptr) << i;
        EXPECT_EQ(got[i]->index, i);
    }
    EXPECT_EQ(camAlloc(0), nullptr) << "the seventeenth";
    EXPECT_EQ(got[1]->flags, 0x80000011u);
    EXPECT_EQ(cam->flags, 0x80004013u) << "a player camera";
    // Clearing the flags gives a record back, since bit 31 is what marks it as taken.
    got[3]->flags = 0;
    got[9]->flags = 0;
    EXPECT_EQ(camAlloc(0), got[9]) << "the last record with bit 31 clear";
    EXPECT_EQ(camAlloc(0), got[3]);
    EXPECT_EQ(camAlloc(0), nullptr);
    // Record 3 has been used before, so these values show that allocation fills in the defaults
    // again.
    EXPECT_EQ(got[3]->fov, 60.0f) << "set up again";
    EXPECT_EQ(got[3]->bufferIndex, 1);
}

TEST_F(CameraPool, ModeOverrideAndSnap) {
    struct Case {
        u32 override_, mode;
        bool snap;
    };
    // Only the pair with neither an override nor mode 13 snaps. It comes first, so the next case
    // also shows that the flag is taken off again, not merely left unset.
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {0, 13, false}, {9, 0, false}};
    for (const Case& c : cases) {
        camSetOverride(c.override_);
        // Cleared by hand so that the last check can only pass if camSetMode() turns the flag on.
        cam->flags &= ~CAM_FLAG_ENABLED;
        // The result is the override in force, not the mode: override 0 with mode 13 returns 0.
        EXPECT_EQ(camSetMode(cam, c.mode), c.override_);
        EXPECT_EQ((cam->flags & CAM_FLAG_SNAP) != 0, c.snap) << c.override_ << " " << c.mode;
        EXPECT_NE(cam->flags & CAM_FLAG_ENABLED, 0u);
    }
    camSetOverride(0);
    // A scripted override forgets every setup, so the same setup applies again.
    CameraSetup& s = *gameSetup(CameraSetup{});
    s.mode = 16;
    camApplySetup(cam, &s, nullptr);
    EXPECT_EQ(cam->setup.get(), &s);
    camSetOverride(CAM_OVERRIDE_SCRIPTED);
    EXPECT_EQ(cam->setup.get(), nullptr);
    camSetOverride(0);
}

TEST_F(CameraPool, FrameTicksOutsideCutscenesAreTheGameTicks) {
    struct Case {
        i32 ticks;
        f32 ticksF;
    };
    // The middle case is a frame shorter than a tick: the whole count is 0 while the fractional
    // one is 0.5, so neither function may derive its result from the other's counter.
    for (const Case& c : {Case{3, 3.0f}, Case{0, 0.5f}, Case{1, 1.0f}}) {
        gameTicks = c.ticks;
        gameTicksF = c.ticksF;
        EXPECT_EQ(camFrameTicks(), c.ticks);
        EXPECT_EQ(camFrameTicksF(), c.ticksF);
    }
}

TEST_F(CameraPool, ProjectionFrustumAndZoom) {
    load(bgTestRowLevel());
    look({5, 2, 5}, {15, 2, 5});
    // The default field of view is 60 degrees and vertical, so its half is 30. The horizontal
    // tangent is widened by the screen's shape: 0.577 * 640 / 480 = 0.770.
    EXPECT_NEAR(cam->tanHalfFov, std::tan(30.0f * MATHS_DEG_TO_RAD), 1e-6f);
    EXPECT_NEAR(cam->tanHalfFovX, cam->tanHalfFov * 640.0f / 480.0f, 1e-5f);
    struct Case {
        const char* what;
        Vector3 centre;
        f32 radius;
        u32 inside;
    };
    // Half the height of the view 10 units ahead: 10 * tan(30) = 5.77. With the eye at height 2
    // the top plane is at 7.77 there, and the "above" case at 7.87 lies just outside.
    const f32 side = 10.0f * std::tan(30.0f * MATHS_DEG_TO_RAD);
    // The radius decides the cases near a plane: a centre 1 unit behind the eye with radius 1.5
    // still reaches 0.5 in front of it, while one 5 units behind with radius 0.5 does not.
    const Case cases[] = {
        {"ahead", {15, 2, 5}, 0.0f, 1},
        {"behind", {0, 2, 5}, 0.5f, 0},
        {"behind but large", {4, 2, 5}, 1.5f, 1},
        {"the eye, on every side plane, radius 0", {5, 2, 5}, 0.0f, 1},
        {"above the top plane", {15, 2.1f + side, 5}, 0.0f, 0},
        {"beyond the far plane", {5 + 1801.0f, 2, 5}, 0.5f, 0},
        {"far above the view", {15, 30, 5}, 1.0f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(camSphereInFrustum(&cam->frustum[0][0], &c.centre, c.radius, nullptr), c.inside) << c.what;
    // Starts at a value the call should not give, so an output left unwritten shows up.
    f32 depth = -1.0f;
    const Vector3 ahead = {15, 2, 5};
    EXPECT_EQ(camSphereInFrustum(&cam->frustum[0][0], &ahead, 0.5f, &depth), 1u);
    // The radius comes off the distance of the centre, so the depth is that of the sphere's
    // nearest point: 10 + 0.15 - 0.5 = 9.65.
    EXPECT_NEAR(depth, 10.0f + 0.15f - 0.5f, 1e-4f) << "how far in front of the near plane";
    cam->zoomFovMin = 20.0f;
    cam->zoomFovMax = 60.0f;
    cam->zoomFov = 30.0f;
    // The fraction grows as the view narrows: (60 - 30) / (60 - 20) = 0.75.
    EXPECT_FLOAT_EQ(camZoomFraction(cam), 0.75f);
    cam->zoomFovMax = 20.0f;
    // Equal limits leave a range of zero, which must give 0 and not a division by it.
    EXPECT_EQ(camZoomFraction(cam), 0.0f);
}

TEST_F(CameraPool, ScreenCamerasTakeTheNewScreenAfterAModeChange) {
    CameraRecord* texture = camAlloc(0);
    // Swapping the flags makes this a render-texture camera, the kind camScreenResized() has to
    // pass over.
    texture->flags = (texture->flags & ~CAM_FLAG_SCREEN) | CAM_FLAG_TEXTURE;
    viewSetRect(&texture->viewport, 0, 0, 256, 256);
    // A depth range of its own for the screen camera, so that a resize which set the viewport up
    // from scratch would be noticed.
    viewSetDepth(&cam->viewport, 100.0f, -100.0f, 256.0f);
    g_currentMode = {800, 600, 60};
    viewInit();
    viewReset();
    camScreenResized(800, 600);
    EXPECT_EQ(cam->viewport.width, 800);
    EXPECT_EQ(cam->viewport.height, 600);
    EXPECT_EQ(cam->viewport.depthBase, 100.0f) << "the camera's depth range stays";
    // The rectangle from 0 to 256 counts both ends, hence 257.
    EXPECT_EQ(texture->viewport.width, 257) << "a render-texture camera keeps its texture's rectangle";
}

TEST_F(CameraUpdate, MatricesOfTheFrameBeforeStayInTheOtherBuffer) {
    load(bgTestRowLevel());
    look({5, 2, 5}, {15, 2, 5});
    // Both the address and a copy of the contents are kept: the address shows that the second
    // update moved to another buffer, the copy that it did not write into the first.
    const Matrix4* first = cam->view;
    const Matrix4 kept = *first;
    look({5, 2, 5}, {5, 2, 0});
    EXPECT_NE(cam->view.get(), first);
    EXPECT_EQ(std::memcmp(first, &kept, sizeof kept), 0) << "the first update's view is intact";
    EXPECT_NE(std::memcmp(cam->view.get(), &kept, sizeof kept), 0);
    EXPECT_NE(cam->flags & CAM_FLAG_UPDATED, 0u);
}

TEST_F(CameraUpdate, StillModesOnlyRunTheCommonSteps) {
    load(bgTestRowLevel());
    // None of these modes moves the camera by itself. The position must come through update()
    // exactly, hence the tolerance of 0, while the direction is allowed some rounding.
    for (u32 mode : {5u, 8u, 12u, 16u, 20u}) {
        camSetMode(cam, mode);
        const Vector3 eye = {4, 2, 6};
        camPlaceAt(cam, &eye, 0);
        cam->lookDirection = {0, 0, -1};
        update();
        EXPECT_VEC_NEAR(cam->position, eye, 0.0f);
        EXPECT_VEC_NEAR(cam->lookDirection, (Vector3{0, 0, -1}), 1e-6f);
    }
}

TEST_F(CameraUpdate, FromAnObjectAlongItsFacing) {
    load(bgTestRowLevel());
    const f32 at[3] = {4, 2, 5};
    PropRecord* monitor = propCreate(1, at, nullptr, 0, 0);
    ASSERT_NE(monitor, nullptr);
    monitor->yaw = 90.0f;
    camSetSetupIndex(cam, 2, monitor);
    update();
    EXPECT_VEC_NEAR(cam->position, (Vector3{4, 2, 5}), 0.0f);
    EXPECT_VEC_NEAR(cam->lookDirection, (Vector3{1, 0, 0}), 1e-5f) << "a yaw of 90 degrees faces +x";
    // The setup is not applied again: update() reads the object's angles each time. A negative
    // pitch looks up, and sin(30) gives the 0.5.
    monitor->pitch = -30.0f;
    update();
    EXPECT_NEAR(cam->lookDirection.y, 0.5f, 1e-5f) << "pitched up by 30 degrees";
}

TEST_F(CameraUpdate, KickDecaysOncePerTickAndNotWithoutTicks) {
    load(bgTestRowLevel());
    camSetMode(cam, 16);
    const Vector3 eye = {5, 2, 5};
    camPlaceAt(cam, &eye, 0);
    cam->lookDirection = {0, 0, 1};
    camSetKick(cam, 0.2f, 0.5f, 8.0f, 0.5f);
    camSetShake(cam, 1.0f, 0.1f, 0.0f);
    struct Step {
        i32 ticks;
        f32 pitch, back, shake;
    };
    // The rows add up, since the camera is not reset between them. Each tick halves both kicks, so
    // the pitch goes 8, 4, then 1 after two more ticks, and takes 1/60 s off the shake time, 3/60
    // in all by the last row.
    const Step steps[] = {{0, 8.0f, 0.2f, 1.0f}, {1, 4.0f, 0.1f, 1.0f - 1.0f / 60.0f}, {2, 1.0f, 0.025f, 1.0f - 3.0f / 60.0f}};
    for (const Step& s : steps) {
        ticks(s.ticks);
        update();
        EXPECT_FLOAT_EQ(cam->kickPitch, s.pitch) << s.ticks;
        EXPECT_FLOAT_EQ(cam->kickBack, s.back) << s.ticks;
        EXPECT_NEAR(cam->shakeTime, s.shake, 1e-6f) << s.ticks;
    }
    camStopShake(cam);
    // A null camera is accepted, and the shake just stopped on `cam` must stay at 0.
    camSetShake(nullptr, 1, 1, 1);
    EXPECT_EQ(cam->shakeTime, 0.0f);
}

TEST_F(CameraUpdate, TiltPitchesTheViewAndOverTheTopFlipsTheFrame) {
    load(bgTestRowLevel());
    camSetMode(cam, 16);
    const Vector3 eye = {5, 2, 5};
    camPlaceAt(cam, &eye, 0);
    cam->lookDirection = {0, 0, 1};
    // One unit of tilt is 45 degrees, which turns +z halfway up to +y.
    cam->tilt[1] = 1.0f;
    update();
    EXPECT_VEC_NEAR(cam->finalLookDirection, (Vector3{0, std::sqrt(0.5f), std::sqrt(0.5f)}), 1e-5f);
    EXPECT_GT(cam->up.y, 0.0f);
    // Three times 45 degrees turns the view past the vertical: up and right flip.
    cam->tilt[1] = 3.0f;
    update();
    // At 135 degrees the forward part is cos(135) = -0.707, so the view now points backwards.
    EXPECT_LT(cam->finalLookDirection.z, 0.0f);
    EXPECT_LT(cam->up.y, 0.0f) << "flipped";
    // Straight up: the up vector comes from the right vector, never a zero vector.
    cam->tilt[1] = 0.0f;
    cam->lookDirection = {0, 1, 0};
    update();
    // A cross product with the vertical axis would be zero for this view, so it is the lengths
    // that are checked.
    EXPECT_NEAR(cvLen(cam->up), 1.0f, 1e-5f);
    EXPECT_NEAR(cvLen(cam->right), 1.0f, 1e-5f);
}

// ---- Setups ----

CameraSetup fixedSetup(u32 mode, u32 flags, Vector3 eye, Vector3 look) {
    // The fields not set here stay zero. Only the first eye and look points are filled in.
    CameraSetup s{};
    s.mode = mode;
    s.flags = flags;
    s.point[0] = eye;
    s.look[0] = look;
    return s;
}

TEST_F(CameraSetups, SameSetupOnlyAppliesAgainWhenAsked) {
    load(bgTestRowLevel());
    // The camera holds a pointer to this setup, so the edits made through `a` below reach it
    // directly.
    CameraSetup& a = *gameSetup(fixedSetup(3, 0, {2, 2, 5}, {9, 2, 5}));
    camApplySetup(cam, &a, nullptr);
    ASSERT_EQ(cam->setup.get(), &a);
    EXPECT_EQ(cam->previousSetup.get(), nullptr);
    EXPECT_VEC_NEAR(cam->position, a.point[0], 0.0f) << "the first setup cuts";
    a.point[0] = {3, 2, 5};
    camApplySetup(cam, &a, nullptr);
    EXPECT_EQ(cam->previousSetup.get(), nullptr) << "already current: nothing";
    // The first flag lets a current setup through again; the second makes it cut, so the new
    // position can be checked without an update.
    a.flags = CAMSETUP_REAPPLY | CAMSETUP_ALWAYS_CUT;
    camApplySetup(cam, &a, nullptr);
    // Shows that the setup really was applied: going from `a` to `a` makes it the previous one
    // too.
    EXPECT_EQ(cam->previousSetup.get(), &a);
    EXPECT_VEC_NEAR(cam->position, (Vector3{3, 2, 5}), 0.0f);
    a.flags = CAMSETUP_ALWAYS_CUT;
    a.point[0] = {4, 2, 5};
    // The setup no longer carries the reapply flag, so only this flag on the camera gets it
    // applied.
    cam->flags |= CAM_FLAG_FORCE_APPLY;
    camApplySetup(cam, &a, nullptr);
    EXPECT_VEC_NEAR(cam->position, (Vector3{4, 2, 5}), 0.0f);
    EXPECT_EQ(cam->flags & CAM_FLAG_FORCE_APPLY, 0u) << "one shot";
    // A null camera or a null setup only has to return without a crash.
    camApplySetup(nullptr, &a, nullptr);
    camApplySetup(cam, nullptr, nullptr);
}

TEST_F(CameraSetups, CutOrBlendBetweenShots) {
    load(bgTestRowLevel());
    struct Case {
        const char* what;
        u32 prevMode, prevFlags, mode, flags;
        bool cut;
    };
    // Flag 0x1 cuts only when both setups carry it, 0x400 when either does. The other rows depend
    // on the two modes: 24 into 13 cuts, but 24 into 3 blends.
    const Case cases[] = {
        {"fixed to fixed", 3, 0, 3, 0, false},
        {"both with the pair flag", 3, 0x1, 3, 0x1, true},
        {"one with the pair flag", 3, 0x1, 3, 0, false},
        {"always cut out of", 3, 0x400, 3, 0, true},
        {"always cut into", 3, 0, 3, 0x400, true},
        {"out of the aim camera", 19, 0, 3, 0, true},
        {"zone to zone", 13, 0, 13, 0, false},
        {"follow into a zone", 24, 0, 13, 0, true},
        {"follow into a fixed shot", 24, 0, 3, 0, false},
        {"out of a hold-still focus", 21, 0, 3, 0, true},
    };
    for (const Case& c : cases) {
        CameraSetup& a = *gameSetup(fixedSetup(c.prevMode, c.prevFlags, {2, 2, 5}, {9, 2, 5}));
        CameraSetup& b = *gameSetup(fixedSetup(c.mode, c.flags, {6, 2.5f, 5}, {9, 2, 5}));
        // Written directly, so that each case starts from the same state whatever the case before
        // left behind.
        cam->setup = &a;
        cam->previousSetup = nullptr;
        const Vector3 start = {2, 2, 5};
        camPlaceAt(cam, &start, 0);
        camApplySetup(cam, &b, nullptr);
        // No update runs in between: a cut has already placed the camera at the new eye, about 4
        // units away, while a blend has not yet moved it.
        const bool moved = dist(cam->position, start) > 1e-4f;
        EXPECT_EQ(moved, c.cut) << c.what;
    }
    // The camera's one-shot cut flag.
    CameraSetup& a = *gameSetup(fixedSetup(3, 0, {2, 2, 5}, {9, 2, 5}));
    CameraSetup& b = *gameSetup(fixedSetup(3, 0, {6, 2, 5}, {9, 2, 5}));
    cam->setup = &a;
    // The same modes and flags blend in the first row of the table, so the cut comes from this
    // flag alone.
    cam->flags |= CAM_FLAG_CUT_NEXT;
    camApplySetup(cam, &b, nullptr);
    EXPECT_VEC_NEAR(cam->position, b.point[0], 0.0f);
    EXPECT_EQ(cam->flags & CAM_FLAG_CUT_NEXT, 0u);
}

TEST_F(CameraSetups, BlendGlidesAtFifteenUnitsASecond) {
    load(bgTestRowLevel());
    CameraSetup& a = *gameSetup(fixedSetup(3, 0, {2, 2, 5}, {9, 2, 5}));
    CameraSetup& b = *gameSetup(fixedSetup(3, 0, {5, 2, 5}, {9, 2, 5}));
    camApplySetup(cam, &a, nullptr);
    update();
    camApplySetup(cam, &b, nullptr);
    ticks(2);
    update();
    // Two ticks at 15 units a second make 15 * 2 / 60 = 0.5, so x goes from 2 to 2.5.
    EXPECT_NEAR(cam->position.x, 2.5f, 1e-5f);
    EXPECT_EQ(cam->motionAmount, 1.0f) << "half a unit in a frame: at most 1";
    // The 2.5 units left take five updates at 0.5 each; the others pass with the camera at rest,
    // which brings the motion amount back to 0.
    for (i32 i = 0; i < 10; ++i) update();
    EXPECT_VEC_NEAR(cam->position, b.point[0], 1e-5f);
    EXPECT_EQ(cam->motionAmount, 0.0f) << "arrived and still";
}

TEST_F(CameraSetups, MotionAmountIsZeroOnTheFirstUpdate) {
    load(bgTestRowLevel());
    CameraSetup& a = *gameSetup(fixedSetup(3, 0, {2, 2, 5}, {9, 2, 5}));
    camApplySetup(cam, &a, nullptr);
    cam->lookDirection = {0, 0, 1};
    update();
    EXPECT_EQ(cam->motionAmount, 0.0f) << "no previous frame yet, although the view turned";
    // Set by the first update, so that a later one knows it has a frame to compare with.
    EXPECT_NE(cam->flags & CAM_FLAG_HAS_PREVIOUS, 0u);
}

TEST_F(CameraSetups, ZoneDrawWordAndAimMarks) {
    load(bgTestRowLevel());
    CameraSetup& zone = *gameSetup(fixedSetup(13, 0, {2, 2, 5}, {9, 2, 5}));
    camApplySetup(cam, camSetupAddress(3), nullptr);
    EXPECT_NE(cam->flags & CAM_FLAG_INTO_AIM, 0u);
    // Read while the aim setup is current, to compare with after the switch to the zone.
    const u32 word = camGetZoneDrawWord();
    camApplySetup(cam, &zone, nullptr);
    EXPECT_NE(cam->flags & CAM_FLAG_FROM_AIM, 0u) << "from the aim camera into a zone";
    EXPECT_EQ(camGetZoneDrawWord(), word) << "the draw word is left alone";
    // Returns the word as it was before the change.
    EXPECT_EQ(camSetZoneDrawBits(0x8001), word);
    EXPECT_EQ(camGetZoneDrawWord() & 0xFFFF, 0xE001u);
}

TEST_F(CameraSetups, EyeToFollowRewritesItsRowEachTime) {
    load(bgTestRowLevel());
    // The second distance shows that the row is written anew and not only filled in once.
    for (f32 d : {2.0f, 3.5f}) {
        cam->followDistance = d;
        cam->followHeight = 0.5f;
        // On the second pass setup 8 is already current and would be skipped without this flag,
        // leaving the row at the old distance.
        cam->flags |= CAM_FLAG_FORCE_APPLY;
        camSetSetupIndex(cam, 8, nullptr);
        const CameraSetup* row = camSetupAddress(8);
        // The row follows the camera's follow values, which must therefore be set before the setup
        // is applied. For a distance of 2 the two points lie at z = -2 and -1.6, for 3.5 at -3.5
        // and -3.1.
        EXPECT_VEC_NEAR(row->point[2], (Vector3{0, 0.5f, -d}), 0.0f);
        EXPECT_VEC_NEAR(row->point[3], (Vector3{0, 1.0f, -d + 0.4f}), 1e-6f);
        EXPECT_EQ(cam->mode, 25u);
        EXPECT_EQ(cam->trackT, 0.0f);
    }
    // An index without a setup gives null, which camApplySetup() accepts.
    EXPECT_EQ(camSetupAddress(10), nullptr);
}

}  // namespace
