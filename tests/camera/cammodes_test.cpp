// The player-driven modes (aim, follow, eye transitions), the data-driven ones (track,
// animation, intro), the focus cameras and the remote view.
#include "camera/camtest.h"

#include "camera/camint.h"
#include "core/ctrl.h"
#include "core/mathutil.h"
#include "cutscene/cscamera.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "props/prop.h"

#include <cmath>

namespace {

using datakit::Vec3;
using PlayerModes = CamFixture;
using TrackCameras = CamFixture;
using FocusCameras = CamFixture;
using RemoteView = CamFixture;

std::array<Vec3, 4> cameraZoneOutlineRoom1() { return datakit::cameraZoneOutline(0, 0, 10, 10, 0); }

CamPlayer* standIn(CameraRecord* cam, Vector3 feet, i32 room = 1) {
    CamPlayer* p = camPlayerOfView(cam);
    camPlayerPlace(p, &feet, room);
    return p;
}

TEST_F(PlayerModes, AimCameraSnapsBehindThePivotAndRisesOverAGuard) {
    load(bgTestRowLevel());
    CamPlayer* p = standIn(cam, {5, 0, 5});
    p->aim = {1, 0, 0};
    currentCamera = cam;
    camApplySetup(cam, camSetupAddress(3), nullptr);
    EXPECT_VEC_NEAR(cam->position, cvSub(p->headPoint, {1.1f, 0, 0}), 1e-5f) << "pivot - 1.1 x aim";
    EXPECT_VEC_NEAR(cam->aimDirection, p->aim, 1e-6f);
    // A guard standing where the eye would be: the eye looks down from over its head.
    const CamCharacter guard = {{3.9f, 0, 5}, 1.8f, false};
    const CamCharacter self = {p->position, 1.8f, true};
    const CamCharacter list[] = {self, guard};
    camCharactersSet(list, 2, 1);
    Vector3 aim = p->aim, look;
    EXPECT_EQ(camAimAvoidCharacters(&p->headPoint, &aim, &look), 1u);
    EXPECT_LT(aim.y, 0.0f) << "the aim comes from above";
    EXPECT_NEAR(cvLen(aim), 1.0f, 1e-5f);
    EXPECT_GT(look.y, aim.y) << "the view looks above the pivot";
    camCharactersSet(nullptr, 0, 0);
    EXPECT_EQ(camAimAvoidCharacters(&p->headPoint, &aim, &look), 0u);
}

// In a level without camera zones the zone update falls back to the eye camera each tick; a
// player in the ready stance keeps the aim camera it holds, so the view swings round with the
// aimed body rather than being set up afresh (and looking the old way) every tick.
TEST_F(PlayerModes, AimCameraInALevelWithoutZonesTurnsWithTheAimedLook) {
    load(bgTestRowLevel());
    CamPlayer* p = standIn(cam, {5, 0, 5});
    p->lookDirection = p->aim = {0, 0, 1};
    auto yawOf = [](const Vector3& v) { return std::atan2(v.x, v.z) * MATHS_RAD_TO_DEG; };
    // One tick of the player's choice: the zone update, then the aim camera's set-up and values.
    auto tick = [&] {
        currentCamera = cam;
        camUpdateZoneForTarget(cam, nullptr);
        if (p->aiming) {
            camSetMode(cam, 24);
            camSetSetupIndex(cam, CAM_SETUP_AIM, nullptr);
            camSetAimParams(cam, 2.2f, 0.5f, 15.0f, 12.5f, 0.0f, 20.0f, 12.5f, 0.0f, 0.0f, 0.0f);
        }
        update();
    };
    p->aiming = 1;
    for (i32 f = 0; f < 30; ++f) tick();
    ASSERT_EQ(cam->setup.get(), camSetupAddress(CAM_SETUP_AIM));
    const f32 startYaw = yawOf(cam->lookDirection);
    // The aimed body turns a degree a tick, a quarter turn.
    for (i32 f = 1; f <= 90; ++f) {
        const f32 a = static_cast<f32>(f) * MATHS_DEG_TO_RAD;
        p->lookDirection = p->aim = {std::sin(a), 0.0f, std::cos(a)};
        tick();
        ASSERT_EQ(cam->setup.get(), camSetupAddress(CAM_SETUP_AIM)) << f;
    }
    const f32 turned = mathAngleDiffDeg(startYaw, yawOf(cam->lookDirection));
    EXPECT_GT(turned, 60.0f) << "the view turns with the aim";
    EXPECT_LT(std::fabs(mathAngleDiffDeg(yawOf(cam->lookDirection), 90.0f + 12.5f)), 30.0f)
        << "and trails the look by no more than the follow lag";
    EXPECT_GT(dist(cam->position, cam->pivot), 1.0f) << "the eye stays out behind the pivot";
    // The aim let go: the level's fallback, the eye camera, takes the view.
    p->aiming = 0;
    tick();
    EXPECT_EQ(cam->setup.get(), camSetupAddress(0));
}

TEST_F(PlayerModes, AimPivotInCoverMovesAlongTheEdgeAndKeepsItsHeight) {
    load(bgTestRowLevel());
    CamPlayer* p = standIn(cam, {5, 0, 5});
    p->flags |= CAMPLAYER_COVER;
    p->coverA = {4, 0, 8};
    p->coverB = {6, 0, 8};
    p->sideLeft = 0.3f;
    p->sideRight = 0.4f;
    p->headPoint = {5, 0.5f, 5};  // crouched: below the 1.25 floor of the pivot
    p->bodyYaw = 0.0f;
    struct Case {
        f32 side;
        f32 x;
    };
    for (const Case& c : {Case{1.0f, 5.4f}, Case{-1.0f, 4.7f}}) {
        p->sideValue = c.side;
        camApplySetup(cam, camSetupAddress(3), nullptr);
        cam->flags |= CAM_FLAG_FORCE_APPLY;
        EXPECT_NEAR(p->smoothedPivot.x, c.x, 1e-5f) << c.side;
        EXPECT_NEAR(p->smoothedPivot.y, 1.25f, 1e-5f) << "raised to 1.25 above the feet";
    }
}

// The follow camera's helpers: the pivot steps back behind a body that holds someone, and the
// eye keeps out of the characters (a player's own body lifts it, another character pushes it).
TEST_F(PlayerModes, FollowPivotBehindAHoldingBodyAndTheEyeOutOfCharacters) {
    load(bgTestRowLevel());
    CamPlayer* p = standIn(cam, {5, 0, 5});
    currentCamera = cam;
    p->bodyYaw = 90.0f;
    Vector3 point = {5, 1.7f, 5};
    camPivotBehindBody(&point);
    EXPECT_VEC_NEAR(point, Vector3({5, 1.7f, 5}), 1e-6f) << "not holding: unchanged";
    p->flags |= CAMPLAYER_HOLDING;
    camPivotBehindBody(&point);
    EXPECT_VEC_NEAR(point, Vector3({4.7f, 1.7f, 5}), 1e-5f) << "0.3 back along the facing";
    p->flags &= ~CAMPLAYER_HOLDING;

    struct Case {
        const char* what;
        CamCharacter who;
        Vector3 eye, wanted;
    } cases[] = {
        // 0.5 from a player's axis: 0.04 further out in x and z, 20 % up to the head + 0.2.
        {"a player's body", {{5, 0, 5}, 1.8f, true}, {5.5f, 1.0f, 5}, {5.54f, 1.2f, 5}},
        // 0.5 from a guard's axis: 0.04 away along the line from its nearest point.
        {"a guard", {{5, 0, 5}, 1.8f, false}, {5.5f, 1.0f, 5}, {5.54f, 1.0f, 5}},
        {"a guard too far", {{5, 0, 5}, 1.8f, false}, {5.8f, 1.0f, 5}, {5.8f, 1.0f, 5}},
    };
    for (const Case& c : cases) {
        camCharactersSet(&c.who, 1, c.who.player ? 1 : 0);
        Vector3 e = c.eye;
        camFollowAvoidCharacters(&e);
        EXPECT_VEC_NEAR(e, c.wanted, 1e-5f) << c.what;
    }
    camCharactersSet(nullptr, 0, 0);
}

TEST_F(PlayerModes, FollowSpringDampsOncePerTick) {
    load(bgTestRowLevel());
    standIn(cam, {5, 0, 5});
    camSetSetupIndex(cam, 7, nullptr);
    EXPECT_EQ(cam->mode, 24u);
    struct Case {
        i32 ticks;
        f32 factor;
    };
    for (const Case& c : {Case{1, 0.7324f}, Case{2, 0.6324f * 0.6324f}}) {
        // No pull (stiffness 0): the spring only decays.
        camSetFollowParams(cam, 2.5f, 0.5f, 0, 0, 0, 0.0f, 0, 0, 0, 0);
        cam->springVelocity = {1, 0, 0};
        ticks(c.ticks);
        currentCamera = cam;
        camFollowUpdate();
        EXPECT_NEAR(cam->springVelocity.x, c.factor, 1e-5f) << c.ticks;
    }
    // The pitch kick lasts one frame.
    camSetFollowParams(cam, 2.5f, 0.5f, 0, 0, 0, 0.0f, 0, 0, 0, 0.3f);
    ticks(1);
    camFollowUpdate();
    EXPECT_EQ(cam->motion[4], 0.0f);
}

// A view's first follow set-up starts its eye at the goal behind the pivot rather than
// springing in from wherever the unused camera stood; a later one keeps the spring.
TEST_F(PlayerModes, FirstFollowSetupStartsAtItsGoal) {
    load(bgTestRowLevel());
    CamPlayer* p = standIn(cam, {5, 0, 5});
    cam->setup = nullptr;
    cam->previousSetup = nullptr;
    cam->position = {0.0f, 0.0f, 0.0f};
    camSetSetupIndex(cam, 7, nullptr);
    ASSERT_EQ(cam->mode, 24u);
    camSetFollowParams(cam, 2.5f, 0.5f, 0, 0, 0, 0.2f, 0, 0, 0, 0);
    cam->springVelocity = {0, 0, 0};
    ticks(1);
    currentCamera = cam;
    camFollowUpdate();
    const Vector3 d = cvSub(cam->position, cam->pivot);
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), 2.5f, 0.05f) << "the eye at its follow distance at once";
    EXPECT_GT(cvLenSq(cvSub(cam->position, {0.0f, 0.0f, 0.0f})), 9.0f) << "not near the unset position";
    // A second set-up springs as before.
    camSetSetupIndex(cam, 0, nullptr);
    camSetSetupIndex(cam, 7, nullptr);
    cam->position = {0.0f, 0.0f, 0.0f};
    cam->springVelocity = {0, 0, 0};
    camFollowUpdate();
    EXPECT_LT(cvLenSq(cam->position), 9.0f) << "a later set-up starts from where the camera is";
    (void)p;
}

