// The game played in its window as `scripts/play` runs it, from play scripts: the program under
// its own Xvfb, its keys, mouse buttons and mouse moves at fixed frames, every frame 1/60 s of
// game time, so each run reaches the same state at the same frame; chosen pixels of the
// screenshots taken on the way show what happened.
#include "e2e/play_window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class PlayWindow : public ::testing::Test {
protected:
    TempDir dir_;
};

bool yellow(int r, int g, int b) { return r > 200 && g > 200 && b < 120; }

// Level 60 from its start: the waking scene plays, the weak player aims (the right mouse button)
// and turns the look round with the mouse to the exit switch high on the cell's back wall, takes
// it as the telekinesis' target with a flick of the mouse towards its marker and holds the power
// (the left button) on it until it is used, which frees the cell's door. He turns to the door (D)
// and walks out (W) onto the pad past it, which plays the heal scene; then Z twice chooses the
// healing in the quick-select overlay and the power button held heals him to full.
TEST_F(PlayWindow, Level60TheWeakPlayerOpensTheCellByPowerAndHealsToFull) {
    PlayScript s;
    s.button(450, 1, true);  // after the waking scene
    s.sweep(460, 237, 30, 0);
    s.shot(700, "lv60_switch");
    s.mouse(730, 7, 120);    // towards the marker, straight above the middle of the view
    s.button(740, 0, true).button(830, 0, false).button(832, 1, false);
    s.hold(850, 16, "D");    // round to the door
    s.hold(880, 80, "W");    // out onto the pad: the heal scene, about 180 frames
    s.press(1200, "Z").press(1220, "Z");
    s.button(1300, 0, true);
    s.shot(1600, "lv60_healing");
    s.shot(1880, "lv60_healed");
    s.button(1900, 0, false);
    const PlayRun run = playWindow("60 -log", s, 1902);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    // The switch's red button on its yellow plate above the aimed player, a little right of the
    // middle of the view.
    const PpmShot& aimed = run.at("lv60_switch");
    EXPECT_GT(aimed.countIn(330, 60, 410, 140, yellow), 200) << "the switch's plate ahead";
    EXPECT_GT(aimed.countIn(330, 60, 410, 140, [](int r, int g, int b) { return r > 180 && g < 60 && b < 60; }), 100)
        << "its red button";

    // Healing: the power's reserve (the yellow bar of the HUD panel) runs down while the power is
    // held, and once the player is whole a notice says so at the bottom of the view, which is
    // otherwise as it was (he stands still while he heals).
    const PpmShot& healing = run.at("lv60_healing");
    const PpmShot& healed = run.at("lv60_healed");
    const int fullReserve = healing.countIn(30, 22, 100, 38, yellow);
    EXPECT_GT(fullReserve, 150) << "the reserve while the healing starts";
    EXPECT_LT(healed.countIn(30, 22, 100, 38, yellow), fullReserve / 3) << "the healing spends it";
    EXPECT_GT(ppmDiffering(healing, healed, 270, 434, 366, 458, 60), 600) << "the fully healed notice";
    EXPECT_LT(ppmDiffering(healing, healed, 100, 150, 540, 400, 60), 2000) << "the view as it was";
}

}  // namespace
