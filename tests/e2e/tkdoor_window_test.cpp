// The store door of level 10 swung by telekinesis in the game's window, as `scripts/play` runs
// it: the play script walks the player up to the door, selects the power, aims, takes the door
// with a flick of the mouse towards its marker and holds the power with the mouse pushed to one
// side; chosen pixels of the screenshots show the leaf turned away from the wall and back.
#include "e2e/play_window.h"

#include <gtest/gtest.h>

namespace {

class TkDoorWindow : public ::testing::Test {
protected:
    TempDir dir_;
};

// Level 10 from its start: up the steps, the scene there skipped (Return), across the second
// room to the chair, E sits on it, and back along the room (A) and up to the store door (W),
// which he faces with its leaf shut in the middle of the view. Z chooses the telekinesis and
// empties his hands; the right mouse button aims, a flick of the mouse down (the door's middle
// lies below his head on the screen) takes the door, and the left button held with the mouse
// moved to the right each frame swings it open about its hinge, edge-on to the view. Let go, it
// swings back shut.
TEST_F(TkDoorWindow, Level10TheStoreDoorIsSwungOpenByTelekinesis) {
    PlayScript s;
    // The walk to the door: each key held from a frame for some frames (0: pressed once).
    const struct {
        int frame, frames;
        const char* key;
    } walk[] = {{300, 120, "W"}, {590, 0, "Return"}, {670, 120, "D"}, {800, 12, "W"},
                {830, 0, "E"},   {900, 90, "A"},     {990, 30, "W"},  {1060, 0, "Z"}};
    for (const auto& k : walk) {
        if (k.frames) s.hold(k.frame, k.frames, k.key);
        else s.press(k.frame, k.key);
    }
    s.button(1230, 1, true);
    s.mouse(1280, 0, -120);
    s.shot(1290, "lv10_tkdoor_taken");
    s.button(1300, 0, true);
    s.sweep(1300, 120, 72, 0);
    s.shot(1420, "lv10_tkdoor_swung");
    s.button(1430, 0, false);
    s.shot(2030, "lv10_tkdoor_shut");
    const PlayRun run = playWindow("10 -log", s, 2032);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    // The leaf's orange, against the green wall about it. Shut, the leaf stands flat in the wall
    // behind the player and shows on both sides of him; swung open about its hinge on the right
    // it stands edge-on: its strip above his shoulder stays, but right of his arm there is wall.
    // Let go, it swings back towards the wall until it meets him.
    const auto leaf = [](int r, int g, int b) { return r > 90 && g * 10 < r * 6 && b * 10 < r * 3; };
    const auto around = [&](const char* name) { return run.at(name).countIn(260, 150, 430, 370, leaf); };
    const auto right = [&](const char* name) { return run.at(name).countIn(395, 160, 430, 380, leaf); };
    const auto top = [&](const char* name) { return run.at(name).countIn(340, 160, 395, 200, leaf); };
    EXPECT_GT(right("lv10_tkdoor_taken"), 2000) << "the shut leaf right of the player";
    EXPECT_LT(right("lv10_tkdoor_swung"), 300) << "swung away from there";
    EXPECT_LT(around("lv10_tkdoor_swung"), around("lv10_tkdoor_taken") * 3 / 4) << "the leaf edge-on";
    for (const char* name : {"lv10_tkdoor_taken", "lv10_tkdoor_swung"})
        EXPECT_GT(top(name), 1000) << name << ": the leaf's hinge side above his shoulder";
    EXPECT_GT(right("lv10_tkdoor_shut"), 2000) << "swung back once let go";
}

}  // namespace
