// The sample mission's corridor in a window of the sdl backend (Xvfb; SDL's offscreen driver
// where there is none), started at its second start point: the saved screenshot shows the lit
// concrete walls, the tiled floor, the dark ceiling and the HUD's power meter over the view. The
// picture is copied to the test's output folder and its path printed.
#include "e2e/ppm_shot.h"
#include "platform/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool litGrey(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) < 25 && std::min({r, g, b}) > 90; }
bool whiteTile(int r, int g, int b) { return std::min({r, g, b}) > 200; }
bool blueTile(int r, int, int b) { return b > r + 25 && b < 200; }
bool dark(int r, int g, int b) { return std::max({r, g, b}) < 60; }
bool panelBlue(int r, int, int b) { return b > r + 40; }
// The bar at rest or in the glow that follows a change of the player's health or energy.
bool energyYellow(int r, int g, int b) { return r > 120 && g > 130 && b < 120 && g > b + 40; }
bool iconPink(int r, int g, int b) { return r > 160 && b > 100 && g < 140; }

// 150 frames: the level's fade-in is over however slowly the window draws.
TEST(MissionWindow, TheCorridorShowsItsSurfacesUnderTheHud) {
    TempDir dir;
    PpmShot shot;
    const WindowRun run = windowShot("10 -pstart 1", 150, &shot);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran);
    keepShot("mission_corridor.ppm", "the corridor's screenshot");
    const std::string& out = run.output;

    // The concrete walls on both sides, lit grey; the floor's white and blue-grey tiles; the
    // ceiling dark above the lamp.
    EXPECT_GT(shot.countIn(10, 150, 150, 300, litGrey), 10000) << "no lit left wall\n" << out;
    EXPECT_GT(shot.countIn(500, 150, 630, 300, litGrey), 10000) << "no lit right wall";
    EXPECT_GT(shot.countIn(100, 420, 540, 470, whiteTile), 4000) << "no white floor tiles";
    EXPECT_GT(shot.countIn(100, 420, 540, 470, blueTile), 4000) << "no blue-grey floor tiles";
    EXPECT_GT(shot.countIn(200, 5, 440, 60, dark), 8000) << "no dark ceiling";

    // The HUD's power meter at the top left (140 x 40 from 20, 20): its blue frame, the full
    // yellow bar of the player's energy along its top, and the picture of the power in hand at
    // its right end over the power's level bar.
    EXPECT_GT(shot.countIn(20, 20, 160, 60, panelBlue), 1800) << "no meter frame";
    EXPECT_GT(shot.countIn(36, 24, 120, 40, energyYellow), 250) << "no energy bar";
    EXPECT_GT(shot.countIn(128, 28, 156, 54, iconPink), 300) << "no power picture";
}

}  // namespace
