// The people's figure in a window of the sdl backend (Xvfb; SDL's offscreen driver where there
// is none): the corridor's guard on the sample mission, seen from its second start point, is
// dressed by the figure's clothes texture: a grey-blue jacket, dark trousers below it and a
// face above it. The picture is copied to the test's output folder and its path printed.
#include "e2e/ppm_shot.h"
#include "platform/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The jacket lit or in shade: clearly blue, darker than the floor's blue-grey tiles.
bool jacket(int r, int g, int b) { return b > r + 25 && std::max({r, g, b}) < 170 && std::min({r, g, b}) < 100; }
// The face and hands: warm, well apart from the back room's beige boards.
bool skin(int r, int g, int b) { return r > g + 35 && g > b + 15 && r > 110; }
// The trousers: dark, a little blue.
bool trousers(int r, int g, int b) { return b > r + 5 && b >= g && std::max({r, g, b}) > 15 && std::max({r, g, b}) < 90; }

// 150 frames, as the corridor's own window test: the fade-in is over. The guard may have turned
// on the player or stepped by then, so he is found by his jacket and the rest looked for about it.
TEST(FigureWindow, TheCorridorsGuardWearsHisClothesColours) {
    TempDir dir;
    PpmShot shot;
    const WindowRun run = windowShot("10 -pstart 1", 150, &shot);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.ran);
    keepShot("figure_corridor_guard.ppm", "the corridor guard's screenshot");

    // Below the HUD, between the walls' outer parts.
    std::vector<int> xs, ys;
    for (int y = 80; y < 470; ++y)
        for (int x = 150; x < 490; ++x)
            if (jacket(shot.channel(x, y, 0), shot.channel(x, y, 1), shot.channel(x, y, 2))) xs.push_back(x), ys.push_back(y);
    ASSERT_GT(xs.size(), 300u) << "no jacket in view\n" << run.output;
    std::nth_element(xs.begin(), xs.begin() + xs.size() / 2, xs.end());
    std::nth_element(ys.begin(), ys.begin() + ys.size() / 2, ys.end());
    const int cx = xs[xs.size() / 2], cy = ys[ys.size() / 2];
    EXPECT_GT(shot.countIn(std::max(cx - 40, 0), std::max(cy - 60, 0), std::min(cx + 40, 640), cy, skin), 30)
        << "no face above the jacket at " << cx << ", " << cy;
    EXPECT_GT(shot.countIn(std::max(cx - 40, 0), cy, std::min(cx + 40, 640), std::min(cy + 120, 480), trousers), 200)
        << "no trousers below the jacket at " << cx << ", " << cy;
}

}  // namespace
