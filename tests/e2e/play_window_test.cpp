// The game played in its window as `scripts/play` runs it, from play scripts: the program under
// its own Xvfb, its keys, mouse buttons and mouse moves at fixed frames, every frame 1/60 s of
// game time, so each run reaches the same state at the same frame; chosen pixels of the
// screenshots taken on the way show what happened.
#include "e2e/play_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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
    // otherwise as it was down the corridor (he stands still while he heals).
    const PpmShot& healing = run.at("lv60_healing");
    const PpmShot& healed = run.at("lv60_healed");
    const int fullReserve = healing.countIn(30, 22, 100, 38, yellow);
    EXPECT_GT(fullReserve, 150) << "the reserve while the healing starts";
    EXPECT_LT(healed.countIn(30, 22, 100, 38, yellow), fullReserve / 3) << "the healing spends it";
    EXPECT_GT(ppmDiffering(healing, healed, 270, 434, 366, 458, 60), 600) << "the fully healed notice";
    // The healing's spiral winds round him, over the near part of the view; down the corridor
    // the view is as it was.
    EXPECT_LT(ppmDiffering(healing, healed, 0, 150, 250, 300, 60), 500) << "the view as it was";
}

// Level 10 from its start: the player walks up the steps into the second room, where the level
// takes its checkpoint ("Checkpoint reached"), turns with the mouse and walks on towards the hall,
// where the guards' talk plays; then Escape opens the pause menu, the mouse points at "Restart
// from checkpoint", Return asks, the mouse points at "Yes" and Return retries. The level is built
// again and the player stands where the checkpoint saw him, the green pickup on the floor ahead.
TEST_F(PlayWindow, Level10ARetryFromTheCheckpointPutsThePlayerBackWhereItWasTaken) {
    PlayScript s;
    s.hold(300, 120, "W");
    s.shot(470, "lv10_checkpoint");
    s.sweep(480, 4, 300, 0);
    s.hold(500, 80, "W");
    s.shot(610, "lv10_walked_on");
    s.press(620, "Escape");
    s.mouse(660, 0, -40);  // from the middle onto "Restart from checkpoint"
    s.press(690, "Return");
    s.sweep(740, 3, 0, 40).mouse(752, 0, 40);  // onto "Yes"
    s.press(770, "Return");
    s.shot(900, "lv10_retried");
    const PlayRun run = playWindow("10 -log", s, 902);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    const std::string loading = "--- START LOADING LEVEL ---";
    const size_t first = run.output.find(loading);
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_NE(run.output.find(loading, first + 1), std::string::npos) << "the retry builds the level again";
    const PpmShot& atCheckpoint = run.at("lv10_checkpoint");
    const PpmShot& walkedOn = run.at("lv10_walked_on");
    const PpmShot& retried = run.at("lv10_retried");
    const int away = ppmDiffering(atCheckpoint, walkedOn, 0, 0, 640, 480, 60);
    const int back = ppmDiffering(atCheckpoint, retried, 0, 0, 640, 480, 60);
    EXPECT_GT(away, 150000) << "the view changed after the checkpoint";
    EXPECT_LT(back, away / 2) << "the retried view is the checkpoint's again";
    // The small green pickup on the floor ahead of him, as at the checkpoint.
    const auto pickup = [](int r, int g, int b) { return g > 150 && r < 140 && b < 140 && g > r + 50; };
    EXPECT_GT(atCheckpoint.countIn(0, 200, 640, 480, pickup), 120);
    EXPECT_GT(retried.countIn(0, 200, 640, 480, pickup), 120) << "the pickup ahead of him again";
}

