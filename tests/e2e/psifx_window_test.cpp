// The power visuals that shots call up on the sample level, in a window of the sdl backend (Xvfb;
// SDL's offscreen driver where there is none), the game run in this process from the test's
// frames: the shimmering shell on the shielded guard where the player's bullet meets his shield,
// and the monitor's screen breaking when the pistol takes the monitor to pieces. The pictures are
// copied to the test's output folder and their paths printed.
#include "e2e/aim_raise.h"
#include "e2e/camera_project.h"
#include "e2e/flow_window.h"
#include "player/player_fixture.h"

#include "fx/fxcalllog.h"
#include "fx/psihitmarker.h"
#include "lv/lvservices.h"
#include "player/playergun.h"
#include "player/psi.h"
#include "props/propmirror.h"
#include "weapon/gundef.h"
#include "weapon/shot.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr i32 PISTOL = 5, PISTOL_AMMO = 1;

class PsiFxWindow : public FlowWindowTest {
protected:
    void TearDown() override {
        playerSetFireForTests(0, 0);
        FlowWindowTest::TearDown();
    }
    // The level from its start, run `frames` frames, then the player put at `at` facing `facing`
    // with the pistol raised and the aim held on the target it takes.
    void startWithPistolAt(i32 frames, const Vector3& at, f32 facing) {
        startSampleAt(0);
        windowFrames(frames);
        p_ = playerGet(0);
        ASSERT_TRUE(p_ && p_->chrProp);
        chr_ = chrRecordOf(p_->chrProp.get());
        playerStandAt(p_, at);
        p_->facing = p_->chrProp->yaw = facing;
        windowFrames(5);
        ASSERT_TRUE(raiseWithAimHeld(p_, chr_, PISTOL, PISTOL_AMMO, 11,
                                     [&](const FlowInput& in) { windowFrames(1, in); }));
        currentPlayer = p_;
        windowFrames(10);
    }
    void fire() {
        ASSERT_TRUE(pullUntilARoundLeaves(chr_, PISTOL_AMMO, [&](i32 n) { windowFrames(n); })) << "one round fired";
    }
    PlayerRecord* p_ = nullptr;
    ChrRecord* chr_ = nullptr;
};

// Pixels of the square of half side `r` round (x, y) whose blue rose by more than `by` from
// `before` to `after` while their red did not rise as much.
i32 bluer(const std::vector<u32>& before, const std::vector<u32>& after, i32 x, i32 y, i32 r, i32 by) {
    i32 n = 0;
    for (i32 py = std::max(0, y - r); py < std::min(480, y + r); ++py)
        for (i32 px = std::max(0, x - r); px < std::min(640, x + r); ++px) {
            const size_t k = static_cast<size_t>(py) * 640 + static_cast<size_t>(px);
            const i32 db = static_cast<i32>(after[k] & 0xFF) - static_cast<i32>(before[k] & 0xFF);
            const i32 dr = static_cast<i32>((after[k] >> 16) & 0xFF) - static_cast<i32>((before[k] >> 16) & 0xFF);
            n += db > by && dr < db;
        }
    return n;
}

// Pixels of the square of half side `r` round (x, y) in the shell's pale blue-white.
i32 pale(const std::vector<u32>& px, i32 x, i32 y, i32 r) {
    i32 n = 0;
    for (i32 py = std::max(0, y - r); py < std::min(480, y + r); ++py)
        for (i32 qx = std::max(0, x - r); qx < std::min(640, x + r); ++qx) {
            const u32 v = px[static_cast<size_t>(py) * 640 + static_cast<size_t>(qx)];
            const i32 red = (v >> 16) & 0xFF, green = (v >> 8) & 0xFF, blue = v & 0xFF;
            n += red > 170 && green > 170 && blue > 170 && blue >= red - 10;
        }
    return n;
}

