// Hiding in the hall's wardrobe, played in the game's window: the real program under its own
// Xvfb from a play script (every frame 1/60 s of game time), chosen pixels of its screenshots
// showing the view from inside and the room again once the player has stepped out.
#include "e2e/play_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class CupboardWindow : public ::testing::Test {
protected:
    TempDir dir_;
};

// The player's grey-blue clothes, which nothing else in the hall wears.
bool clothes(int r, int g, int b) { return b >= g && b > r + 12; }
// The hall's dark grey ceiling.
bool ceiling(int r, int g, int b) { return r + g + b < 130 && std::abs(r - b) < 20; }
// The daylight of the open yard door.
bool daylight(int r, int g, int b) { return g > 150 && r > 120 && b < 140 && g > b + 60; }

// Level 10 from the start a few steps in front of the hall's wardrobe (-pstart 5): under the
// hall's corner cameras the player walks up to it (S: towards the camera, which looks down on
// him from over the wardrobe) and E uses it. He walks to its door, gets in and stands inside,
// where the view is his own eye looking out of the wardrobe across the hall: the ceiling along
// the top of the view, the lever and the lit yard door on the right, his body no longer in
// sight. E (the leave offered inside) steps him out again and the hall's camera shows him
// standing in the room as before.
TEST_F(CupboardWindow, Level10ThePlayerHidesInTheWardrobeAndStepsOutAgain) {
    PlayScript s;
    s.shot(290, "lv10_before_wardrobe");
    s.hold(300, 25, "S");
    s.shot(330, "lv10_by_wardrobe");
    s.press(335, "E");
    s.shot(400, "lv10_getting_in");
    s.shot(520, "lv10_in_wardrobe");
    s.press(550, "E");
    s.shot(700, "lv10_stepped_out");
    const PlayRun run = playWindow("10 -pstart 5 -log", s, 702);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    // His body below the HUD's corner, seen by the hall's camera (x from 150 leaves out the
    // HUD's action squares).
    const auto body = [&](const char* name) { return run.at(name).countIn(150, 125, 640, 480, clothes); };
    const auto overhead = [&](const char* name) { return run.at(name).countIn(0, 0, 440, 120, ceiling); };
    const auto yardDoor = [&](const char* name) { return run.at(name).countIn(540, 180, 640, 400, daylight); };
    for (const char* outside : {"lv10_before_wardrobe", "lv10_by_wardrobe", "lv10_getting_in", "lv10_stepped_out"}) {
        EXPECT_GT(body(outside), 1200) << outside << ": the player in the hall's camera";
        EXPECT_LT(overhead(outside), 3000) << outside << ": the camera looks down, no ceiling";
        EXPECT_EQ(yardDoor(outside), 0) << outside;
    }
    // Inside: the eye in the wardrobe, at head height, looking out across the hall.
    EXPECT_EQ(body("lv10_in_wardrobe"), 0) << "the body is not seen from its own eye";
    EXPECT_GT(overhead("lv10_in_wardrobe"), 440 * 120 * 6 / 10) << "the ceiling along the top";
    EXPECT_GT(yardDoor("lv10_in_wardrobe"), 8000) << "the lit yard door on the right";
    // Out again, the hall looks as it did before he got in.
    EXPECT_LT(ppmDiffering(run.at("lv10_getting_in"), run.at("lv10_stepped_out"), 0, 0, 640, 480, 60), 640 * 480 / 5);
}

}  // namespace
