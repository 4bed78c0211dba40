// The menus in a window of the sdl backend under Xvfb, driven from outside with the keys and
// the mouse (xdotool) as a player would: boot, title, pick a profile, the main menu; then on to
// the level carousel. The screenshot the game saves when it is ended shows each screen.
#include "e2e/ppm_shot.h"
#include "e2e/sample_run.h"
#include "platform/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Shot : PpmShot {
    // Pixels of the menus' light text and frame lines: all three channels above `level`.
    int lightIn(int x0, int y0, int x1, int y1, int level = 150) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += channel(x, y, 0) > level && channel(x, y, 1) > level && channel(x, y, 2) > level ? 1 : 0;
        return n;
    }
};

class MenuWindow : public ::testing::Test {
protected:
    // Walks the window up to `stop` and loads the screenshot; false when the test skipped. The
    // walk is timed by the clock from outside the game (the X server, xdotool): a walk whose
    // picture does not show the screen it aimed at (`arrived`) is walked once more.
    template <class Arrived> bool walk(const char* stop, Shot* shot, Arrived arrived) {
        if (!walkOnce(stop, shot)) return false;
        if (HasFailure() || arrived(*shot)) return true;
        *shot = Shot{};
        return walkOnce(stop, shot);
    }
    bool walkOnce(const char* stop, Shot* shot) {
        for (const char* tool : {"Xvfb", "xdotool", "python3", "stdbuf"})
            if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
                skipped_ = std::string("no ") + tool + " here";
                return false;
            }
        writeWholeSampleDataSet(".", "mkdata.out");
        if (HasFatalFailure()) return false;
        const std::string cmd = "python3 " ORVANE_SOURCE_DIR "/tests/frontend/menu_window_walk.py " ORVANE_BINARY
                                " . shot.ppm " + std::string(stop) + " >walk.out 2>&1";
        const int rc = sampleRun(cmd);
        const std::string out = TempDir::read("walk.out") + TempDir::read("walk_game.out").substr(0, 4000);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_TRUE(shot->load(TempDir::read("shot.ppm"))) << out;
        log_ = TempDir::read("walk.out");
        return true;
    }
    TempDir dir_;
    std::string skipped_, log_;
};

// The main menu's seven items stand centred one under another (Play at the top); the
// profile screen's title above them is gone.
TEST_F(MenuWindow, PickingTheSampleProfileOpensTheMainMenu) {
    Shot shot;
    if (!walk("menu", &shot, [](const Shot& s) { return s.lightIn(200, 88, 440, 114) < 20; })) GTEST_SKIP() << skipped_;
    ASSERT_FALSE(HasFailure());
    EXPECT_GT(shot.lightIn(290, 140, 350, 162), 40) << "no Play item\n" << log_;
    EXPECT_GT(shot.lightIn(240, 290, 400, 312), 80) << "no Change Profile item";
    EXPECT_LT(shot.lightIn(200, 88, 440, 114), 20) << "the profile screen's title is still there";
}

// Play opens the carousel: the picked picture in the middle between its two light frame
// lines, the level's name over it.
TEST_F(MenuWindow, PlayOpensTheLevelCarousel) {
    Shot shot;
    if (!walk("carousel", &shot, [](const Shot& s) { return s.lightIn(240, 290, 400, 312) < 80; })) GTEST_SKIP() << skipped_;
    ASSERT_FALSE(HasFailure());
    const int upper = shot.lightIn(170, 130, 470, 135, 180), lower = shot.lightIn(170, 362, 470, 368, 180);
    EXPECT_GT(upper, 900) << "no upper frame line\n" << log_;
    EXPECT_GT(lower, 900) << "no lower frame line";
    EXPECT_GT(shot.lightIn(176, 110, 352, 130), 60) << "no level name over the picture";
    EXPECT_LT(shot.lightIn(240, 290, 400, 312), 80) << "the main menu is still there";
}

}  // namespace
