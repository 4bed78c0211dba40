// The first-person look played in the game's window from a play script (the real program under
// its own Xvfb): on the sample level V takes the view into the eyes, and a sweep of the mouse to
// the right turns it, so that the first room's light side wall comes in from the right of the
// view; held still, the view stays as it was.
#include "e2e/play_window.h"

#include <gtest/gtest.h>

namespace {

class FpLookWindow : public ::testing::Test {
protected:
    TempDir dir_;
};

// The first room's light plaster wall, against its dark stone walls.
bool lightWall(int r, int g, int b) { return r > 110 && g > 95 && b > 75 && r < 200; }

TEST_F(FpLookWindow, Level10TheMouseTurnsTheFirstPersonView) {
    PlayScript s;
    s.press(500, "V");
    s.shot(540, "fp_eyes");
    s.shot(560, "fp_still");
    s.sweep(570, 30, 15, 0);
    s.shot(640, "fp_turned");
    const PlayRun run = playWindow("10 -log", s, 642);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    const PpmShot& eyes = run.at("fp_eyes");
    const PpmShot& still = run.at("fp_still");
    const PpmShot& turned = run.at("fp_turned");
    // Above the hands and right of the HUD panel.
    constexpr int X0 = 0, Y0 = 70, X1 = 640, Y1 = 360;
    const int area = (X1 - X0) * (Y1 - Y0);
    EXPECT_LT(ppmDiffering(eyes, still, X0, Y0, X1, Y1, 40), area / 50) << "held still, the view stays";
    EXPECT_GT(ppmDiffering(eyes, turned, X0, Y0, X1, Y1, 40), area / 5) << "the sweep turns the view";
    // Turned right: the light wall at the room's right now fills the right-middle of the view.
    EXPECT_LT(eyes.countIn(470, 150, 560, 300, lightWall), 500) << "the dark back wall ahead at first";
    EXPECT_GT(turned.countIn(470, 150, 560, 300, lightWall), 8000) << "the light side wall after the turn";
}

}  // namespace
