// The sample level seen through its camera zones: a point walked down the row of rooms is
// filmed by the fixed, follow, rail, quadrilateral and Bezier zones in turn (the null
// backend records the draws through each camera), and on the sdl backend the pictures of
// two zone cameras show what their placements face.
#include "e2e/sample_folder.h"
#include "e2e/sample_bg_start.h"
#include "e2e/sample_surfaces.h"
#include "platform/dl_fixture.h"
#include "platform/dl_screen_helper.h"
#include "platform/sdl_device_helper.h"

#include "bg/bg.h"
#include "bg/bgstream.h"
#include "camera/camera.h"
#include "camera/camplayer.h"
#include "camera/camzone.h"
#include "core/preload.h"
#include "core/time.h"
#include "core/view.h"
#include "game/game.h"
#include "host/null/null_output.h"
#include "mkdata/sample_bg.h"

// The zones' description is the one mkdata writes; its one source file is built in here
// (the background's comes with the background's own test).
#include "mkdata/sample_cameras.cpp"

#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

class SampleCameras : public SampleDataFolder {
protected:
    void startIn(const char* name) {
        enterSampleFolder(name);
        if (HasFatalFailure()) return;
        preloadReset();
        std::string error;
        ASSERT_TRUE(mkdata::writeSampleBackground(".", &error)) << error;
        ASSERT_TRUE(mkdata::writeSampleCameras(".", &error)) << error;
        savedLevel_ = g_gameRunningLevel;
        savedTicks_ = gameTicks;
        savedTicksF_ = gameTicksF;
        g_gameRunningLevel = mkdata::SAMPLE_BG_LEVEL;
        cam_ = sampleBackgroundLevelStart();
        gameTicks = 1;
        gameTicksF = 1.0f;
    }
    void finish() {
        bgLevelEnd();
        currentCamera = nullptr;
        g_gameRunningLevel = savedLevel_;
        gameTicks = savedTicks_;
        gameTicksF = savedTicksF_;
        preloadReset();
        propReset();
        propDefsClear();
        leaveSampleFolder();
    }
    // The stand-in point at feet, then one frame of the view.
    void frameAt(Vector3 feet) {
        camPlayerPlace(camPlayerOfView(cam_), &feet, 0);
        currentCamera = cam_;
        viewSetCurrent(&cam_->viewport);
        camUpdate();
        bgVisibilityUpdate();
    }
    void dwellAt(Vector3 feet, i32 frames) {
        for (i32 i = 0; i < frames; ++i) frameAt(feet);
    }
    // Walks the point down the middle of the row to x, a tenth of a unit a frame.
    void walkTo(f32 x) {
        const f32 step = x > x_ ? 0.1f : -0.1f;
        for (; std::fabs(x - x_) > 0.05f; x_ += step) frameAt({x_, floorAt(x_), 5});
        x_ = x;
        frameAt({x_, floorAt(x_), 5});
    }
    f32 x_ = 3.0f;
    void drawRooms() { sampleBackgroundDrawRooms(cam_); }
    static f32 floorAt(f32 x) { return x < 10.0f ? 0.0f : 1.0f; }
    CameraRecord* cam_ = nullptr;
    i32 savedLevel_ = 0, savedTicks_ = 0;
    f32 savedTicksF_ = 0;
};

