// The timed sample level in a window of the sdl backend (Xvfb; SDL's offscreen driver where
// there is none): the mission's warnings show as boxed notices at the bottom of the view in
// the saved screenshot.
#include "e2e/ppm_shot.h"
#include "e2e/sample_run.h"
#include "platform/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Shot : PpmShot {
    // A pixel of the notices' grey text: all three channels alike and well lit. The sample
    // floor under the notices is yellow and magenta, which never reads as grey.
    bool grey(int x, int y) const {
        const int r = channel(x, y, 0), g = channel(x, y, 1), b = channel(x, y, 2);
        const int lo = std::min({r, g, b}), hi = std::max({r, g, b});
        return hi - lo < 24 && lo > 40;
    }
    int greyIn(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += grey(x, y) ? 1 : 0;
        return n;
    }
};

// Eight seconds: both the minute and the ten-second warning come up at the start and stay
// for three seconds. A frame runs one to five ticks, so the screenshot after 20 frames falls
// inside that time however slowly the window draws.
TEST(HudWindow, TimedSampleLevelShowsItsWarningsAsNotices) {
    TempDir dir;
    writeWholeSampleDataSet(".", "mkdata.out");
    ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    const std::string env =
        "ORVANE_HOST=sdl SDL_AUDIODRIVER=dummy ORVANE_QUIT_AFTER_FRAMES=20 ORVANE_SCREENSHOT=shot.ppm";
    const std::string game = std::string(" " ORVANE_BINARY " 10 -timelimit 8 >game.out 2>&1");
    const bool xvfb = std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
    int rc = xvfb ? sampleRun(env + " xvfb-run -a -s \"-screen 0 1024x768x24\"" + game) : -1;
    if (rc != 0 && !std::filesystem::exists("shot.ppm")) rc = sampleRun(env + " SDL_VIDEODRIVER=offscreen" + game);
    const std::string out = TempDir::read("game.out");
    if (rc != 0 && out.find("cannot") != std::string::npos && !std::filesystem::exists("shot.ppm"))
        GTEST_SKIP() << "no video driver here: " << out;
    ASSERT_EQ(rc, 0) << out;
    Shot shot;
    ASSERT_TRUE(shot.load(TempDir::read("shot.ppm")));
    // The two notices sit centred over the bottom of the view, one above the other; the
    // floor beside them shows next to no grey.
    const int text = shot.greyIn(200, 380, 440, 470);
    EXPECT_GT(text, 60) << "no notice text over the floor";
    EXPECT_LT(shot.greyIn(0, 380, 150, 470), 20);  // a blended pixel of the checkers here and there
    EXPECT_LT(shot.greyIn(490, 380, 640, 470), 20);
}

}  // namespace