// Level 10 from its start: Z opens the quick-select overlay on the powers, which closes on the
// telekinesis, the first of them, and leaves the player's hands empty; the right mouse button
// aims and a flick of the mouse to the left takes the bottom crate of the stack by the first
// room's far wall as the power's target. The left button held lifts it with the two crates on it,
// let go drops them; gripped again and let go with the mouse pushed forward (the throw axis up)
// it is thrown away from the player from under the two others, and the stack is gone.
TEST_F(PlayWindow, Level10TheCrateIsLiftedDroppedAndThrownByTelekinesis) {
    PlayScript s;
    s.press(260, "Z");
    s.button(430, 1, true);
    s.mouse(480, -60, 60);
    s.shot(489, "lv10_tk_aimed");
    s.button(490, 0, true);
    s.shot(580, "lv10_tk_lifted");
    s.button(611, 0, false);
    s.shot(680, "lv10_tk_dropped");
    s.button(700, 0, true);
    s.shot(760, "lv10_tk_lifted_again");
    s.mouse(780, 0, -400).button(780, 0, false);
    s.shot(840, "lv10_tk_thrown");
    const PlayRun run = playWindow("10 -log", s, 842);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    // The stack's dark orange crates in the top rows of the view: there only while it is held up.
    const auto crate = [](int r, int g, int b) {
        return r > 80 && r < 200 && g * 100 > r * 50 && g * 100 < r * 72 && b * 5 < r;
    };
    const auto high = [&](const char* name) { return run.at(name).countIn(0, 0, 640, 30, crate); };
    EXPECT_LT(high("lv10_tk_aimed"), 50) << "the stack at rest";
    EXPECT_GT(high("lv10_tk_lifted"), 800) << "the stack lifted";
    EXPECT_LT(high("lv10_tk_dropped"), 50) << "the stack dropped back";
    EXPECT_GT(high("lv10_tk_lifted_again"), 800) << "the stack lifted again";
    // Below those rows the standing stack fills the upper view; once thrown its crates lie low.
    const auto upper = [&](const char* name) { return run.at(name).countIn(0, 30, 640, 130, crate); };
    EXPECT_GT(upper("lv10_tk_dropped"), 3000) << "the stack stands where it was";
    EXPECT_LT(upper("lv10_tk_thrown"), 300) << "the thrown crate took the stack down";
}

// Level 10 from its start: up the steps, the scene there skipped (Return), then across the
// second room under its rail camera (D, then W) to the chair by the east wall. E uses it: the
// player walks to the seat's stand point beside it and turns side-on to the view (facing
// west) as he sits. Then he walks back along the room (A) and up to the store door (W), where F
// opens it a crack and holds it: the view is his own eye at the crack, the door's leaf filling
// it. F again lets it go and the room's view comes back. A step along the wall (D, then W) and
// E reads the note pinned up beside the door: its first page is drawn in the middle of the view,
// R turns to the second, E puts it away.
TEST_F(PlayWindow, Level10ThePlayerSitsOnTheChairPeeksThroughTheStoreDoorAndReadsTheNote) {
    PlayScript s;
    s.hold(300, 120, "W");
    s.press(590, "Return");
    s.hold(670, 120, "D");
    s.hold(800, 12, "W");
    s.shot(825, "lv10_by_chair");
    s.press(830, "E");
    s.shot(866, "lv10_seated");
    s.hold(900, 90, "A");
    s.hold(990, 30, "W");
    s.shot(1050, "lv10_at_door");
    s.press(1055, "F");
    s.shot(1250, "lv10_peeking");
    s.press(1360, "F");
    s.shot(1450, "lv10_peeked");
    s.hold(1460, 22, "D");
    s.hold(1482, 10, "W");
    s.shot(1510, "lv10_at_note");
    s.press(1515, "E");
    s.shot(1600, "lv10_page_one");
    s.press(1610, "R");
    s.shot(1700, "lv10_page_two");
    s.press(1710, "E");
    s.shot(1750, "lv10_note_put_away");
    const PlayRun run = playWindow("10 -log", s, 1752);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    // Seated he stands side-on in the middle of the view: his dark body fills the strip that
    // his back and arms only partly covered as he stood by the chair.
    const auto body = [](int r, int g, int b) { return r + g + b < 150; };
    EXPECT_LT(run.at("lv10_by_chair").countIn(300, 210, 320, 360, body), 500) << "facing the chair";
    EXPECT_GT(run.at("lv10_seated").countIn(300, 210, 320, 360, body), 800) << "side-on on the seat";
    // At the crack the door's orange leaf fills most of the view, which holds no dark pixel;
    // before and after, the room is seen with the door small in its far wall.
    const auto leaf = [](int r, int g, int b) { return r > 120 && g * 10 < r * 6 && b * 10 < r * 3; };
    const int view = 440 * 320;
    const PpmShot& peeking = run.at("lv10_peeking");
    EXPECT_GT(peeking.countIn(100, 100, 540, 420, leaf), view * 7 / 10) << "the leaf at the crack";
    EXPECT_EQ(peeking.countIn(100, 100, 540, 420, body), 0) << "the eye at the crack, not under the floor";
    for (const char* room : {"lv10_at_door", "lv10_peeked"}) {
        EXPECT_LT(run.at(room).countIn(100, 100, 540, 420, leaf), view / 4) << room;
        EXPECT_GT(run.at(room).countIn(100, 100, 540, 420, body), view / 10) << room;
    }
    // The page's grey lines in the middle of the view, only while the note is read; the second
    // page's lines are others.
    const auto text = [](int r, int g, int b) {
        return r > 150 && std::abs(r - g) < 20 && std::abs(g - b) < 20;
    };
    const auto lines = [&](const char* name) { return run.at(name).countIn(150, 200, 490, 300, text); };
    EXPECT_EQ(lines("lv10_at_note"), 0);
    EXPECT_GT(lines("lv10_page_one"), 800) << "the first page";
    EXPECT_GT(lines("lv10_page_two"), 800) << "the second page";
    EXPECT_GT(ppmDiffering(run.at("lv10_page_one"), run.at("lv10_page_two"), 150, 200, 490, 300, 100), 300)
        << "turned to other lines";
    EXPECT_EQ(lines("lv10_note_put_away"), 0) << "put away";
}

