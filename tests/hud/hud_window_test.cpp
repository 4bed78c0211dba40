// The timed sample level in a window of the sdl backend (Xvfb; SDL's offscreen driver where
// there is none): the mission's warnings show as boxed notices at the bottom of the view in
// the saved screenshot.
#include "e2e/ppm_shot.h"
#include "platform/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A pixel of the notices' light grey text: all three channels alike and well lit, brighter than
// the dark panel under it and than the floor's boards and the concrete walls' shaded feet.
bool grey(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) < 24 && std::min({r, g, b}) > 70; }

// Eight seconds: both the minute and the ten-second warning come up at the start and stay
// for three seconds. A frame runs one to five ticks, so the screenshot after 20 frames falls
// inside that time however slowly the window draws.
TEST(HudWindow, TimedSampleLevelShowsItsWarningsAsNotices) {
    TempDir dir;
    PpmShot shot;
    const WindowRun run = windowShot("10 -timelimit 8", 20, &shot);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran);
    // The two notices sit centred over the bottom of the view, one above the other; the
    // floor beside them shows next to no light grey. The intro camera is where the ticks run so
    // far have taken it, so the concrete wall's foot may show at the right edge: left out.
    const int text = shot.countIn(200, 380, 440, 470, grey);
    EXPECT_GT(text, 60) << "no notice text over the floor";
    EXPECT_LT(shot.countIn(0, 380, 150, 470, grey), 20);
    EXPECT_LT(shot.countIn(490, 380, 570, 470, grey), 20);
}

}  // namespace
