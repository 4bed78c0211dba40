// The sample level's first room in a window of the sdl backend (Xvfb; SDL's offscreen driver
// where there is none) after four seconds: the three crates that fell onto each other stand
// at rest as one column by the right-hand wall, three crates high. The picture is copied to
// the test's output folder and its path printed.
#include "e2e/ppm_shot.h"
#include "platform/tempdir.h"

#include <gtest/gtest.h>

namespace {

// The crates' brown wood, lit or in the shade of the wall.
bool crateWood(int r, int g, int b) { return r > 80 && r > g + 25 && g > b + 30; }

TEST(MotionWindow, TheFallenCratesStandAsAStack) {
    TempDir dir;
    PpmShot shot;
    const WindowRun run = windowShot("10", 240, &shot);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran);
    keepShot("motion_stack.ppm", "the crate stack's screenshot");
    // The column from the floor line up to the third crate's top: wood all the way up, each
    // crate's band, and the wall's grey above it.
    const int bands[][2] = {{170, 220}, {230, 280}, {290, 330}};
    for (const auto& b : bands)
        EXPECT_GT(shot.countIn(470, b[0], 560, b[1], crateWood), 90 * (b[1] - b[0]) * 8 / 10)
            << "no crate between rows " << b[0] << " and " << b[1] << "\n"
            << run.output;
    EXPECT_LT(shot.countIn(470, 100, 560, 150, crateWood), 200) << "wood above the stack";
}

}  // namespace