TEST_F(PlayerModes, EyeToFollowEasesSlowAtBothEnds) {
    load(bgTestRowLevel());
    standIn(cam, {5, 0, 5});
    cam->followDistance = 2.0f;
    cam->followHeight = 0.5f;
    currentCamera = cam;
    camSetSetupIndex(cam, 8, nullptr);
    ticks(1);
    f32 last = cam->trackT, first = -1.0f, biggest = 0.0f;
    i32 frames = 0;
    while (cam->mode == 25 && frames < 200) {
        camEyeTransitionUpdate(nullptr);
        const f32 step = cam->trackT - last;
        if (first < 0.0f) first = step;
        if (step > biggest) biggest = step;
        last = cam->trackT;
        ++frames;
    }
    EXPECT_NEAR(first, 0.2f / 30.0f, 1e-6f);
    EXPECT_NEAR(biggest, 0.7f / 30.0f, 2e-3f);
    EXPECT_EQ(cam->mode, 24u) << "hands over to the follow camera";
    EXPECT_GT(frames, 60);
    EXPECT_LT(frames, 90);
}

// ---- Track, animation and intro ----

TEST_F(TrackCameras, HoldsOneKeySegmentsThenFliesKeySpans) {
    datakit::CameraTrackSegmentDesc hold, fly;
    hold.keys = {{{2, 2, 5}, {1, 0, 0}, 0}};
    hold.holdSeconds = 2.0f;
    fly.keys = {{{2, 2, 5}, {1, 0, 0}, 0.05f}, {{8, 2, 5}, {1, 0, 0}, 0.05f}, {{8, 2, 2}, {0, 0, -1}, 0.05f}};
    loadZones({datakit::cameraTrack({hold, fly}, false)}, {{}});
    CameraSetup* track = camZoneGet(0);
    currentCamera = cam;
    camApplySetup(cam, track, nullptr);
    ASSERT_EQ(cam->trackKeyCount, 1);
    i32 held = 0;
    while (cam->trackSegment == 0 && held < 300) {
        update();
        ++held;
    }
    EXPECT_EQ(held, 121) << "still for two seconds (120 ticks), the next segment on the tick after";
    EXPECT_EQ(cam->trackKeyCount, 3);
    i32 span = 0;
    while (cam->trackKey == 1 && span < 100) {
        update();
        ++span;
    }
    EXPECT_EQ(span, 20) << "rate 0.05 a tick";
    while (cam->mode == CAM_MODE_TRACK && span < 200) {
        update();
        ++span;
    }
    EXPECT_EQ(cam->setup.get(), camSetupAddress(0)) << "the track hands the view back to the eye camera";
}

