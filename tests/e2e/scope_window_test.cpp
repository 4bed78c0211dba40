// The rifle's scope in the game's window, played from a play script on level 10: the player walks
// over the pistol's pickup by the start, which brings the rifle with it, chooses the rifle on its
// hot key (5) and raises it on the aim button; the scope's screen overlay in the lower right of the
// view shows the scope's picture of the room with its rings, in place of the white square it was
// while its sprites were never loaded and the frame's alpha hid the picture.
#include "e2e/play_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class ScopeWindow : public ::testing::Test {
protected:
    TempDir dir_;
};

bool white(int r, int g, int b) { return r > 235 && g > 235 && b > 235; }

// The overlay's square: centred at (0.8, 0.7) of the 640 x 480 view, 0.33 of it on each side.
constexpr int SQUARE_X0 = 406, SQUARE_Y0 = 257, SQUARE_X1 = 617, SQUARE_Y1 = 415;
// Inside its rings, left of the lens' dark middle: the scope's own picture.
constexpr int PICTURE_X0 = 440, PICTURE_Y0 = 300, PICTURE_X1 = 484, PICTURE_Y1 = 370;

TEST_F(ScopeWindow, Level10TheRiflesScopeShowsThePictureOfTheRoomWithItsRings) {
    PlayScript s;
    s.down(300, "W").hold(300, 10, "A").up(376, "W");  // over the pistol's pickup, short of the steps
    s.shot(415, "scope_before");
    s.press(420, "5");
    s.button(440, 1, true);
    s.shot(560, "scope_raised");
    s.button(580, 1, false);
    const PlayRun run = playWindow("10 -log", s, 582);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    const PpmShot& before = run.at("scope_before");
    const PpmShot& raised = run.at("scope_raised");
    // Before the rifle is raised the lower right is the room seen from behind the player.
    EXPECT_LT(before.countIn(SQUARE_X0, SQUARE_Y0, SQUARE_X1, SQUARE_Y1, white), 200) << "no scope yet";

    // Raised: the square is no white block; inside the rings it shows a picture with light and
    // dark in it, other than the view behind it.
    const int area = (PICTURE_X1 - PICTURE_X0) * (PICTURE_Y1 - PICTURE_Y0);
    EXPECT_LT(raised.countIn(PICTURE_X0, PICTURE_Y0, PICTURE_X1, PICTURE_Y1, white), area / 10)
        << "the scope's picture, not a white square";
    EXPECT_GT(ppmBrightnessSpread(raised, PICTURE_X0, PICTURE_Y0, PICTURE_X1, PICTURE_Y1), 20.0)
        << "a picture of the room, not one flat colour";
    EXPECT_GT(ppmDiffering(before, raised, PICTURE_X0, PICTURE_Y0, PICTURE_X1, PICTURE_Y1, 60), area / 4)
        << "the scope's own picture over the view";
    // The rings: white round the square's edge.
    EXPECT_GT(raised.countIn(SQUARE_X0, SQUARE_Y0, SQUARE_X1, SQUARE_Y1, white), 1500) << "the scope's rings";
    EXPECT_LT(raised.countIn(SQUARE_X0, SQUARE_Y0, SQUARE_X1, SQUARE_Y1, white),
              (SQUARE_X1 - SQUARE_X0) * (SQUARE_Y1 - SQUARE_Y0) / 3)
        << "rings, not a filled square";
}

}  // namespace