// How many pixels of a box turned bluer against redder from one picture to the next: the
// healing spiral's strands add blue-green, a change of light adds alike to every channel.
int bluerIn(const PpmShot& before, const PpmShot& now, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += (now.channel(x, y, 2) - before.channel(x, y, 2)) - (now.channel(x, y, 0) - before.channel(x, y, 0)) > 12;
    return n;
}

// Level 10 from its start: Z twice chooses the healing in the quick-select overlay and the power
// button held heals: the spiral of the healing's strands winds round the player, lit blue-green,
// while the power's reserve (the yellow bar of the HUD panel) runs down. Held on, the reserve runs
// out: the powers go off and the spiral is gone though the button is still down. Let go, the
// reserve comes back, and once it has the powers again the button held winds the spiral again.
TEST_F(PlayWindow, Level10HealingWindsItsSpiralRoundThePlayerUntilThePowersRunOut) {
    PlayScript s;
    s.shot(250, "lv10_heal_before");
    s.press(260, "Z").press(280, "Z");
    s.button(320, 0, true);
    s.shot(560, "lv10_healing");
    s.shot(1100, "lv10_run_out");
    s.button(1150, 0, false);
    s.button(1400, 0, true);
    s.shot(1580, "lv10_healing_again");
    s.button(1600, 0, false);
    const PlayRun run = playWindow("10 -log", s, 1602);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    const PpmShot& before = run.at("lv10_heal_before");
    const PpmShot& healing = run.at("lv10_healing");
    const PpmShot& runOut = run.at("lv10_run_out");
    const PpmShot& again = run.at("lv10_healing_again");
    // The player stands low in the middle of the view, seen from behind; the ceiling above.
    const auto onHim = [&](const PpmShot& p) { return bluerIn(before, p, 200, 280, 460, 480); };
    const auto ceiling = [&](const PpmShot& p) { return bluerIn(before, p, 180, 0, 640, 150); };
    const auto olive = [](int r, int g, int b) { return r > 100 && g > 100 && b < 110; };
    const auto reserve = [&](const PpmShot& p) { return p.countIn(30, 22, 130, 38, olive); };
    EXPECT_GT(onHim(healing), 8000) << "the spiral round him";
    EXPECT_LT(ceiling(healing), 1500) << "and not over the rest of the view";
    EXPECT_GT(reserve(before), 350) << "the reserve full";
    EXPECT_GT(reserve(healing), 200) << "the reserve while the healing runs";
    EXPECT_LT(reserve(runOut), 30) << "the reserve spent";
    EXPECT_LT(onHim(runOut), 3000) << "the powers off: no spiral, the button still down";
    EXPECT_GT(onHim(again), 5000) << "the powers back: the spiral again";
}

}  // namespace

// Level 10 from the start in front of the yard office's terminal (-pstart 3): E uses it and the
// view frames its screen with the desktop; the mouse moves the pointer onto the cameras icon and
// the left button opens the camera monitor there: the five buttons in the monitor's green along
// the bottom, the picture black with static at first, then the yard camera's live picture, which
// moves as the camera sweeps.
TEST_F(PlayWindow, Level10TheTerminalsMonitorShowsTheYardCamera) {
    PlayScript s;
    s.press(310, "E");
    s.shot(440, "lv10_desktop");
    s.mouse(450, -140, 200).mouse(460, -133, 100);  // onto the cameras icon
    s.button(480, 0, true).button(485, 0, false);
    s.shot(505, "lv10_monitor_static");
    s.shot(585, "lv10_monitor");
    s.shot(645, "lv10_monitor_later");
    const PlayRun run = playWindow("10 -pstart 3 -log", s, 647);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    const auto green = [](int r, int g, int b) { return g > 100 && g > r + 30 && g > b + 30; };
    const auto dark = [](int r, int g, int b) { return r + g + b < 40; };
    // The screen lies in the middle of the view: its bottom row holds the buttons, above them
    // the picture.
    const auto buttons = [&](const char* name) { return run.at(name).countIn(160, 250, 410, 290, green); };
    const auto darkPicture = [&](const char* name) { return run.at(name).countIn(150, 140, 490, 250, dark); };
    EXPECT_EQ(buttons("lv10_desktop"), 0) << "the desktop has no monitor buttons";
    EXPECT_GT(buttons("lv10_monitor_static"), 250) << "the monitor's buttons";
    EXPECT_GT(buttons("lv10_monitor"), 250);
    EXPECT_GT(darkPicture("lv10_monitor_static"), 7500) << "no signal while the static lasts";
    EXPECT_LT(darkPicture("lv10_monitor"), 6500) << "the camera's picture";
    EXPECT_GT(ppmDiffering(run.at("lv10_monitor"), run.at("lv10_monitor_later"), 150, 140, 490, 250, 20), 150)
        << "a live picture";
}