TEST_F(TrackCameras, HoldAtEndStaysOnTheLastKey) {
    datakit::CameraTrackSegmentDesc fly;
    fly.keys = {{{2, 2, 5}, {1, 0, 0}, 0.1f}, {{8, 2, 5}, {1, 0, 0}, 0.1f}};
    loadZones({datakit::cameraTrack({fly}, true)}, {{}});
    currentCamera = cam;
    camApplySetup(cam, camZoneGet(0), nullptr);
    for (i32 i = 0; i < 40; ++i) update();
    EXPECT_EQ(cam->mode, CAM_MODE_TRACK);
    EXPECT_VEC_NEAR(cam->position, (Vector3{8, 2, 5}), 1e-3f);
}

TEST_F(TrackCameras, IntroPlaysIntoThePlayersEyesAndHandsBack) {
    datakit::CameraTrackSegmentDesc fly;
    fly.keys = {{{35, 3, 5}, {-1, 0, 0}, 0.1f}, {{20, 3, 5}, {-1, 0, 0}, 0.1f}, {{9, 3, 5}, {-1, 0, 0}, 0.1f}};
    loadZones({datakit::cameraTrack({fly}, false),
               datakit::cameraFixedZone(cameraZoneOutlineRoom1(), {1, 2.5f, 5}, {30, 2, 5})},
              {{}, {1}});
    standIn(cam, {5, 0, 5});
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_INTRO;
    // The intro starts on every player's view; without player records the fixture's view.
    currentCamera = cam;
    camApplySetup(cam, camZoneGet(0), nullptr);
    EXPECT_VEC_NEAR(cam->position, (Vector3{35, 3, 5}), 0.0f);
    i32 frames = 0;
    while ((g_gameSetupCurrent.flags & GAMESETUP_FLAG_INTRO) && frames < 100) {
        update();
        ++frames;
    }
    EXPECT_EQ(g_gameSetupCurrent.flags & GAMESETUP_FLAG_INTRO, 0u) << "the end of the track ends the intro";
    EXPECT_LT(frames, 40);
    const CamTrackSegment* seg = reinterpret_cast<const CamTrackSegment*>(camZoneGet(0)->table.get());
    EXPECT_VEC_NEAR(seg[0].keys[2].position, camPlayerOfView(cam)->cameraPoint, 0.0f) << "ends in the player's eyes";
    update();
    EXPECT_EQ(cam->setup.get(), camZoneGet(1)) << "back to the zone camera";
}

