// The sample level's first room in a window of the sdl backend (Xvfb; SDL's offscreen driver
// where there is none) after four seconds: its polished floor shows the crates mirrored in it.
// Below the two crates by the left wall the boards take the crates' orange; open floor away
// from everything keeps its plain wood. The picture is copied to the test's output folder and
// its path printed.
#include "e2e/ppm_shot.h"
#include "platform/tempdir.h"

#include <gtest/gtest.h>

namespace {

// The boards brightened by a crate's orange mirrored in them.
bool shine(int r, int g, int b) { return r >= 155 && r > g + 40 && g > b + 30; }

TEST(ReflectionWindow, TheCratesShineInThePolishedFloor) {
    TempDir dir;
    PpmShot shot;
    const WindowRun run = windowShot("10", 240, &shot);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran);
    keepShot("reflection_floor.ppm", "the polished floor's screenshot");
    // Under the nearer crate by the left wall (its foot at about row 415), and under the
    // crate behind it, left of the table.
    EXPECT_GT(shot.countIn(145, 425, 210, 470, shine), 65 * 45 * 8 / 10) << "no reflection under the near crate\n"
                                                                         << run.output;
    EXPECT_GT(shot.countIn(60, 370, 120, 420, shine), 60 * 50 * 7 / 10) << "no reflection under the far crate";
    // Open floor between the crates and the hand: nothing mirrored there.
    EXPECT_LT(shot.countIn(260, 445, 330, 475, shine), 70 * 30 / 20) << "the open floor shines";
}

}  // namespace