f32 dist(const Vector3& a, const Vector3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// ---- null backend ------------------------------------------------------------------------

class SampleCamerasOnNull : public SampleCameras {
protected:
    void SetUp() override {
        null_.enter();
        startIn("orvane_sample_cameras_null_");
    }
    void TearDown() override {
        finish();
        null_.leave();
    }
    NullTestBackend null_;
};

TEST_F(SampleCamerasOnNull, AWalkDownTheRowIsFilmedByEachKindOfZone) {
    ASSERT_EQ(camZoneCount(), 6);
    std::vector<i32> zones;
    for (; x_ <= 35.0f; x_ += 0.1f) {
        frameAt({x_, floorAt(x_), 5});
        const i32 z = camZoneIndexOf(cam_->setup);
        if (zones.empty() || zones.back() != z) zones.push_back(z);
    }
    EXPECT_EQ(zones, (std::vector<i32>{mkdata::SAMPLE_ZONE_FIXED, mkdata::SAMPLE_ZONE_FOLLOW, mkdata::SAMPLE_ZONE_RAIL,
                                       mkdata::SAMPLE_ZONE_QUAD, mkdata::SAMPLE_ZONE_BEZIER}));

    struct Stop {
        const char* what;
        Vector3 feet;
        u32 mode;
        Vector3 eye;      // where the zone puts the eye for that point
        i32 room;
    };
    const Stop stops[] = {
        {"fixed camera by room 1's back wall", {3, 0, 5}, 13, {1, 2.5f, 5}, 1},
        {"rail: half way along room 2", {15, 1, 5}, 14, {15, 4, 9.5f}, 2},
        {"quadrilateral: the middle of room 3", {25, 1, 5}, 15, {25, 4.5f, 5}, 3},
        {"Bezier net: the middle of room 4", {35, 1, 5}, 28, {35, 3.0f + 0.5625f, 5}, 4},
    };
    for (const Stop& s : stops) {
        walkTo(s.feet.x);
        dwellAt(s.feet, 90);
        EXPECT_EQ(cam_->mode, s.mode) << s.what;
        EXPECT_LT(dist(cam_->position, s.eye), 1e-3f) << s.what;
        EXPECT_EQ(cam_->room, s.room) << s.what;
        // The room draws go through this camera: its view puts the eye at the origin.
        nullOutputClearCalls();
        dlBeginScene();
        drawRooms();
        dlEndScene();
        ASSERT_FALSE(nullDraws().empty()) << s.what;
        const f32* mv = nullDraws().front().floats("modelview");
        ASSERT_NE(mv, nullptr);
        const Vector3& e = cam_->position;
        for (i32 k = 0; k < 3; ++k)
            EXPECT_NEAR(e.x * mv[k] + e.y * mv[4 + k] + e.z * mv[8 + k] + mv[12 + k], 0.0f, 1e-3f) << s.what;
    }
    // The rail camera looks at the point; the follow camera trails it.
    walkTo(15);
    dwellAt({15, 1, 5}, 30);
    const Vector3 focus = {15, 2.2f, 5};
    const f32 d = dist(cam_->position, focus);
    const Vector3& l = cam_->lookDirection;
    EXPECT_GT(((focus.x - cam_->position.x) * l.x + (focus.y - cam_->position.y) * l.y + (focus.z - cam_->position.z) * l.z) / d,
              0.999f)
        << "the rail camera looks at the point";
    walkTo(8);
    dwellAt({8, 0, 5}, 120);
    EXPECT_EQ(cam_->mode, 24u);
    const Vector3 pivot = cam_->pivot;
    const f32 behind = std::sqrt((pivot.x - cam_->position.x) * (pivot.x - cam_->position.x) +
                                 (pivot.z - cam_->position.z) * (pivot.z - cam_->position.z));
    EXPECT_NEAR(behind, 2.5f, 0.25f) << "the follow camera keeps its distance";
    EXPECT_LT(cam_->position.x, pivot.x) << "behind the point, which faces along +x";
}

// ---- sdl backend -------------------------------------------------------------------------


class SampleCamerasOnSdl : public SampleCameras {
protected:
    void SetUp() override {
        std::string why;
        if (!sdl_.enter(&why)) GTEST_SKIP() << why;
        startIn("orvane_sample_cameras_sdl_");
    }
    void TearDown() override {
        if (!sdl_.entered()) return;
        finish();
        sdl_.leave();
    }
    std::vector<u32> picture() {
        dlTestBeginScreen(0xFF404040u);
        dlClearDepthRect(0, 0, 640, 480);
        drawRooms();
        return dlTestReadScreen();
    }
    SdlTestBackend sdl_;
};

TEST_F(SampleCamerasOnSdl, TwoZoneCamerasShowWhatTheyFace) {
    if (HasFatalFailure()) return;
    auto at = [](const std::vector<u32>& px, i32 x, i32 y) { return px[static_cast<size_t>(y) * 640 + x] & 0xFFFFFFu; };
    // The fixed camera looks down the row along +x: through the openings the middle of the
    // picture is the far rooms' walls, the bottom room 1's boards.
    walkTo(3);
    ASSERT_EQ(cam_->mode, 13u);
    const std::vector<u32> fixed = picture();
    EXPECT_TRUE(isBoards(at(fixed, 320, 455))) << std::hex << at(fixed, 320, 455);
    EXPECT_FALSE(isBoards(at(fixed, 320, 120))) << "room 1's wall above the opening";
    // The rail camera high by room 2's far wall looks down at the point: the floor fills the
    // middle of the picture and the painted wall opposite its upper part.
    walkTo(15);
    dwellAt({15, 1, 5}, 30);
    ASSERT_EQ(cam_->mode, 14u);
    const std::vector<u32> rail = picture();
    EXPECT_TRUE(isBoards(at(rail, 320, 240))) << std::hex << at(rail, 320, 240);
    EXPECT_TRUE(isPaintedMetal(at(rail, 320, 120))) << std::hex << at(rail, 320, 120);
    EXPECT_NE(at(fixed, 320, 240), at(rail, 320, 240));
}

}  // namespace