TEST_F(TrackCameras, IntroStartsOnThePlayersViewAndASkipHandsItBack) {
    datakit::CameraTrackSegmentDesc fly;
    fly.keys = {{{35, 3, 5}, {-1, 0, 0}, 0.01f}, {{9, 3, 5}, {-1, 0, 0}, 0.01f}};
    loadZones({datakit::cameraTrack({fly}, false),
               datakit::cameraFixedZone(cameraZoneOutlineRoom1(), {1, 2.5f, 5}, {30, 2, 5})},
              {{}, {1}});
    const i32 savedPlayers = g_gameRunningPlayers;
    g_gameRunningPlayers = 1;
    playerReset();
    CameraRecord* view = playerGet(0)->view;
    ASSERT_NE(view, nullptr);
    standIn(view, {5, 0, 5});
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_INTRO;
    camStartIntro(camZoneGet(0), 1);
    EXPECT_EQ(view->mode, CAM_MODE_TRACK);
    currentCamera = view;
    camUpdate();
    EXPECT_EQ(view->mode, CAM_MODE_TRACK) << "the zones leave a playing intro alone";
    gameEndIntro();
    EXPECT_EQ(g_gameSetupCurrent.flags & GAMESETUP_FLAG_INTRO, 0u);
    EXPECT_EQ(view->setup.get(), camSetupAddress(0));
    camUpdate();
    EXPECT_EQ(view->setup.get(), camZoneGet(1)) << "the player's camera takes its zone again";
    playerLevelEnd();
    g_gameRunningPlayers = savedPlayers;
}

