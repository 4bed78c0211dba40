// The sample rifle raised in third person in the game's window, played from a play script on
// level 10: the player walks over the pistol's pickup by the start (it brings the rifle), chooses
// the rifle on the sniper rifles' hot key (5) and raises it at the foot of the steps. The rifle's
// own aiming pose holds it up before his eyes, and the scope's overlay in the lower right shows,
// inside its rings, the second room's green walls ahead along the barrel, not the hands that
// hold the rifle. (The overlay shows whenever the rifle is ready in his hands in third person.)
#include "e2e/play_window.h"

#include <gtest/gtest.h>

namespace {

class RifleTpWindow : public ::testing::Test {
protected:
    TempDir dir_;
};

// The overlay's square in the 640 x 480 view (centred at 0.8, 0.7 of it, a third of its height).
constexpr int SCOPE_X0 = 420, SCOPE_Y0 = 270, SCOPE_X1 = 605, SCOPE_Y1 = 400;

bool green(int r, int g, int b) { return g > r + 25 && g > b + 10; }
bool pale(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }

TEST_F(RifleTpWindow, Level10TheRaisedRiflesScopeLooksIntoTheSecondRoom) {
    PlayScript s;
    s.down(300, "W").hold(300, 10, "A").up(376, "W");  // over the pistol's pickup, short of the steps
    s.press(420, "5");
    s.hold(430, 70, "W");    // to the foot of the steps
    s.press(600, "Return");  // the scene on the steps skipped
    s.button(700, 1, true);
    s.shot(790, "rifle_raised");
    s.button(800, 1, false);
    const PlayRun run = playWindow("10 -log", s, 802);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;
    const PpmShot& raised = run.at("rifle_raised");
    EXPECT_GT(raised.countIn(SCOPE_X0, SCOPE_Y0, SCOPE_X1, SCOPE_Y1, pale), 300) << "the scope's rings";
    EXPECT_GT(raised.countIn(SCOPE_X0, SCOPE_Y0, SCOPE_X1, SCOPE_Y1, green), 3000)
        << "the second room's walls in the scope's picture";
}

}  // namespace
