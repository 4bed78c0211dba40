// The pistol from its pickup in the game's window, played from a play script on level 10: the
// player walks over the pickup by the start, chooses the pistol on its class's hot key (2, the
// pistols' button; 1 is the tranquilliser guns' and leaves his hands empty) and, at the foot of
// the steps with the second room's guards ahead, raises it on the aim button: the weapon panel's
// round counter comes up in the lower left only then. From the top of the steps the trigger is
// pulled every half second: the near guard takes the first rounds and falls, and the next bullet
// meets the shield of the guard at the post behind him, whose shell shows its pale rings round
// his upper body.
#include "e2e/play_window.h"

#include <gtest/gtest.h>

namespace {

class ShellWindow : public ::testing::Test {
protected:
    TempDir dir_;
};

bool white(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }

// The round counter's digit and pips in the lower left of the 640 x 480 view.
constexpr int COUNTER_X0 = 30, COUNTER_Y0 = 430, COUNTER_X1 = 100, COUNTER_Y1 = 460;

// The route to the foot of the steps; `gunKey` chooses the gun before the aim is raised.
PlayScript aimFromTheSteps(const std::string& gunKey) {
    PlayScript s;
    s.down(300, "W").hold(300, 10, "A").up(376, "W");  // over the pistol's pickup, short of the steps
    s.shot(415, "shell_before");
    s.press(420, gunKey);
    s.hold(430, 70, "W");    // to the foot of the steps
    s.press(600, "Return");  // the scene on the steps skipped
    s.button(700, 1, true);
    s.shot(790, "shell_raised");
    s.button(800, 1, false);
    return s;
}

TEST_F(ShellWindow, Level10ThePistolFromItsPickupIsChosenOnItsHotKeyAndRaised) {
    const PlayRun run = playWindow("10 -log", aimFromTheSteps("2"), 802);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;
    EXPECT_EQ(run.at("shell_before").countIn(COUNTER_X0, COUNTER_Y0, COUNTER_X1, COUNTER_Y1, white), 0)
        << "no gun raised yet";
    EXPECT_GT(run.at("shell_raised").countIn(COUNTER_X0, COUNTER_Y0, COUNTER_X1, COUNTER_Y1, white), 40)
        << "the pistol raised, its rounds counted";
}

// The pale blue-white of the shell's rings.
bool pale(int r, int g, int b) { return r > 170 && g > 170 && b > 170 && b >= r - 10; }

// Round the shielded guard's upper body as the view from the top of the steps shows him.
constexpr int GUARD_X0 = 340, GUARD_Y0 = 130, GUARD_X1 = 470, GUARD_Y1 = 240;

TEST_F(ShellWindow, Level10TheShieldedGuardShotFromTheStepsShowsTheShell) {
    PlayScript s;
    s.down(300, "W").hold(300, 10, "A").up(376, "W");
    s.press(420, "2");
    s.hold(430, 90, "W");    // to the top of the steps
    s.press(600, "Return");  // the scene there skipped
    s.button(700, 1, true);  // the aim takes the guards ahead
    for (int pull = 800; pull < 960; pull += 30) s.button(pull, 0, true).button(pull + 3, 0, false);
    s.shot(948, "shell_unshot");  // the near guard down, the one behind him not yet hit
    s.shot(956, "shell_shown");
    const PlayRun run = playWindow("10 -log", s, 960);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;
    const int before = run.at("shell_unshot").countIn(GUARD_X0, GUARD_Y0, GUARD_X1, GUARD_Y1, pale);
    const int shown = run.at("shell_shown").countIn(GUARD_X0, GUARD_Y0, GUARD_X1, GUARD_Y1, pale);
    EXPECT_LT(before, 100) << "no shell before his first bullet";
    EXPECT_GT(shown, before + 600) << "the shell's rings round him";
}

}  // namespace