TEST_F(TrackCameras, AnimationCameraNeverShowsAPointBetweenACut) {
    load(bgTestRowLevel());
    // An animation whose camera channel has frames 0 and 1 a unit apart (a cut) and frame 2
    // close to frame 1; rotation identity (looking along +x, up +y), lens 1.0 everywhere.
    // Its first channel drives a bone: the camera channel is the first of type 10.
    datakit::AnimFileIn in = datakit::cameraAnim({{{2, 2, 5}, {1, 0, 0}, 1.0f},
                                                  {{3, 2, 5}, {1, 0, 0}, 1.0f},
                                                  {{3.05f, 2, 5}, {1, 0, 0}, 1.0f}});
    datakit::AnimChannelIn bone;
    bone.keys.resize(3);
    in.channels.insert(in.channels.begin(), bone);
    const AnimData* rec = registerAnim("cuttrack_cam", in, 900);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(csCameraTrackSet(0, animGetData(54)), 0) << "nothing loaded there";
    EXPECT_EQ(csCameraTrackFrames(0), 0);
    ASSERT_EQ(csCameraTrackSet(0, rec), 1);
    EXPECT_EQ(csCameraTrackFrames(0), 3);
    f32 key[8] = {};
    csCameraTrackSample(0, 7, key);
    EXPECT_FLOAT_EQ(key[0], 3.05f) << "a frame past the end is the last";
    EXPECT_FLOAT_EQ(key[6], 1.0f) << "w";
    EXPECT_FLOAT_EQ(key[7], 1.0f) << "the lens";
    camStartAnimation(cam, 0);
    struct Step {
        i32 ticks;   // advanced before the update
        f32 x;
        bool cut;
    };
    // 0.4 of a frame past frame 0: across the cut the nearer sample; past 0.5 the next.
    currentCamera = cam;
    gameTicksF = 0.4f;
    camAnimCamerasTick();
    EXPECT_NE(cam->flags & CAM_FLAG_ANIM_CUT, 0u);
    update();
    EXPECT_NEAR(cam->position.x, 2.0f, 1e-6f);
    gameTicksF = 0.2f;
    camAnimCamerasTick();
    update();
    EXPECT_NEAR(cam->position.x, 3.0f, 1e-6f);
    gameTicksF = 0.5f;
    camAnimCamerasTick();
    EXPECT_EQ(cam->flags & CAM_FLAG_ANIM_CUT, 0u) << "frames 1 and 2 blend";
    update();
    EXPECT_NEAR(cam->position.x, 3.0f + 0.05f * 0.1f, 1e-4f);
    for (i32 i = 0; i < 10; ++i) camAnimCamerasTick();
    EXPECT_FLOAT_EQ(cam->animTime, 2.0f / 60.0f) << "held on the last frame";
    EXPECT_NEAR(cam->fov, camLensToFov(1.0f), 1e-4f);
    EXPECT_NEAR(cam->lookDirection.x, 1.0f, 1e-6f);
    EXPECT_NEAR(cam->up.y, 1.0f, 1e-6f);
    csCameraTrackSet(0, nullptr);
}