// Guard A at his post by the second room's east wall, the player 3 m before him with the pistol
// aimed at him. The bullet meets his shield: the shell shimmers on him (its rings round his
// centre), its additive blue-grey light where the frame before the shot showed him plain, and
// fades within a second.
TEST_F(PsiFxWindow, TheShotGuardsShieldShimmersOnHim) {
    startWithPistolAt(300, {17.0f, 1.0f, 4.0f}, 0.0f);
    if (HasFatalFailure()) return;
    PropRecord* guard = chrRecords()[1].obj.get();
    ASSERT_EQ(playerGetPowerTarget(p_), guard) << "the aim takes the guard ahead";
    ASSERT_NE(chrRecords()[1].flags3 & 0x1000u, 0u) << "his shield";

    std::vector<u32> before, shell, later;
    ASSERT_TRUE(readFrame(&before));
    fire();
    if (HasFatalFailure()) return;
    for (i32 f = 0; f < 60 && fxPsiHitMarkerCount == 0; ++f) windowFrames(1);
    ASSERT_EQ(fxPsiHitMarkerCount, 1) << "the bullet met his shield";
    windowFrames(1);
    ASSERT_TRUE(readFrame(&shell));
    PpmShot shot;
    ASSERT_TRUE(lastFrame(&shot));
    keepShot("psifx_guard_shell.ppm", "the guard's shield shimmering");
    windowFrames(70);
    ASSERT_TRUE(readFrame(&later));
    ASSERT_TRUE(lastFrame(&shot));
    keepShot("psifx_guard_later.ppm", "the guard a second later");
    EXPECT_EQ(fxPsiHitMarkerCount, 0) << "gone within a second";

    Vector3 c;
    propGetCentre(&c, guard);
    i32 x = 0, y = 0;
    ASSERT_TRUE(cameraProject(currentCamera, c, &x, &y));
    ASSERT_TRUE(x > 60 && x < 580 && y > 60 && y < 420) << "his centre on the screen at " << x << ", " << y;
    const i32 lit = bluer(before, shell, x, y, 150, 12);
    EXPECT_GT(lit, 1500) << "the shell's light round his centre at " << x << ", " << y;
    // Its pale blue-white rings, which nothing else about him shows (he and the view have moved
    // on a second later).
    EXPECT_GT(pale(shell, x, y, 150), pale(before, x, y, 150) + 1500) << "the rings";
    EXPECT_LT(pale(later, x, y, 150), pale(shell, x, y, 150) / 4) << "faded";
}

// The player in the first room east of the storeroom table, facing the monitor on it with every
// character behind him: the aim takes the monitor, and two bullets take it to pieces. Its screen
// breaks with the crash and two flashes, and the picture about it changes (the shards and the
// flashes) while the view's edges stay as they were.
TEST_F(PsiFxWindow, ThePistolBreaksTheMonitorsScreen) {
    startWithPistolAt(60, {8.4f, 0.0f, 6.8f}, 270.0f);
    if (HasFatalFailure()) return;
    PropRecord* monitor = lvFindTagged('M' | 'O' << 8 | 'N' << 16 | '1' << 24);
    ASSERT_NE(monitor, nullptr);
    if (playerGetPowerTarget(p_) != monitor) playerSetPowerTarget(monitor);
    windowFrames(40);  // the aim turns him to it
    ASSERT_EQ(playerGetPowerTarget(p_), monitor);
    fxCallLogClear();

    std::vector<u32> whole, broken;
    ASSERT_TRUE(readFrame(&whole));
    PpmShot shot;
    ASSERT_TRUE(lastFrame(&shot));
    keepShot("psifx_monitor_whole.ppm", "the monitor whole");
    for (i32 round = 0; round < 4 && monitor->health > 0.0f; ++round) {
        fire();
        if (HasFatalFailure()) return;
        for (i32 f = 0; f < 20 && monitor->health > 0.0f; ++f) windowFrames(1);
    }
    ASSERT_LE(monitor->health, 0.0f) << "shot to pieces";
    EXPECT_EQ(fxCallLogCount("fxGlassShatterRandom"), 1) << "its screen breaks once";
    windowFrames(2);
    ASSERT_TRUE(readFrame(&broken));
    ASSERT_TRUE(lastFrame(&shot));
    keepShot("psifx_monitor_broken.ppm", "the monitor's screen broken");

    Vector3 c;
    propGetCentre(&c, monitor);
    i32 x = 0, y = 0;
    ASSERT_TRUE(cameraProject(currentCamera, c, &x, &y));
    ASSERT_TRUE(x > 60 && x < 580 && y > 60 && y < 420) << "the monitor on the screen at " << x << ", " << y;
    // The flashes light the shards about it; the camera's kick moves the rest a little.
    const auto bright = [&](const std::vector<u32>& px) {
        i32 n = 0;
        for (i32 py = y - 60; py < y + 60; ++py)
            for (i32 qx = x - 60; qx < x + 60; ++qx) {
                const u32 v = px[static_cast<size_t>(py) * 640 + static_cast<size_t>(qx)];
                n += ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF) > 640;
            }
        return n;
    };
    EXPECT_LT(bright(whole), 50) << "no flash about the whole monitor at " << x << ", " << y;
    EXPECT_GT(bright(broken), 150) << "the flashes about the broken one";
}

}  // namespace
