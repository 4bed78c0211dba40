// The first-person pitch played in the game's window from a play script (the real program under
// its own Xvfb): on the sample level V takes the view into the eyes, a sweep of the mouse
// downwards lowers it, so that the floor's boards rise into the middle of the view, and the same
// sweep upwards brings back the level view it started with.
#include "e2e/play_window.h"

#include <gtest/gtest.h>

namespace {

// The floor's wooden boards, against the room's grey stone and plaster walls.
bool boards(int r, int g, int b) { return r > 70 && r < 200 && r > g && g > b && r - b > 40; }

class FpPitchWindow : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(FpPitchWindow, Level10TheMouseUpAndDownPitchesTheFirstPersonView) {
    PlayScript s;
    s.press(500, "V");
    s.shot(560, "pitch_level");
    s.sweep(570, 40, 0, 30);
    s.shot(640, "pitch_down");
    s.sweep(650, 40, 0, -30);
    s.shot(720, "pitch_back");
    const PlayRun run = playWindow("10 -log", s, 722);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    const PpmShot& level = run.at("pitch_level");
    const PpmShot& down = run.at("pitch_down");
    const PpmShot& back = run.at("pitch_back");
    // A band across the view's middle, right of the crates by the left wall.
    constexpr int X0 = 200, Y0 = 260, X1 = 640, Y1 = 370;
    const int band = (X1 - X0) * (Y1 - Y0);
    EXPECT_LT(level.countIn(X0, Y0, X1, Y1, boards), band / 20) << "level: the back wall across the middle";
    EXPECT_GT(down.countIn(X0, Y0, X1, Y1, boards), band / 3) << "lowered: the floor's boards across the middle";
    EXPECT_LT(back.countIn(X0, Y0, X1, Y1, boards), band / 20) << "raised again: the wall is back";
    // Above the hands and right of the HUD panel, the raised view is nearly the level one again
    // (the look's smoothing leaves it within a degree or so, a few pixels at the edges).
    constexpr int VX0 = 0, VY0 = 70, VX1 = 640, VY1 = 360;
    const int view = (VX1 - VX0) * (VY1 - VY0);
    const int lowered = ppmDiffering(level, down, VX0, VY0, VX1, VY1, 40);
    EXPECT_GT(lowered, view / 5) << "the sweep down changes the picture";
    EXPECT_LT(ppmDiffering(level, back, VX0, VY0, VX1, VY1, 40), lowered / 4) << "the same sweep up undoes it";
}

}  // namespace