TEST_F(TrackCameras, LensToFieldOfView) {
    // 0.15 / (lens x 0.0295) x 0.612 x 3.3333333 = 1 gives 90 degrees.
    const f32 lens = 0.15f * 0.612f * 3.3333333f / 0.0295f;
    EXPECT_NEAR(camLensToFov(lens), 90.0f, 1e-3f);
    EXPECT_NEAR(camLensToFov(lens * 2.0f), 2.0f * std::atan(0.5f) * MATHS_RAD_TO_DEG, 1e-3f);
    EXPECT_EQ(camLensToFov(0.0f), 60.0f) << "no lens: the default";
}

// ---- Focus cameras ----

TEST_F(FocusCameras, ReadingPlacementAndSway) {
    load(bgTestRowLevel());
    const f32 at[3] = {6, 0.5f, 5};
    PropRecord* terminal = propCreate(834, at, nullptr, 0, 0);
    ASSERT_NE(terminal, nullptr);
    camFocusOnProp(terminal, 0, nullptr);
    // Without an active player the base is the object itself; with fraction 0 the eye stays
    // at the base and looks 0.2 below the object.
    EXPECT_VEC_NEAR(*camFocusPosition(), (Vector3{6, 0.5f, 5}), 1e-6f);
    EXPECT_VEC_NEAR(*camFocusLook(), (Vector3{0, -0.2f, 0}), 1e-6f);
    // Stick fully right for many ticks: the stick is clamped to 0.75, so the look offset is
    // 0.375 at once and the drift settles at 0.02 x 0.75 / (1 - 0.9).
    ctrlRecords[ctrlPadMap[0]].axis[1] = 1.0f;
    ctrlRecords[ctrlPadMap[0]].deadZone = 0.0f;
    ticks(1);
    for (i32 i = 0; i < 200; ++i) camFocusOnProp(terminal, 1, nullptr);
    EXPECT_NEAR(camFocusSway(0), 0.375f, 1e-6f);
    EXPECT_NEAR(camFocusSway(1), 0.15f, 1e-4f);
    ctrlRecords[ctrlPadMap[0]].axis[1] = 0.0f;
}

TEST_F(FocusCameras, TurningFocusTakesFivePercentAndStaysUnit) {
    load(bgTestRowLevel());
    const f32 at[3] = {6, 0.5f, 5};
    PropRecord* terminal = propCreate(219, at, nullptr, 0, 0);
    camFocusOnProp(terminal, 0, nullptr);
    currentCamera = cam;
    camApplySetup(cam, camSetupAddress(6), terminal);
    EXPECT_EQ(cam->mode, 23u);
    // Looking straight away from the focus: each tick takes 5 % of the difference, which
    // only shortens the direction; it stays unit and pointing the same way.
    cam->lookDirection = cvScale(cvNormal(*camFocusLook()), -1.0f);
    const Vector3 before = cam->lookDirection;
    ticks(1);
    update();
    EXPECT_NEAR(cvLen(cam->lookDirection), 1.0f, 1e-5f);
    EXPECT_VEC_NEAR(cam->lookDirection, before, 1e-5f);
    EXPECT_VEC_NEAR(cam->position, *camFocusPosition(), 0.0f);
}

