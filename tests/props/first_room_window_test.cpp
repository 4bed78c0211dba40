// The sample level's first room in a window of the sdl backend (Xvfb; SDL's offscreen driver
// where there is none) after four seconds, seen from the start: its polished floor shows the
// crates mirrored in it (below the two crates by the left wall the boards take the crates'
// orange; open floor away from everything keeps its plain wood), and the pickups lie in view,
// the pistol on the floor ahead and its box of rounds on the top step into the second room.
// One run gives the picture for every check; it is copied to the test's output folder and its
// path printed.
#include "e2e/ppm_shot.h"
#include "platform/tempdir.h"

#include <gtest/gtest.h>

namespace {

// The boards brightened by a crate's orange mirrored in them.
bool shine(int r, int g, int b) { return r >= 155 && r > g + 40 && g > b + 30; }
// The lit green of the box of rounds, and the pistol's near-black barrel.
bool boxGreen(int r, int g, int) { return g > 180 && g > r + 60; }
bool gunMetal(int r, int g, int b) { return r < 25 && g < 25 && b < 25; }

class FirstRoomWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        TempDir dir;
        run_ = windowShot("10", 240, &shot_);
        if (run_.ran) keepShot("first_room.ppm", "the first room's screenshot");
    }
    void SetUp() override {
        if (!run_.skipped.empty()) GTEST_SKIP() << run_.skipped;
        ASSERT_TRUE(run_.ran) << run_.output;
    }
    static PpmShot shot_;
    static WindowRun run_;
};
PpmShot FirstRoomWindow::shot_;
WindowRun FirstRoomWindow::run_;

TEST_F(FirstRoomWindow, TheCratesShineInThePolishedFloor) {
    // Under the nearer crate by the left wall (its foot at about row 415), and under the
    // crate behind it, left of the table.
    EXPECT_GT(shot_.countIn(145, 425, 210, 470, shine), 65 * 45 * 8 / 10) << "no reflection under the near crate";
    EXPECT_GT(shot_.countIn(60, 370, 120, 420, shine), 60 * 50 * 7 / 10) << "no reflection under the far crate";
    // Open floor between the crates and the hand: nothing mirrored there.
    EXPECT_LT(shot_.countIn(260, 445, 330, 475, shine), 70 * 30 / 20) << "the open floor shines";
}

TEST_F(FirstRoomWindow, ThePistolAndItsRoundsLieInView) {
    // The box on the top step, five units beyond the pistol; none of that green elsewhere on
    // the steps.
    EXPECT_GE(shot_.countIn(312, 282, 330, 294, boxGreen), 10) << "no box of rounds on the top step";
    EXPECT_EQ(shot_.countIn(240, 300, 400, 370, boxGreen), 0);
    // The pistol's barrel standing above the boards straight ahead, beside its glint.
    EXPECT_GE(shot_.countIn(312, 370, 326, 382, gunMetal), 6) << "no pistol on the floor ahead";
    EXPECT_EQ(shot_.countIn(200, 400, 300, 470, gunMetal), 0) << "dark metal on the open floor";
}

}  // namespace
