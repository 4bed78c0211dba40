// The storeroom's monitor shot to pieces in the game's window, played from a play script on
// level 10 along the route of monitor_route.h: from the level's start the player picks up the
// pistol, goes into the eyes, turns and lowers the view onto the monitor on the table and pulls
// the trigger. The sample's glass panes are not drawn, so its breaking shows as the burst of
// sparks that a monitor shot to pieces gives off: none while it is whole (at the aim, and after
// the first round, which hits it), the burst over it when the second round breaks it, gone
// again a little later. The headless run of the same route (PlayerMonitorRoute) reads the
// state behind these frames.
#include "e2e/monitor_route.h"
#include "e2e/play_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class MonitorWindow : public ::testing::Test {
protected:
    TempDir dir_;
};

bool spark(int r, int g, int b) { return r > 220 && g > 220 && b > 220; }

// Round the monitor on the table as the lowered view shows it in the 640 x 480 window.
constexpr int MONITOR_X0 = 270, MONITOR_Y0 = 180, MONITOR_X1 = 390, MONITOR_Y1 = 280;

TEST_F(MonitorWindow, Level10TheMonitorShotFromTheFirstPersonBreaksInABurstOfSparks) {
    PlayScript s;
    monitorRoute(s);
    const int pull = MONITOR_ROUTE_FIRST_PULL;
    s.shot(MONITOR_ROUTE_AIM + 15, "monitor_aimed");
    s.shot(pull + 22, "monitor_hit");       // the first round in it, still whole
    s.shot(pull + 46, "monitor_breaking");  // the second round has broken it
    s.shot(pull + 82, "monitor_broken");
    const PlayRun run = playWindow("10 -log", s, pull + 84);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran) << run.output;
    const auto sparks = [&](const char* shot) {
        return run.at(shot).countIn(MONITOR_X0, MONITOR_Y0, MONITOR_X1, MONITOR_Y1, spark);
    };
    EXPECT_LT(sparks("monitor_aimed"), 50) << "whole under the lowered view";
    EXPECT_LT(sparks("monitor_hit"), 50) << "one round does not break it";
    EXPECT_GT(sparks("monitor_breaking"), 3000) << "the burst of sparks over it as it breaks";
    EXPECT_LT(sparks("monitor_broken"), 50) << "and the burst over";
    // The monitor's grey casing fills the view's middle (of 4,875 pixels there).
    const auto grey = [](int r, int g, int b) { return std::abs(r - g) < 20 && std::abs(g - b) < 20 && r > 60 && r < 180; };
    EXPECT_GT(run.at("monitor_aimed").countIn(295, 195, 370, 260, grey), 4000) << "the view lowered onto the monitor";
}

}  // namespace