TEST_F(FocusCameras, ObjectViewsAndWhoIsViewed) {
    loadZones({datakit::cameraFixedZone(cameraZoneOutlineRoom1(), {1, 2.5f, 5}, {30, 2, 5})}, {{}, {0}});
    const f32 inRoom1[3] = {5, 0.5f, 5}, outside[3] = {15, 1.5f, 5};
    PropRecord* a = propCreate(1, inRoom1, nullptr, 0, 0);
    PropRecord* b = propCreate(1, outside, nullptr, 0, 0);
    currentCamera = cam;
    camViewObject(cam, b, nullptr);
    EXPECT_EQ(cam->setup.get(), nullptr) << "outside every zone: nothing changes";
    static i32 hookRuns;
    hookRuns = 0;
    camViewObject(cam, a, [] { ++hookRuns; });
    EXPECT_EQ(cam->setup.get(), camZoneGet(0));
    EXPECT_NE(cam->flags & CAM_FLAG_OBJECT_VIEW, 0u);
    EXPECT_EQ(camZoneGet(0)->flags & 0xC00u, 0u) << "the zone's flags are restored";
    EXPECT_EQ(camReturnHookPending(), 1u);
    EXPECT_EQ(camRunSetupHook(), 1u);
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(camIsViewing(cam, a), 1u) << "its own look-at object";
    EXPECT_EQ(camIsViewing(cam, b), 0u);
    EXPECT_EQ(camIsViewing(cam, nullptr), 0u);
}

// ---- Remote view ----

TEST_F(RemoteView, AShowingOpensStaysAndFades) {
    load(bgTestRowLevel());
    camRemoteViewSetup();
    ASSERT_EQ(camRemoteViewExists(), 1u);
    CameraRecord* r = camRemoteViewGet();
    EXPECT_EQ(r->flags & CAM_FLAG_ENABLED, 0u) << "starts hidden";
    EXPECT_EQ(camRemoteViewIsFree(), 1u);
    CameraSetup& shot = *gameSetup(CameraSetup{});
    shot.mode = 3;
    shot.point[0] = {5, 2, 5};
    shot.look[0] = {9, 2, 5};
    camRemoteViewShow(&shot, 3.0f, nullptr);
    EXPECT_NE(r->flags & CAM_FLAG_ENABLED, 0u);
    EXPECT_EQ(camRemoteViewIsFree(), 0u);
    CameraSetup& other = *gameSetup(shot);
    camRemoteViewShow(&other, 1.0f, nullptr);
    EXPECT_EQ(r->setup.get(), &shot) << "a second showing while one runs is ignored";
    ticks(1);
    for (i32 i = 0; i < 179; ++i) camRemoteViewTick();
    EXPECT_NE(r->flags & CAM_FLAG_ENABLED, 0u);
    camRemoteViewTick();
    camRemoteViewTick();
    EXPECT_EQ(r->flags & CAM_FLAG_ENABLED, 0u) << "hidden once three seconds have passed";
    EXPECT_EQ(camRemoteViewIsFree(), 1u);
    // A showing of 0 s keeps the camera until it is reset.
    camRemoteViewShow(&shot, 0.0f, nullptr);
    camRemoteViewTick();
    EXPECT_NE(r->flags & CAM_FLAG_ENABLED, 0u);
    camRemoteViewReset();
    EXPECT_EQ(r->flags & CAM_FLAG_ENABLED, 0u);
    EXPECT_EQ(camRemoteViewTimer(), -1.0f);
}

TEST_F(RemoteView, ThePictureOpensFromTheTopAndFadesOut) {
    load(bgTestRowLevel());
    camRemoteViewSetup();
    CameraSetup& shot = *gameSetup(CameraSetup{});
    shot.mode = 3;
    camRemoteViewStart(&shot, 3.0f, nullptr);
    static f32 gotOut, gotIn;
    camRemoteViewSetOverlayHook([](f32 out, f32 in) {
        gotOut = out;
        gotIn = in;
    });
    struct Case {
        i32 ticksGone;
        f32 out, in;
    };
    const Case cases[] = {{15, 1.0f, 0.5f}, {60, 1.0f, 1.0f}, {165, 0.5f, 1.0f}};
    ticks(1);
    i32 gone = 0;
    for (const Case& c : cases) {
        while (gone < c.ticksGone) {
            camRemoteViewTick();
            ++gone;
        }
        gotOut = gotIn = -1.0f;
        camDrawRemoteView();
        EXPECT_NEAR(gotOut, c.out, 1e-4f) << c.ticksGone;
        EXPECT_NEAR(gotIn, c.in, 1e-4f) << c.ticksGone;
    }
}

}  // namespace
