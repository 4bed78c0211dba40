// The player's pistol in a window of the sdl backend (Xvfb; SDL's offscreen driver where there
// is none), the game run in this process from the test's frames: in first person at the first
// room's wall the gun's own pass draws the pistol over the lower right of the view, in front of
// the wall. The pictures are copied to the test's output folder and their paths printed.
#include "boss/flow_fixture.h"
#include "e2e/gun_window.h"

#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "platform/win32_fx.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "player/playergun.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class GunWindow : public FirstPersonWindowTest {
protected:
    // Level 10 with the player in first person 0.6 in front of the first room's west wall, the
    // pistol raised with the aim held.
    void pistolAtTheWall() {
        startLevel(setupFor(10));
        windowFrames(10);
        p_ = playerGet(0);
        chr_ = p_ ? chrRecordOf(p_->chrProp.get()) : nullptr;
        ASSERT_TRUE(chr_ && p_->view);
        p_->pos = {0.6f, 0.0f, 5.0f};
        p_->facing = 270.0f;
        playerPlaceAtRecord(p_);
        windowFrames(5);
        raisePistolIntoFirstPerson(p_, chr_);
        if (HasFatalFailure()) return;
        windowFrames(60);  // into the eyes, and the gun's bob climbed to rest
        ASSERT_TRUE(playerIsFirstPerson(p_));
        ASSERT_EQ(p_->gunHand[1].bob, 0.0f);
    }
    PlayerRecord* p_ = nullptr;
    ChrRecord* chr_ = nullptr;
};


}  // namespace

TEST_F(GunWindow, TheFirstPersonPistolDrawsOverTheLowerRightInFrontOfTheWall) {
    pistolAtTheWall();
    if (HasFatalFailure()) return;
    PpmShot armed;
    windowFrames(1);
    ASSERT_TRUE(lastFrame(&armed)) << "no presented frame";
    keepShot("gun_fp_armed.ppm", "the first-person pistol at the wall");
    // The wall fills the view: lit, not the clear colour.
    EXPECT_GT(armed.countIn(0, 0, 320, 240, [](int r, int g, int b) { return std::max({r, g, b}) > 30; }), 320 * 240 * 9 / 10)
        << "the wall's lit face fills the upper left";

    // The same view with the gun put away: the gun's pixels were the lower right's.
    chr_->weapon = 0;
    for (i32 f = 0; f < 200 && p_->gunHand[1].fpModel; ++f) windowFrames(1);
    ASSERT_FALSE(p_->gunHand[1].fpModel) << "the pistol put away";
    windowFrames(2);
    PpmShot bare;
    ASSERT_TRUE(lastFrame(&bare));
    keepShot("gun_fp_bare.ppm", "the same view without the pistol");
    const int gunPixels = ppmDiffering(armed, bare, 320, 240, 640, 480, 24);
    EXPECT_GT(gunPixels, 320 * 240 / 20) << "the pistol covers a part of the lower right";
    EXPECT_LT(ppmDiffering(armed, bare, 0, 0, 320, 240, 24), 320 * 240 / 100) << "the upper left is the wall either way";
    // Chosen pixels low in the right quarter: the pistol's dark body, the wall's lit face without.
    for (const auto& [x, y] : {std::pair{510, 420}, std::pair{500, 320}, std::pair{540, 460}}) {
        EXPECT_LT(armed.brightness(x, y), 200) << "the pistol at " << x << ", " << y;
        EXPECT_GT(bare.brightness(x, y), 200) << "the wall at " << x << ", " << y;
    }
}

// A shot lights the wall in front of the muzzle: the muzzle light's redraw of the wall's
// geometry inside its box brightens the frame after the shot against the frame before it,
// away from where the gun and its muzzle quad draw.
TEST_F(GunWindow, AShotsMuzzleLightBrightensTheWallNearTheMuzzle) {
    pistolAtTheWall();
    if (HasFatalFailure()) return;
    // Both light effects compiled for the window's device (the column light's one stage too).
    EXPECT_TRUE(fxfileFind("boxlight_bead"));
    EXPECT_TRUE(fxfileFind("boxlight1_bead"));
    windowFrames(1);
    PpmShot before;
    ASSERT_TRUE(lastFrame(&before));
    keepShot("gun_fp_before_shot.ppm", "the wall before the shot");
    playerSetFireForTests(1, 1);
    windowFrames(1);
    playerSetFireForTests(0, 0);
    windowFrames(1);  // the muzzle light is cast in the early tick after the shot
    PpmShot shot;
    ASSERT_TRUE(lastFrame(&shot));
    keepShot("gun_fp_shot.ppm", "the wall lit by the shot");
    EXPECT_EQ(chr_->handB.loaded[PISTOL_AMMO], 7) << "one round fired";
    int brighter = 0, darker = 0;
    for (int y = 20; y < 220; y += 10)
        for (int x = 20; x < 300; x += 10) {
            const int d = shot.brightness(x, y) - before.brightness(x, y);
            brighter += d > 24 ? 1 : 0;
            darker += d < -24 ? 1 : 0;
        }
    EXPECT_GT(brighter, 28 * 20 / 2) << "the wall's upper left is lit by the shot";
    EXPECT_EQ(darker, 0);
    for (const auto& [x, y] : {std::pair{100, 100}, std::pair{200, 60}, std::pair{60, 180}})
        EXPECT_GT(shot.brightness(x, y), before.brightness(x, y) + 24) << "lit at " << x << ", " << y;
}