// Level 10 from the start in the hall in front of the camera console (-pstart 4): E presses it
// and the view goes to the yard's working camera with the HUD's monitor picture over it: "LIVE"
// in the monitor's green at the bottom right and a scan line darkening every third row.
TEST_F(PlayWindow, Level10TheHallsConsoleShowsTheYardThroughItsCamera) {
    PlayScript s;
    s.shot(300, "lv10_hall");
    s.press(310, "E");
    s.shot(420, "lv10_console");
    const PlayRun run = playWindow("10 -pstart 4 -log", s, 422);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    const auto green = [](int r, int g, int b) { return g > 100 && g > r + 40 && g > b + 40; };
    EXPECT_EQ(run.at("lv10_hall").countIn(540, 440, 630, 475, green), 0);
    EXPECT_GT(run.at("lv10_console").countIn(540, 440, 630, 475, green), 200) << "the status text \"LIVE\"";
    // Rows darker than both their neighbours across the middle of the view.
    const auto scanLines = [&](const char* name) {
        const PpmShot& shot = run.at(name);
        std::vector<int> rows;
        for (int y = 250; y < 400; ++y) {
            int sum = 0;
            for (int x = 200; x < 400; ++x) sum += shot.brightness(x, y);
            rows.push_back(sum / 200);
        }
        int n = 0;
        for (size_t i = 1; i + 1 < rows.size(); ++i) n += rows[i] + 6 < rows[i - 1] && rows[i] + 6 < rows[i + 1];
        return n;
    };
    EXPECT_LT(scanLines("lv10_hall"), 5);
    EXPECT_GT(scanLines("lv10_console"), 40) << "a scan line every third row";
}

// Level 10 from its start: up the steps to the checkpoint, where the short scene on the steps
// plays letterboxed; Return skips it: the picture fades to black and comes back without the
// bars, long before the scene would have ended by itself (its bars stay until about frame 690).
TEST_F(PlayWindow, Level10TheSceneOnTheStepsIsSkippedWithTheFade) {
    PlayScript s;
    s.hold(300, 120, "W");
    s.shot(560, "lv10_scene");
    s.press(590, "Return");
    s.shot(620, "lv10_scene_fading");
    s.shot(664, "lv10_scene_skipped");
    const PlayRun run = playWindow("10 -log", s, 666);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;

    const auto dark = [](int r, int g, int b) { return r + g + b < 24; };
    const auto lit = [](int r, int g, int b) { return r + g + b > 90; };
    const auto dim = [](int r, int g, int b) { return r + g + b < 60; };
    const PpmShot& scene = run.at("lv10_scene");
    const PpmShot& fading = run.at("lv10_scene_fading");
    const PpmShot& skipped = run.at("lv10_scene_skipped");
    // The bars: the top and bottom 40 rows black while the scene plays, the middle of the view lit.
    EXPECT_GT(scene.countIn(0, 0, 640, 40, dark), 640 * 40 * 95 / 100);
    EXPECT_GT(scene.countIn(0, 440, 640, 480, dark), 640 * 40 * 95 / 100);
    EXPECT_GT(scene.countIn(0, 160, 640, 320, lit), 640 * 160 / 4);
    // Half a second after the skip the whole view has faded to a fraction of its light.
    EXPECT_GT(fading.countIn(0, 160, 640, 320, dim), 640 * 160 * 9 / 10) << "the skip fades out";
    // Then the play view again: no bars.
    EXPECT_LT(skipped.countIn(0, 0, 640, 40, dark), 640 * 40 / 10) << "the bars are gone";
    EXPECT_GT(skipped.countIn(0, 160, 640, 320, lit), 640 * 160 / 4);
}
