// Hiding in the hall's wardrobe, played in the game's window: the real program under its own
// Xvfb from a play script (every frame 1/60 s of game time), chosen pixels of its screenshots
// showing the view from inside, the player leaning out with the peek, and the room again once
// he has stepped out.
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
// The wardrobe's door seen from inside, in the dark: a dim brown.
bool doorWood(int r, int g, int b) { return r > g && g > b && r - b > 40 && r < 140; }
// His body below the HUD's corner, seen by the hall's camera (x from 150 leaves out the HUD's
// action squares), and the door's inside across the middle of the view.
int bodyIn(const PlayRun& run, const char* name) { return run.at(name).countIn(150, 125, 640, 480, clothes); }
int doorIn(const PlayRun& run, const char* name) { return run.at(name).countIn(0, 130, 640, 420, doorWood); }
// The daylight of the open yard door.
bool daylight(int r, int g, int b) { return g > 150 && r > 120 && b < 140 && g > b + 60; }

// Level 10 from the start a few steps in front of the hall's wardrobe (-pstart 5): under the
// hall's corner cameras the player walks up to it (S: towards the camera, which looks down on
// him from over the wardrobe) and E uses it. He walks to its door, gets in and stands inside,
// where the view is his own eye in the wardrobe, behind its shut door, which is all he sees:
// his body no longer in sight, nor the hall's ceiling and lit yard door. E (the leave offered
// inside) steps him out again and the hall's camera shows him standing in the room as before.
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

    const auto body = [&](const char* name) { return bodyIn(run, name); };
    const auto overhead = [&](const char* name) { return run.at(name).countIn(0, 0, 440, 120, ceiling); };
    const auto yardDoor = [&](const char* name) { return run.at(name).countIn(540, 180, 640, 400, daylight); };
    for (const char* outside : {"lv10_before_wardrobe", "lv10_by_wardrobe", "lv10_getting_in", "lv10_stepped_out"}) {
        EXPECT_GT(body(outside), 1200) << outside << ": the player in the hall's camera";
        EXPECT_LT(overhead(outside), 3000) << outside << ": the camera looks down, no ceiling";
        EXPECT_EQ(yardDoor(outside), 0) << outside;
    }
    // Inside: the eye in the wardrobe behind its shut door, which fills the whole view (the
    // wardrobe's own wood, no ceiling and no yard door as an eye in front of the door would see).
    EXPECT_EQ(body("lv10_in_wardrobe"), 0) << "the body is not seen from its own eye";
    EXPECT_GT(doorIn(run, "lv10_in_wardrobe"), 640 * 290 * 95 / 100)
        << "the inside of the wardrobe's door";
    EXPECT_LT(overhead("lv10_in_wardrobe"), 1000) << "no ceiling (the HUD's corner alone)";
    EXPECT_EQ(yardDoor("lv10_in_wardrobe"), 0) << "no yard door";
    // Out again, the hall looks as it did before he got in.
    EXPECT_LT(ppmDiffering(run.at("lv10_getting_in"), run.at("lv10_stepped_out"), 0, 0, 640, 480, 60), 640 * 480 / 5);
}

// Level 10 from the start in front of the wardrobe (-pstart 5): S walks him up to it, E gets
// him in; F leans him out past the door and F again takes him back in.
TEST_F(CupboardWindow, Level10ThePeekLeansOutPastTheDoorAndBackIn) {
    PlayScript s;
    s.hold(300, 25, "S").press(335, "E").shot(520, "lv10_peek_inside");
    s.press(530, "F").shot(590, "lv10_peek_out").press(600, "F").shot(660, "lv10_peek_back");
    const PlayRun run = playWindow("10 -pstart 5 -log", s, 662);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    const auto body = [&](const char* name) { return bodyIn(run, name); };
    const auto door = [&](const char* name) { return doorIn(run, name); };
    for (const char* inside : {"lv10_peek_inside", "lv10_peek_back"}) {
        EXPECT_EQ(body(inside), 0) << inside << ": the body is not seen from its own eye";
        EXPECT_GT(door(inside), 640 * 290 * 95 / 100) << inside << ": the inside of the door fills the view";
    }
    // Leaning out, he stands clear of the door in the hall's view.
    EXPECT_GT(body("lv10_peek_out"), 1200) << "the player leaning out in the hall's camera";
    EXPECT_GT(ppmDiffering(run.at("lv10_peek_inside"), run.at("lv10_peek_out"), 0, 130, 640, 420, 60), 640 * 290 / 2)
        << "the hall, not the door, in view";
}

}  // namespace
